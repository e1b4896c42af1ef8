// ZYNBusChangeFeed: the producer of the message queue's bus messages. It listens to the system's
// device-change notifications and queues code 2 (bus reset; parameter: the bus number), 3 (arrival)
// or 4 (removal; parameter: the serial number) for the queue's subscribers. The bus master keeps one
// beside its reference to the process's queue, so the driver never calls into the core.
#pragma once

#include "core/events/zynmessagequeue.h"
#include "os/devicechange.h"

class ZYNBusChangeFeed {
  public:
    explicit ZYNBusChangeFeed(ZYNMessageQueue& queue);
    // On return no notification is being turned into a message any more.
    virtual ~ZYNBusChangeFeed();
    ZYNBusChangeFeed(const ZYNBusChangeFeed&) = delete;
    ZYNBusChangeFeed& operator=(const ZYNBusChangeFeed&) = delete;

    static std::uint32_t messageCode(os::DeviceChangeKind kind);

  private:
    os::DeviceChangeNotifier::Subscription subscription_;
};
