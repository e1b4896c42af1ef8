// The logging page's listeners: one thread per listened camera slot and one on the bus slot, each
// receiving into a buffer of its own and storing into the ring. They never touch the window: the
// filter comes from atomics, and a single notification stands for every record that arrived since
// the window last took the counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/events/zynmessagemanager.h"
#include "core/zynsingleton.h"
#include "os/thread.h"
#include "ui/pages/messagelogfilter.h"
#include "ui/pages/messagelogring.h"

class MessageLogReader {
  public:
    // notify: called on a reader thread when records arrived and no notification is outstanding
    // (the window posts itself a message from it). Both ring and filter outlive the reader.
    MessageLogReader(MessageLogRing& ring, const MessageLogFilter& filter, std::function<void()> notify);
    // Ends every thread, then closes the slots this reader holds.
    ~MessageLogReader();
    MessageLogReader(const MessageLogReader&) = delete;
    MessageLogReader& operator=(const MessageLogReader&) = delete;

    ZYNMessageManager& manager() { return *manager_.get(); }

    // Window thread, after the notification's message arrived: the next record notifies again.
    void acknowledge() { notified_.store(false, std::memory_order_release); }

    // Holds the camera's slot; false when another listener has it.
    bool holdSlot(std::uint32_t serial);
    // Probes a slot without keeping it: true when it could be created.
    bool slotAvailable(std::uint32_t serial);
    // Ends the camera threads, then closes every held camera slot.
    void releaseSlots();
    const std::vector<std::uint32_t>& heldSerials() const { return held_; }

    // Starts a reader for each held camera slot that has none.
    void startCameraReaders();
    // Cancels the readers' pending reads and waits for them to end; the slots stay held.
    void stopCameraReaders();

    // Creates the bus slot and starts its reader; false when the slot is held elsewhere.
    bool startBusReader();
    // Ends the bus reader, then closes the bus slot.
    void stopBusReader();
    bool busListening() const { return busThread_ != nullptr; }

    std::uint64_t received() const { return received_.load(std::memory_order_relaxed); }
    // Records the senders dropped on this reader's slots because they were read too slowly, since
    // the reader began (slots released since then included).
    std::uint64_t dropped() const;

  private:
    struct CameraThread {
        std::uint32_t serial;
        std::unique_ptr<os::Thread> thread;
    };
    void run(std::uint32_t serial, bool bus, os::Thread& self);
    void deliver(const BusEventRecord& record);

    MessageLogRing& ring_;
    const MessageLogFilter& filter_;
    std::function<void()> notify_;
    ZYNSingletonRef<ZYNMessageManager> manager_;
    std::vector<std::uint32_t> held_;
    std::vector<CameraThread> cameraThreads_;
    std::unique_ptr<os::Thread> busThread_;
    std::atomic<bool> notified_{false};
    std::atomic<std::uint64_t> received_{0};
    std::uint64_t droppedBefore_ = 0;  // on slots since closed
};
