// ZYNMessageManager: the process-wide owner of the bus event slots. A listener creates a camera's
// client slot (named after its serial number) or the bus slot and reads whole 424-byte bus event
// records from it; every register transfer and every image of the process is sent, as one record,
// to the slot of its camera when some process listens there.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zyn/vistrel.h>

#include "core/zynsingleton.h"
#include "os/device.h"
#include "os/status.h"

namespace os {
class MailslotServer;
}

class ZYNMessageManager : public ZYNSingleton<ZYNMessageManager> {
  public:
    static constexpr std::uint32_t kBusSlot = BUS_EVENT_BUS_SLOT;
    static constexpr std::int32_t kMaxClientSlots = 1024;
    static constexpr const char* kSlotPrefix = "\\\\.\\mailslot\\";

    // Sending is on in every process unless turned off by the environment variable ZYN_BUS_EVENTS=0
    // or by a non-zero DWORD "BusEventSendingDisable" under HKCU "Software\Zynetra, Inc.\SDKGUILib\".
    static constexpr const char* kSendingEnvironment = "ZYN_BUS_EVENTS";
    static constexpr const char* kSettingsKey = "Software\\Zynetra, Inc.\\SDKGUILib\\";
    static constexpr const char* kSendingDisableValue = "BusEventSendingDisable";
    // How long a camera found without a listener is taken to stay so, unless a new listener appears.
    static constexpr std::chrono::milliseconds kListenerRecheck{100};

    ZYNMessageManager();
    // Closes every client slot and the bus slot.
    ~ZYNMessageManager() override;
    ZYNMessageManager(const ZYNMessageManager&) = delete;
    ZYNMessageManager& operator=(const ZYNMessageManager&) = delete;

    // Core error codes: 0, or 8.
    std::uint32_t createBusSlot();
    std::uint32_t createSlot(std::uint32_t serial);  // 999999999: the bus slot
    std::uint32_t closeSlot(std::uint32_t serial);   // 8 when not registered
    std::uint32_t closeBusSlot();                    // always 0
    // Starts an overlapped read of one whole record into `record`; completion signals ov's event, and
    // ov.status() then tells success. 0 when completed or pending; 8 when the serial is not registered
    // or the read cannot be started.
    std::uint32_t readSlot(std::uint32_t serial, BusEventRecord* record, os::Overlapped* ov);
    std::uint32_t readBusSlot(BusEventRecord* record, os::Overlapped* ov);
    // Cancels the pending read of ov on that slot, so its reader may free the record and ov at once.
    // 0 when cancelled or nothing was pending; 8 when the serial is not registered.
    std::uint32_t cancelRead(std::uint32_t serial, os::Overlapped* ov);
    std::int32_t slotCount() const;
    // Records that senders dropped on this slot because it was read too slowly; 0 when not registered.
    std::uint64_t droppedRecords(std::uint32_t serial) const;
    std::vector<std::uint32_t> slotSerials() const;  // in table order

    // One register record each; no result. `result` is the transfer's system status.
    void sendRead(const char* name, std::uint32_t serial, std::uint32_t bus, std::uint16_t node,
                  std::uint32_t offset, std::uint32_t value, std::uint32_t result);
    void sendWrite(const char* name, std::uint32_t serial, std::uint32_t bus, std::uint16_t node,
                   std::uint32_t offset, std::uint32_t value, std::uint32_t result);
    void sendReadBlock(const char* name, std::uint32_t serial, std::uint32_t bus, std::uint16_t node,
                       std::uint32_t offset, std::uint32_t quadlets, std::uint32_t result);
    void sendWriteBlock(const char* name, std::uint32_t serial, std::uint32_t bus, std::uint16_t node,
                        std::uint32_t offset, std::uint32_t quadlets, std::uint32_t result);
    // captureTime: a system file time (100 ns units since 1601-01-01, UTC).
    void sendImage(const char* name, std::uint32_t serial, std::uint64_t captureTime, std::uint32_t sequence,
                   std::uint32_t bytes, std::uint32_t bus, std::uint16_t node);

    bool sendingEnabled() const { return sending_.load(std::memory_order_relaxed); }
    // False when a send to this camera would do nothing: sending is off, or nobody is known to listen.
    // Inline, so a transfer of an unheard camera pays two loads and no call.
    bool wouldSend(std::uint32_t serial) const { return sendingEnabled() && !knownUnheard(serial); }
    void setSendingEnabled(bool on) { sending_.store(on, std::memory_order_relaxed); }

    // The record codec: records built whole, zero-filled where the kind names no field.
    static std::string slotName(std::uint32_t number);
    static const char* statusText(std::uint32_t result);  // "Success", "Busy", "Problem"
    static BusEventRecord registerRecord(BusEventKind kind, const char* name, std::uint32_t serial,
                                         std::uint32_t bus, std::uint16_t node, std::uint32_t offset,
                                         std::uint32_t value, std::uint32_t result);
    static BusEventRecord imageRecord(const char* name, std::uint32_t serial, const BusEventTime& time,
                                      std::uint32_t sequence, std::uint32_t bytes, std::uint32_t bus,
                                      std::uint16_t node);
    static void setCamera(BusEventCamera& camera, const char* name, std::uint32_t serial, std::uint32_t bus,
                          std::uint16_t node);
    // The sending switch as the environment and the registry set it.
    static bool sendingConfigured();

  private:
    struct ClientSlot {
        std::unique_ptr<os::MailslotServer> server;
        std::uint32_t serial = 0;
    };
    // A camera found without a listener is remembered here as (serial << 32 | version), version being
    // the listener version at the time: the entry stands while the version stays. A race between two
    // senders costs at most one extra look at the slot.
    static constexpr std::size_t kAbsentEntries = 256;
    bool knownUnheard(std::uint32_t serial) const {
        if (!ticking_) return false;
        const std::uint64_t entry = absent_[serial % kAbsentEntries].load(std::memory_order_relaxed);
        return entry == (std::uint64_t{serial} << 32 | listenerVersion_.load(std::memory_order_acquire));
    }
    void rememberUnheard(std::uint32_t serial, std::uint32_t version);
    void tick();

    // Builds and sends the record unless the camera is known to have no listener.
    template <class Build>
    void send(std::uint32_t serial, Build build);
    os::MailslotServer* find(std::uint32_t serial) const;

    mutable std::mutex slotsMutex_;  // the table and the bus slot
    std::vector<ClientSlot> slots_;  // in order of creation, without gaps
    std::unique_ptr<os::MailslotServer> busSlot_;
    std::int32_t slotCount_ = 0;
    std::atomic<bool> sending_;

    // Advanced every kListenerRecheck by the ticker thread, and by every slot this process creates.
    std::atomic<std::uint32_t> listenerVersion_{1};
    std::array<std::atomic<std::uint64_t>, kAbsentEntries> absent_{};
    std::mutex tickerMutex_;
    std::condition_variable tickerStop_;
    bool stopping_ = false;
    bool ticking_ = true;
    std::thread ticker_;
};
