// Device-change notifications, as the system broadcasts them to whoever registered for them: a
// driver reports a bus reset, a device's arrival or its removal, and every subscriber of the process
// hears it. This is how bus changes reach the core without the core and the driver knowing each other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace os {

enum class DeviceChangeKind : std::uint8_t { BusReset, Arrival, Removal };

struct DeviceChange {
    DeviceChangeKind kind = DeviceChangeKind::BusReset;
    std::uint32_t busNumber = 0;
    std::uint32_t serialNumber = 0;  // arrivals and removals
};

class DeviceChangeNotifier {
  public:
    using Listener = std::function<void(const DeviceChange&)>;
    using Subscription = std::uint64_t;

    static DeviceChangeNotifier& instance();

    // Listeners run on the reporting thread, in subscription order, with no lock held, so a listener
    // may subscribe or unsubscribe. Returns a non-zero id.
    Subscription subscribe(Listener listener);
    // On return the listener is neither running on another thread nor going to be called again.
    void unsubscribe(Subscription id);
    void notify(const DeviceChange& change);

  private:
    struct Entry {
        Subscription id;
        std::shared_ptr<Listener> listener;
    };
    std::mutex mutex_;
    std::condition_variable callEnded_;
    std::vector<Entry> listeners_;
    std::vector<Subscription> running_;  // one entry per call in progress
    Subscription next_ = 1;
};

}  // namespace os
