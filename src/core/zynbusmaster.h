// The process's bus master: finds the cameras through the device registry's interface classes,
// keeps one camera object per camera across refreshes (a camera that comes back gets its old
// object again), and hands cameras to contexts by index or serial number. One instance per process,
// counted per user under "ZYNSingletonMutex".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/events/zynbuschangefeed.h"
#include "core/events/zynmessagemanager.h"
#include "core/events/zynmessagequeue.h"
#include "core/zyncamera.h"
#include "core/zyndriverinfo.h"
#include "core/zynsingleton.h"
#include "os/sync.h"

class ZYNBusMaster : public ZYNSingleton<ZYNBusMaster> {
  public:
    static constexpr os::Milliseconds kEnumerateWait{4000};
    static constexpr os::Milliseconds kRefreshWait{5000};
    static constexpr std::uint32_t kNoAdapterBus = 1023;
    static constexpr std::uint32_t kMaxAdapterNodes = 64;
    // Driver names recorded for adapters and the cameras behind them.
    static constexpr const char* kAdapterDriver = "ZYN1394.sys";
    static constexpr const char* kAdapterCameraDriver = "ZYN1394b.sys";

    ZYNBusMaster();
    ~ZYNBusMaster() override;
    ZYNBusMaster(const ZYNBusMaster&) = delete;
    ZYNBusMaster& operator=(const ZYNBusMaster&) = delete;

    // 0, or 8 when not every device record became a camera; the callback thread's failure as is.
    std::uint32_t Refresh();
    std::uint32_t GetCameraCount() const;
    ZYNCamera* GetCamera(std::uint32_t i) const;
    ZYNCamera* GetCameraByIndex(std::uint32_t index, std::uint32_t offset) const;
    ZYNCamera* GetCameraBySerial(std::uint32_t serial) const;

    // The records of the last enumeration; those that did not become cameras in the last refresh
    // (their camera could not be initialised: no answer, a malformed configuration ROM).
    std::vector<ZYNDriverInfo> deviceRecords() const;
    std::vector<ZYNDriverInfo> refusedRecords() const;
    std::vector<ZYNDriverInfo> adapterRecords() const;
    std::size_t previousCameraCount() const;
    ZYNMessageQueue* messageQueue() const { return queue_.get(); }

  private:
    void enumerate();
    void enumerateAdapter(const os::DeviceInterface& iface, std::uint32_t index);
    bool addCamera(const ZYNDriverInfo& record);

    mutable os::TimedMutex busLock_;
    // Owns: camera objects live as long as the bus master; contexts borrow them.
    std::vector<std::unique_ptr<ZYNCamera>> currentCameras_;
    std::vector<std::unique_ptr<ZYNCamera>> previousCameras_;
    std::vector<ZYNDriverInfo> deviceRecords_;
    std::vector<ZYNDriverInfo> adapterRecords_;
    std::vector<ZYNDriverInfo> refusedRecords_;
    ZYNSingletonRef<ZYNMessageManager> messenger_;
    ZYNSingletonRef<ZYNMessageQueue> queue_;
    // Turns the system's device-change notifications into the queue's bus messages.
    ZYNBusChangeFeed changeFeed_{*queue_};
    std::uint8_t enhancedHaltHandled_ = 0;
};
