#include "ui/pages/messagelogreader.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "os/device.h"
#include "os/sync.h"

namespace {
// A reader looks at its stop request at least this often even when nothing arrives.
constexpr std::chrono::milliseconds kReadWait{5000};
constexpr std::chrono::milliseconds kJoinWait{5000};
}  // namespace

MessageLogReader::MessageLogReader(MessageLogRing& ring, const MessageLogFilter& filter,
                                   std::function<void()> notify)
    : ring_(ring), filter_(filter), notify_(std::move(notify)) {}

MessageLogReader::~MessageLogReader() {
    stopBusReader();
    releaseSlots();
}

bool MessageLogReader::holdSlot(std::uint32_t serial) {
    if (std::find(held_.begin(), held_.end(), serial) != held_.end()) return true;
    if (manager_.get()->createSlot(serial) != VistrelOk) return false;
    held_.push_back(serial);
    return true;
}

bool MessageLogReader::slotAvailable(std::uint32_t serial) {
    if (std::find(held_.begin(), held_.end(), serial) != held_.end()) return true;
    if (manager_.get()->createSlot(serial) != VistrelOk) return false;
    manager_.get()->closeSlot(serial);
    return true;
}

void MessageLogReader::releaseSlots() {
    stopCameraReaders();  // no reader may still be reading a slot that closes
    for (std::uint32_t serial : held_) {
        droppedBefore_ += manager_.get()->droppedRecords(serial);
        manager_.get()->closeSlot(serial);
    }
    held_.clear();
}

void MessageLogReader::startCameraReaders() {
    for (std::uint32_t serial : held_) {
        const bool running = std::any_of(cameraThreads_.begin(), cameraThreads_.end(),
                                         [&](const CameraThread& t) { return t.serial == serial; });
        if (running) continue;
        auto thread = std::make_unique<os::Thread>();
        os::Thread* self = thread.get();
        thread->start([this, serial, self](const std::stop_token&) { run(serial, false, *self); });
        cameraThreads_.push_back({serial, std::move(thread)});
    }
}

void MessageLogReader::stopCameraReaders() {
    for (CameraThread& t : cameraThreads_) t.thread->requestStop();
    // Each reader cancels its own pending read before it lets go of its buffer; joining in full
    // (not for a bounded time) keeps the ring alive for as long as any reader can reach it.
    for (CameraThread& t : cameraThreads_) t.thread->join();
    cameraThreads_.clear();
}

bool MessageLogReader::startBusReader() {
    if (busThread_) return true;
    if (manager_.get()->createBusSlot() != VistrelOk) return false;
    busThread_ = std::make_unique<os::Thread>();
    os::Thread* self = busThread_.get();
    busThread_->start(
        [this, self](const std::stop_token&) { run(ZYNMessageManager::kBusSlot, true, *self); });
    return true;
}

void MessageLogReader::stopBusReader() {
    if (!busThread_) return;
    busThread_->requestStop();
    busThread_->join();
    busThread_.reset();
    droppedBefore_ += manager_.get()->droppedRecords(ZYNMessageManager::kBusSlot);
    manager_.get()->closeBusSlot();
}

std::uint64_t MessageLogReader::dropped() const {
    std::uint64_t n = droppedBefore_;
    for (std::uint32_t serial : held_) n += manager_.get()->droppedRecords(serial);
    if (busThread_) n += manager_.get()->droppedRecords(ZYNMessageManager::kBusSlot);
    return n;
}

void MessageLogReader::deliver(const BusEventRecord& record) {
    ring_.add(record);
    received_.fetch_add(1, std::memory_order_relaxed);
    if (!notified_.exchange(true, std::memory_order_acq_rel) && notify_) notify_();
}

void MessageLogReader::run(std::uint32_t serial, bool bus, os::Thread& self) {
    ZYNMessageManager& manager = *manager_.get();
    os::Event readDone(os::EventReset::Manual);
    auto record = std::make_unique<BusEventRecord>();
    os::Overlapped ov(&readDone);
    os::Event& stop = self.stopEvent();
    const std::array<os::Event*, 2> events{&readDone, &stop};
    bool pending = false;
    while (!self.stopRequested()) {
        if (!pending) {
            if (manager.readSlot(serial, record.get(), &ov) != VistrelOk) break;  // the slot is gone
            pending = true;
        }
        if (os::Event::waitForAny(events, kReadWait) != 0) continue;  // stop request or time-out
        pending = false;
        if (ov.status() != os::status::Success || ov.bytes() != sizeof(BusEventRecord)) continue;
        // Camera records are filtered at receipt; the bus slot's are all kept.
        if (!bus && !filter_.accepts(record->kind)) continue;
        deliver(*record);
    }
    // The record and ov go when this returns: the read must not be able to write them after.
    if (pending) manager.cancelRead(serial, &ov);
}
