#include "os/device.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace os {

// Does not wait for a pending request: that must have completed before the object goes.
Overlapped::~Overlapped() { std::lock_guard lock(mutex_); }

// Runs before the file sees the request, so a fast completion on another thread is not wiped out
// and a stale done_ cannot end the next wait early.
void Overlapped::begin() {
    std::lock_guard lock(mutex_);
    done_ = false;
    status_ = status::Success;
    bytes_ = 0;
    if (event_) event_->reset();
}

void Overlapped::complete(Status status, std::uint32_t bytes) {
    // All of it under the lock, the caller's event included, so a submitter that saw the
    // completion (through the lock, or through the event, whose set() ends before its waiter
    // returns) and frees this object waits in the destructor until we are out.
    std::lock_guard lock(mutex_);
    status_ = status;
    bytes_ = bytes;
    done_ = true;
    if (event_) event_->set();
    completion_.notify_all();
}

bool Overlapped::completed() const {
    std::lock_guard lock(mutex_);
    return done_;
}

Status Overlapped::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::uint32_t Overlapped::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

WaitResult Overlapped::wait(Milliseconds timeout) {
    std::unique_lock lock(mutex_);
    auto done = [&] { return done_; };
    if (timeout == kInfinite) {
        completion_.wait(lock, done);
        return WaitResult::Signalled;
    }
    return completion_.wait_for(lock, timeout, done) ? WaitResult::Signalled : WaitResult::TimedOut;
}

Status DeviceFile::read(void*, std::uint32_t, std::uint32_t*, Overlapped*) { return status::InvalidFunction; }

namespace {
std::mutex driversMutex;
// Built on first use, so registration during static initialisation works in any order. Callers
// hold driversMutex.
std::vector<std::shared_ptr<DeviceDriver>>& drivers() {
    static std::vector<std::shared_ptr<DeviceDriver>> list;
    return list;
}
}  // namespace

namespace {
std::mutex loaderMutex;
// By rank; the latest loader named at a rank replaces the one before it.
std::map<int, DriverLoader>& loaders() {
    static std::map<int, DriverLoader> byRank;
    return byRank;
}
std::once_flag driverLoadOnce;

DriverLoader highestLoaderBelow(int rank) {
    std::lock_guard lock(loaderMutex);
    auto& all = loaders();
    auto it = all.lower_bound(rank);
    if (it == all.begin()) return nullptr;
    return std::prev(it)->second;
}
}  // namespace

void setDriverLoader(DriverLoader loader, int rank) {
    std::lock_guard lock(loaderMutex);
    loaders()[rank] = loader;
}

bool runDriverLoaderBelow(int rank) {
    DriverLoader loader = highestLoaderBelow(rank);
    if (loader) loader();
    return loader != nullptr;
}

namespace {
std::mutex loadErrorMutex;
std::string& loadError() {
    static std::string text;
    return text;
}
}  // namespace

void setDriverLoadError(std::string message) {
    std::lock_guard lock(loadErrorMutex);
    loadError() = std::move(message);
}

std::string driverLoadError() {
    // Must precede the lock: a loader that reports through setDriverLoadError takes the same mutex
    // and would deadlock.
    ensureDriversLoaded();
    std::lock_guard lock(loadErrorMutex);
    return loadError();
}

void ensureDriversLoaded() {
    // The loader itself opens devices and fills the registry; those calls must not wait for it.
    thread_local bool loading = false;
    if (loading) return;
    std::call_once(driverLoadOnce, [] {
        loading = true;
        DriverLoader loader = nullptr;
        {
            std::lock_guard lock(loaderMutex);
            if (!loaders().empty()) loader = loaders().rbegin()->second;
        }
        if (loader) loader();
        loading = false;
    });
}

void registerDriver(std::shared_ptr<DeviceDriver> driver) {
    std::lock_guard lock(driversMutex);
    drivers().push_back(std::move(driver));
}

// Only stops new opens from finding the driver; devices already open keep it alive through their
// shared reference.
void unregisterDriver(const DeviceDriver* driver) {
    std::lock_guard lock(driversMutex);
    auto& list = drivers();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& d) { return d.get() == driver; }),
               list.end());
}

Device::~Device() { close(); }

Device::Device(Device&& other) noexcept : driver_(std::move(other.driver_)), file_(std::move(other.file_)) {}

Device& Device::operator=(Device&& other) noexcept {
    if (this != &other) {
        // Closing first destroys the old file while its driver still exists; assigning driver_
        // first could release the driver too early.
        close();
        driver_ = std::move(other.driver_);
        file_ = std::move(other.file_);
    }
    return *this;
}

Status Device::open(std::string_view path, const OpenFlags& flags, Device& out) {
    out.close();
    ensureDriversLoaded();
    std::shared_ptr<DeviceDriver> driver;
    {
        std::lock_guard lock(driversMutex);
        auto& list = drivers();
        // Newest first, so a later registration overrides an earlier one for the same path.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if ((*it)->handles(path)) {
                driver = *it;
                break;
            }
        }
    }
    Status s = status::FileNotFound;
    if (driver) {
        std::unique_ptr<DeviceFile> file;
        s = driver->open(path, flags, file);
        // An open device is recognised by file_, so success without a file becomes a failure.
        if (s == status::Success && !file) s = status::GenFailure;
        if (s == status::Success) {
            out.driver_ = std::move(driver);
            out.file_ = std::move(file);
        }
    }
    setLastError(s);
    return s;
}

void Device::close() {
    file_.reset();
    driver_.reset();
}

Status Device::control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                       std::uint32_t* bytesReturned, Overlapped* ov) {
    // May stand in for the caller's pointer and dies on return, so a file must not keep it for a
    // pending request.
    std::uint32_t ignored = 0;
    if (!bytesReturned) bytesReturned = &ignored;
    *bytesReturned = 0;
    Status s = status::InvalidHandle;
    if (file_) {
        if (ov) ov->begin();
        s = file_->control(code, in, inSize, out, outSize, bytesReturned, ov);
        // A request finished at once still completes its overlapped state, as the kernel does.
        if (ov && s != status::IoPending && !ov->completed()) ov->complete(s, *bytesReturned);
    }
    setLastError(s);
    return s;
}

Status Device::read(void* buffer, std::uint32_t size, std::uint32_t* bytesRead, Overlapped* ov) {
    std::uint32_t ignored = 0;
    if (!bytesRead) bytesRead = &ignored;
    *bytesRead = 0;
    Status s = status::InvalidHandle;
    if (file_) {
        if (ov) ov->begin();
        s = file_->read(buffer, size, bytesRead, ov);
        if (ov && s != status::IoPending && !ov->completed()) ov->complete(s, *bytesRead);
    }
    setLastError(s);
    return s;
}

// Returns the request's own status, or IoIncomplete with bytes untouched if it is unfinished and
// wait is false.
Status Device::overlappedResult(Overlapped& ov, std::uint32_t* bytes, bool wait) {
    Status s;
    if (!ov.completed() && !wait) {
        s = status::IoIncomplete;
    } else {
        if (!ov.completed()) ov.wait(kInfinite);
        if (bytes) *bytes = ov.bytes();
        s = ov.status();
    }
    setLastError(s);
    return s;
}

// Success means only that cancellation was requested; the outcome of each request comes through
// its overlapped state.
Status Device::cancelIo() {
    Status s = file_ ? status::Success : status::InvalidHandle;
    if (file_) file_->cancelAll();
    setLastError(s);
    return s;
}

}  // namespace os
