/*
 * Turns each system device-change notification into a queued message: the subscription's callback
 * picks the code and the parameter, and the destructor ends the subscription.
 */
#include "core/events/zynbuschangefeed.h"

// The callback keeps a reference to the queue, so the queue must outlive the subscription made
// here.
ZYNBusChangeFeed::ZYNBusChangeFeed(ZYNMessageQueue& queue)
    : subscription_(os::DeviceChangeNotifier::instance().subscribe([&queue](const os::DeviceChange& change) {
          const std::uint32_t parameter =
              change.kind == os::DeviceChangeKind::BusReset ? change.busNumber : change.serialNumber;
          queue.postMessage(messageCode(change.kind), parameter);
      })) {}

ZYNBusChangeFeed::~ZYNBusChangeFeed() {
    os::DeviceChangeNotifier::instance().unsubscribe(subscription_);
}

std::uint32_t ZYNBusChangeFeed::messageCode(os::DeviceChangeKind kind) {
    switch (kind) {
        case os::DeviceChangeKind::Arrival:
            return VistrelBusMessageDeviceArrival;
        case os::DeviceChangeKind::Removal:
            return VistrelBusMessageDeviceRemoval;
        case os::DeviceChangeKind::BusReset:
            break;
    }
    return VistrelBusMessageBusReset;
}
