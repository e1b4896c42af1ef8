// The emulator's view of the simulated bus: cards (one per simulated bus, its host controller the
// local node), the nodes on them with their configuration ROMs, the isochronous resource manager's
// registers, and asynchronous transactions. Everything reaches the bus through the OS layer's device
// I/O with the driver's control requests. Device indexes stay with a node for as long as the process
// runs: an unplugged node keeps its index and gets it back when it returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/device.h"

namespace os {
class DeviceRegistry;
}

namespace fwemu {

// Response codes of IEEE 1394 (as the kernel reports them).
enum Rcode : std::uint32_t {
    kRcodeComplete = 0x0,
    kRcodeConflict = 0x4,
    kRcodeDataError = 0x5,
    kRcodeTypeError = 0x6,
    kRcodeAddressError = 0x7,
    kRcodeSendError = 0x10,
    kRcodeCancelled = 0x11,
    kRcodeBusy = 0x12,
    kRcodeGeneration = 0x13,
    kRcodeNoAck = 0x14,
};

struct Node {
    int card = 0;
    bool local = false;                // the card's host controller
    std::uint64_t guid = 0;
    std::vector<std::uint32_t> rom;    // configuration ROM, host order, from 0xF0000400
    std::string model;                 // the ROM's model text, as the core names the camera
    std::uint32_t serial = 0;          // the chip id's low quadlet, as the core numbers the camera
    std::string path;                  // device path requests go through
    bool byNode = false;               // requests carry the node id (adapter devices, the host)
    std::uint16_t nodeId = 0xFFFF;
    std::uint32_t speedCode = 2;       // SCODE: 0 = S100 .. 3 = S800
    bool present = true;
};

struct Card {
    int number = 0;
    std::uint32_t simGeneration = 0;
    std::uint32_t localResets = 0;     // resets this process initiated
    std::uint16_t hostNodeId = 0xFFC0;
    std::uint32_t nodeCount = 1;
    std::string carrier;               // a device path on this bus that reaches any node by id
    // The host is root and IRM. Its BANDWIDTH_AVAILABLE and CHANNELS_AVAILABLE are the simulated bus's,
    // shared by every process on it, and reached through the driver; BUS_MANAGER_ID is this process's.
    std::uint32_t busManagerId = 0x3F;
    std::uint32_t generation() const { return simGeneration + localResets; }
    void resetIrm();
};

// One transaction's outcome.
struct Reply {
    std::uint32_t rcode = kRcodeComplete;
    std::vector<std::uint32_t> quadlets;  // read or lock data, host order
};

class FwBus {
  public:
    static FwBus& instance();

    // Scans when nothing is known yet; returns at once afterwards.
    void ensureScanned();
    std::vector<int> presentDevices();
    bool isPresent(int index);
    std::optional<Node> node(int index);
    std::optional<Card> card(int number);
    // What every transaction asks, without copying the node: its speed code and its card's generation.
    std::optional<std::uint32_t> speedCode(int index);
    std::optional<std::uint32_t> generation(int card);

    // Asynchronous transactions to device `index` (IEEE 1394 tcodes of the kernel's interface).
    Reply read(int index, std::uint64_t offset, std::uint32_t quadlets);
    Reply write(int index, std::uint64_t offset, const std::uint32_t* quadlets, std::uint32_t n);
    // A lock request with its extended tcode; arguments and data as the packet carries them.
    Reply lock(int index, std::uint32_t tcode, std::uint64_t offset, const std::uint32_t* payload,
               std::uint32_t n);
    // A broadcast write to every node on the card of device `index`.
    Reply broadcast(int index, std::uint64_t offset, const std::uint32_t* quadlets, std::uint32_t n);

    // The card's IRM: takes one channel of `channels` (bit c = channel c) and `bandwidth` units at once,
    // or nothing. channel < 0 and bandwidth 0 in the result for what was not asked or not free.
    struct Allocation {
        int channel = -1;
        std::uint32_t bandwidth = 0;
        bool ok = false;
    };
    Allocation allocate(int card, std::uint64_t channels, std::uint32_t bandwidth);
    void deallocate(int card, int channel, std::uint32_t bandwidth);

    // A bus reset this process asks for: the generation moves on and the IRM starts afresh.
    void initiateReset(int card);

    // Called after every bus reset (the card's number), from the watcher thread or the caller.
    using ResetListener = std::function<void(int card)>;
    void setResetListener(ResetListener listener);

    // Forgets every node and card; the next use scans the bus that `registry` lists (null: the
    // process's registry).
    void forget(os::DeviceRegistry* registry = nullptr);
    // Stops the watcher thread for good (at exit).
    void shutdown();

  private:
    FwBus() = default;
    ~FwBus();
    void scanLocked();
    void startWatcher();
    void watch();
    bool readGeneration(const std::string& path, std::uint32_t& generation, std::uint32_t& nodes);
    // A transaction through the driver's asynchronous requests; host-order quadlets.
    std::uint32_t transfer(const Node& n, bool write, std::uint64_t offset, std::uint32_t* quadlets,
                           std::uint32_t count);
    Reply localRead(Card& c, const Node& n, std::uint64_t offset, std::uint32_t quadlets);
    // The bus's IRM register at `offset` by one lock request through the driver: the old value in the
    // reply. Under mutex_.
    Reply irmLock(const Card& c, std::uint64_t offset, std::uint32_t tcode, std::uint32_t arg, std::uint32_t data);
    bool compareSwap(const Card& c, std::uint64_t offset, std::uint32_t& old, std::uint32_t now);
    // Device `index` when it is on the bus now; under mutex_.
    const Node* presentNode(int index) const;

    std::mutex mutex_;
    os::DeviceRegistry* registry_ = nullptr;
    bool scanned_ = false;
    std::vector<Card> cards_;
    std::vector<Node> nodes_;
    ResetListener listener_;
    std::thread watcher_;
    std::atomic<bool> stop_{false};
    std::condition_variable wake_;
};

// With ZYN_FWEMU_TRACE set (and not "0"), a line on stderr for every request and stream change.
bool tracing();
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The driver's status of a failed request as the response code the kernel would report.
std::uint32_t rcodeOf(std::uint32_t status);

}  // namespace fwemu
