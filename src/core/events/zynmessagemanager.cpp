// Sends go through the OS layer's mailslot sender, which keeps each listening slot's mapping, so a
// record to a listener costs a few atomic operations. A camera without a listener is remembered as
// such until the listener version moves (every kListenerRecheck, or when this process creates a
// slot), so a transfer of an unheard camera costs two atomic loads: no system call, no clock read.
#include "core/events/zynmessagemanager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "os/mailslotclient.h"
#include "os/mailslotserver.h"
#include "os/registry.h"
#include "os/systemtime.h"

namespace {

// Used both as the size of each send and as the size asked for in each read, so the two ends agree
// on what one whole record is.
constexpr std::uint32_t kRecordSize = BUS_EVENT_RECORD_SIZE;
// The record crosses between processes as raw bytes of the struct, so a change in its layout that
// alters the size must stop the build.
static_assert(sizeof(BusEventRecord) == kRecordSize);
static_assert(kRecordSize <= os::MailslotServer::kMaxMessageSize);

// Copies at most size - 1 characters and always ends them with a NUL; a null text gives an empty
// string. The size must be at least 1, because size - 1 would wrap at 0. Bytes after the NUL are
// not touched, so tidy tails depend on the caller starting from a zeroed record.
void copyText(char* to, std::size_t size, const char* from) {
    if (from == nullptr) from = "";
    const std::size_t n = strnlen(from, size - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// The capture time (UTC file time) as the local hour, minute, second and millisecond.
BusEventTime localTime(os::FileTime captureTime) {
    BusEventTime out{};
    os::FileTime local = 0;
    os::SystemTime t;
    // If either conversion fails the time stays all zero, and the image record is still sent.
    if (!os::fileTimeToLocalFileTime(captureTime, local) || !os::fileTimeToSystemTime(local, t)) return out;
    out.hour = t.hour;
    out.minute = t.minute;
    out.second = t.second;
    out.millisecond = t.millisecond;
    return out;
}

}  // namespace

// The environment and the registry are consulted once, here; afterwards only setSendingEnabled
// changes the switch. The thread starts in the body, when every member it uses has been
// initialised.
ZYNMessageManager::ZYNMessageManager() : sending_(sendingConfigured()) {
    // Room for the full table is taken at once, so the push_back in createSlot, which refuses
    // beyond this number, never has to reallocate.
    slots_.reserve(kMaxClientSlots);
    try {
        ticker_ = std::thread([this] { tick(); });
    } catch (const std::system_error&) {
        // Without the ticker an absence would be remembered for good: look at the slot on every send.
        ticking_ = false;
    }
}

// The ticker is stopped and joined before anything else goes, since it uses the mutex, the
// condition variable and the version of this object.
ZYNMessageManager::~ZYNMessageManager() {
    {
        // The flag is set under the mutex the ticker waits with, so the notification cannot slip
        // in between its test of the flag and its sleep.
        std::lock_guard lock(tickerMutex_);
        stopping_ = true;
    }
    tickerStop_.notify_all();
    // Not joinable when the constructor could not create the thread.
    if (ticker_.joinable()) ticker_.join();
    std::lock_guard lock(slotsMutex_);
    for (ClientSlot& s : slots_) s.server->close();
    slots_.clear();
    slotCount_ = 0;
    if (busSlot_) busSlot_->close();
    busSlot_.reset();
}

// A non-empty environment variable decides alone and the registry is not read: exactly "0" turns
// sending off, and anything else, even "00", turns it on.
bool ZYNMessageManager::sendingConfigured() {
    if (const char* env = std::getenv(kSendingEnvironment); env != nullptr && *env != '\0')
        return std::strcmp(env, "0") != 0;
    // A value that is missing or cannot be read leaves sending on.
    std::uint32_t disable = 0;
    if (os::Registry::getDword(os::Hive::CurrentUser, kSettingsKey, kSendingDisableValue, disable) ==
            os::status::Success &&
        disable != 0)
        return false;
    return true;
}

// The number is written in plain decimal without padding: 1234 gives the prefix followed by
// "1234". The 13-character prefix, ten digits at most and the NUL fit the buffer.
std::string ZYNMessageManager::slotName(std::uint32_t number) {
    char name[40];
    std::snprintf(name, sizeof name, "%s%lu", kSlotPrefix, static_cast<unsigned long>(number));
    return name;
}

const char* ZYNMessageManager::statusText(std::uint32_t result) {
    if (result == os::status::Success) return "Success";
    if (result == os::status::SemTimeout) return "Busy";
    return "Problem";
}

// --- slots ---

std::uint32_t ZYNMessageManager::createBusSlot() {
    // The bus slot lives outside the table: it is neither counted in slotCount_ nor held to
    // kMaxClientSlots. If creation fails, busSlot_ stays empty and a later call can try again.
    std::lock_guard lock(slotsMutex_);
    if (busSlot_) return VistrelFailed;  // held by this process already: a second listener is refused
    auto server = std::make_unique<os::MailslotServer>();
    if (server->create(slotName(kBusSlot)) != os::status::Success) return VistrelFailed;
    busSlot_ = std::move(server);
    return VistrelOk;
}

std::uint32_t ZYNMessageManager::createSlot(std::uint32_t serial) {
    // Handed over before the lock is taken, because createBusSlot locks the same non-recursive
    // mutex.
    if (serial == kBusSlot) return createBusSlot();
    std::lock_guard lock(slotsMutex_);
    if (slotCount_ >= kMaxClientSlots) return VistrelFailed;
    auto server = std::make_unique<os::MailslotServer>();
    if (server->create(slotName(serial)) != os::status::Success) return VistrelFailed;
    slots_.push_back({std::move(server), serial});
    ++slotCount_;
    // Outdates every remembered absence, so the next send from this process to the new slot's
    // camera looks at once instead of after up to 100 ms. It comes after the slot exists; earlier,
    // a sender could look too soon and remember the absence under the new version.
    listenerVersion_.fetch_add(1, std::memory_order_release);
    return VistrelOk;
}

// Closing does not advance the version: absences already remembered are still true, and a sender
// learns of this one at its next look.
std::uint32_t ZYNMessageManager::closeSlot(std::uint32_t serial) {
    if (serial == kBusSlot) {
        std::lock_guard lock(slotsMutex_);
        if (!busSlot_) return VistrelFailed;
        busSlot_->close();
        busSlot_.reset();
        return VistrelOk;
    }
    std::lock_guard lock(slotsMutex_);
    auto it =
        std::find_if(slots_.begin(), slots_.end(), [&](const ClientSlot& s) { return s.serial == serial; });
    if (it == slots_.end()) return VistrelFailed;
    it->server->close();
    slots_.erase(it);  // later entries move down one place
    --slotCount_;
    return VistrelOk;
}

// Succeeds with no bus slot open, whereas closeSlot with the bus serial fails in that case.
std::uint32_t ZYNMessageManager::closeBusSlot() {
    std::lock_guard lock(slotsMutex_);
    if (busSlot_) busSlot_->close();
    busSlot_.reset();
    return VistrelOk;
}

// The caller must hold slotsMutex_ and keep it while using the result, since closing a slot
// destroys the server pointed to.
os::MailslotServer* ZYNMessageManager::find(std::uint32_t serial) const {
    if (serial == kBusSlot) return busSlot_.get();
    for (const ClientSlot& s : slots_)
        if (s.serial == serial) return s.server.get();
    return nullptr;
}

std::uint64_t ZYNMessageManager::droppedRecords(std::uint32_t serial) const {
    std::lock_guard lock(slotsMutex_);
    const os::MailslotServer* server = find(serial);
    return server ? server->dropped() : 0;
}

std::uint32_t ZYNMessageManager::readSlot(std::uint32_t serial, BusEventRecord* record, os::Overlapped* ov) {
    if (record == nullptr || ov == nullptr) return VistrelFailed;
    // Held while the read starts, so a slot closed on another thread is never read from.
    std::lock_guard lock(slotsMutex_);
    os::MailslotServer* server = find(serial);
    if (server == nullptr) return VistrelFailed;
    // This count is dropped on return; the outcome of a pending read reaches the caller through
    // ov, which must stay alive with the record until the read completes or is cancelled.
    std::uint32_t bytes = 0;
    const os::Status s = server->read(record, kRecordSize, &bytes, ov);
    return s == os::status::Success || s == os::status::IoPending ? VistrelOk : VistrelFailed;
}

std::uint32_t ZYNMessageManager::readBusSlot(BusEventRecord* record, os::Overlapped* ov) {
    return readSlot(kBusSlot, record, ov);
}

std::uint32_t ZYNMessageManager::cancelRead(std::uint32_t serial, os::Overlapped* ov) {
    if (ov == nullptr) return VistrelFailed;
    // Keeps the slot from being closed and destroyed by another thread during the cancel.
    std::lock_guard lock(slotsMutex_);
    os::MailslotServer* server = find(serial);
    if (server == nullptr) return VistrelFailed;
    server->cancelIo(*ov);
    return VistrelOk;
}

std::int32_t ZYNMessageManager::slotCount() const {
    std::lock_guard lock(slotsMutex_);
    return slotCount_;
}

// A snapshot of the client slots, which may be out of date once the lock is released; the bus slot
// is not listed.
std::vector<std::uint32_t> ZYNMessageManager::slotSerials() const {
    std::lock_guard lock(slotsMutex_);
    std::vector<std::uint32_t> out;
    for (const ClientSlot& s : slots_) out.push_back(s.serial);
    return out;
}

// --- records ---

void ZYNMessageManager::setCamera(BusEventCamera& camera, const char* name, std::uint32_t serial,
                                  std::uint32_t bus, std::uint16_t node) {
    copyText(camera.name, sizeof camera.name, name);  // cut to 127 characters and the NUL
    camera.serialNumber = serial;
    // Stored as signed, so a bus number of 0xFFFFFFFF reads back as -1.
    camera.busNumber = static_cast<std::int32_t>(bus);
    camera.nodeNumber = node;
}

// All four register kinds share this layout; for the block kinds `value` carries the number of
// quadlets, not data.
BusEventRecord ZYNMessageManager::registerRecord(BusEventKind kind, const char* name, std::uint32_t serial,
                                                 std::uint32_t bus, std::uint16_t node, std::uint32_t offset,
                                                 std::uint32_t value, std::uint32_t result) {
    BusEventRecord r{};
    r.kind = kind;
    setCamera(r.body.transfer.camera, name, serial, bus, node);
    r.body.transfer.registerOffset = offset;
    r.body.transfer.value = value;
    copyText(r.body.transfer.status, sizeof r.body.transfer.status, statusText(result));
    return r;
}

// The time is stored as given, so the caller converts it to local time first, as sendImage does.
BusEventRecord ZYNMessageManager::imageRecord(const char* name, std::uint32_t serial,
                                              const BusEventTime& time, std::uint32_t sequence,
                                              std::uint32_t bytes, std::uint32_t bus, std::uint16_t node) {
    BusEventRecord r{};
    r.kind = BusEventImage;
    setCamera(r.body.image.camera, name, serial, bus, node);
    r.body.image.sequenceNumber = sequence;
    r.body.image.byteCount = bytes;
    r.body.image.time = time;
    return r;
}

// --- sends ---

void ZYNMessageManager::tick() {
    std::unique_lock lock(tickerMutex_);
    // wait_for returns the flag, so a timeout yields false and advances the version, which ages
    // all remembered absences together; a spurious wakeup does not cut the interval short.
    while (!tickerStop_.wait_for(lock, kListenerRecheck, [&] { return stopping_; }))
        listenerVersion_.fetch_add(1, std::memory_order_release);
}

void ZYNMessageManager::rememberUnheard(std::uint32_t serial, std::uint32_t version) {
    // Serials with the same remainder share an entry: 1000 and 1256 both use 232. The whole serial
    // is stored, so the loser is never mistaken for the other and merely looks again. Relaxed
    // order is enough, as the entry is one self-contained value. Versions start at 1, so an
    // untouched zero entry does not match serial 0.
    absent_[serial % kAbsentEntries].store(std::uint64_t{serial} << 32 | version, std::memory_order_relaxed);
}

// The record is built by a callable so that a camera known to be unheard costs no text copying or
// time conversion.
template <class Build>
void ZYNMessageManager::send(std::uint32_t serial, Build build) {
    if (!sendingEnabled() || knownUnheard(serial)) return;
    // Read before the look: a listener that appears meanwhile moves the version past this one.
    const std::uint32_t version = listenerVersion_.load(std::memory_order_acquire);
    const BusEventRecord record = build();
    char name[40];
    // Must give the same name as slotName, under which the listener's slot was created; formatting
    // on the stack avoids a string for each send.
    std::snprintf(name, sizeof name, "%s%lu", kSlotPrefix, static_cast<unsigned long>(serial));
    // Only a missing slot is remembered. After any other failure the next send tries again.
    if (os::mailslotSend(name, &record, kRecordSize) == os::status::FileNotFound)
        rememberUnheard(serial, version);
}

void ZYNMessageManager::sendRead(const char* name, std::uint32_t serial, std::uint32_t bus,
                                 std::uint16_t node, std::uint32_t offset, std::uint32_t value,
                                 std::uint32_t result) {
    // Capturing by reference is sound because send calls the lambda before it returns and does not
    // keep it.
    send(serial,
         [&] { return registerRecord(BusEventRead, name, serial, bus, node, offset, value, result); });
}

void ZYNMessageManager::sendWrite(const char* name, std::uint32_t serial, std::uint32_t bus,
                                  std::uint16_t node, std::uint32_t offset, std::uint32_t value,
                                  std::uint32_t result) {
    send(serial,
         [&] { return registerRecord(BusEventWrite, name, serial, bus, node, offset, value, result); });
}

void ZYNMessageManager::sendReadBlock(const char* name, std::uint32_t serial, std::uint32_t bus,
                                      std::uint16_t node, std::uint32_t offset, std::uint32_t quadlets,
                                      std::uint32_t result) {
    send(serial, [&] {
        return registerRecord(BusEventReadBlock, name, serial, bus, node, offset, quadlets, result);
    });
}

void ZYNMessageManager::sendWriteBlock(const char* name, std::uint32_t serial, std::uint32_t bus,
                                       std::uint16_t node, std::uint32_t offset, std::uint32_t quadlets,
                                       std::uint32_t result) {
    send(serial, [&] {
        return registerRecord(BusEventWriteBlock, name, serial, bus, node, offset, quadlets, result);
    });
}

void ZYNMessageManager::sendImage(const char* name, std::uint32_t serial, std::uint64_t captureTime,
                                  std::uint32_t sequence, std::uint32_t bytes, std::uint32_t bus,
                                  std::uint16_t node) {
    // The conversion to local time sits inside the lambda, so it is skipped along with the record
    // when nobody listens.
    send(serial,
         [&] { return imageRecord(name, serial, localTime(captureTime), sequence, bytes, bus, node); });
}
