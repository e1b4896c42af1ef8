// One open /dev/fwN: the node's identity as the kernel reports it (configuration ROM, bus reset
// record, card) and asynchronous transactions with the current generation. A descriptor is used by
// one thread at a time; the events it reads belong to that thread's requests, except bus resets,
// which any reader takes in and remembers.
#pragma once

#include <linux/firewire-cdev.h>

#include <cstdint>
#include <vector>

#include "linuxfw/kernel.h"
#include "os/status.h"

namespace linuxfw {

// What a transaction may end in besides the bus's response codes.
constexpr std::uint32_t kRcodeTimedOut = 0x100;  // no response event within the wait
constexpr std::uint32_t kRcodeNoDevice = 0x101;  // the descriptor's node has gone (ENODEV)

class Descriptor {
  public:
    Descriptor() = default;
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // Opens /dev/fw<index> and asks for its identity; returns 0 or the errno.
    int open(Kernel& kernel, int index);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    Kernel& kernel() const { return *kernel_; }
    int index() const { return index_; }

    // Host-order quadlets of the ROM as the kernel keeps it.
    const std::vector<std::uint32_t>& rom() const { return rom_; }
    const fw_cdev_event_bus_reset& busReset() const { return reset_; }
    std::uint32_t card() const { return card_; }
    std::uint32_t generation() const { return reset_.generation; }
    bool isLocal() const { return reset_.node_id == reset_.local_node_id; }
    std::uint64_t guid() const;
    // Asks the kernel again (after a reset, for the new node id and generation). 0 or the errno.
    int refresh();

    // One request: tcode, 48-bit offset, payload in bus order (read data comes back there). Returns
    // the response code; a request of an older generation is asked once more with the new one.
    std::uint32_t transact(std::uint32_t tcode, std::uint64_t offset, std::uint8_t* data, std::uint32_t length,
                           bool broadcast = false);

    // Reads what events are waiting (up to `timeoutMs` for the first); bus resets are taken in and
    // handed to `onReset`, every other event to `onEvent`. False when the node has gone.
    template <class OnEvent>
    bool pump(int timeoutMs, OnEvent&& onEvent);

  private:
    std::uint32_t transactOnce(std::uint32_t tcode, std::uint64_t offset, std::uint8_t* data, std::uint32_t length,
                               bool broadcast);
    // Reads one batch of events into buffer_; -1 on a gone node, 0 when none came in time.
    int readEvents(int timeoutMs);

    Kernel* kernel_ = nullptr;
    int fd_ = -1;
    int index_ = -1;
    std::vector<std::uint32_t> rom_;
    fw_cdev_event_bus_reset reset_{};
    std::uint32_t card_ = 0;
    std::uint64_t nextClosure_ = 1;
    std::vector<std::uint8_t> buffer_;
    std::size_t bufferBytes_ = 0;
};

// The driver's status for a transaction's response code.
os::Status statusOfRcode(std::uint32_t rcode);
// Speed codes (S100 = 0 .. S3200 = 5) and the driver's speed values (1, 2, 4 ... 32 x 100 Mbit/s).
constexpr std::uint32_t speedValueOfCode(std::uint32_t code) { return code > 5 ? 4u : 1u << code; }
std::uint32_t speedCodeOfValue(std::uint32_t value);

template <class OnEvent>
bool Descriptor::pump(int timeoutMs, OnEvent&& onEvent) {
    const int n = readEvents(timeoutMs);
    if (n < 0) return false;
    if (n == 0) return true;
    const auto* common = reinterpret_cast<const fw_cdev_event_common*>(buffer_.data());
    if (common->type == FW_CDEV_EVENT_BUS_RESET)
        reset_ = *reinterpret_cast<const fw_cdev_event_bus_reset*>(buffer_.data());
    onEvent(common->type, buffer_.data(), bufferBytes_);
    return true;
}

}  // namespace linuxfw
