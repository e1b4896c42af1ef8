// Device I/O: a device is opened by path and driven with control requests, plain or overlapped.
// Requests go to whichever driver registered for the path, the way the kernel routes them to a
// driver; nothing above this layer knows which driver answered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "os/status.h"
#include "os/sync.h"

namespace os {

// State of one overlapped request. The submitter keeps it alive until the request completes or is
// cancelled and its completion has been seen.
class Overlapped {
public:
    explicit Overlapped(Event* event = nullptr) : event_(event) {}
    // Waits for a completion in progress to let go of the object.
    ~Overlapped();
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    Event* event() const { return event_; }
    void setEvent(Event* event) { event_ = event; }
    // Each of these waits for a completion in progress to finish, the caller's event included.
    bool completed() const;
    Status status() const;
    std::uint32_t bytes() const;

    // Submission side: clears the previous result and the caller's event (as the kernel does).
    void begin();
    // Driver side: records the result, then signals the caller's event.
    void complete(Status status, std::uint32_t bytes);
    WaitResult wait(Milliseconds timeout);

private:
    Event* event_;
    mutable std::mutex mutex_;
    std::condition_variable completion_;
    bool done_ = false;
    Status status_ = status::Success;
    std::uint32_t bytes_ = 0;
};

// One open handle inside a driver.
class DeviceFile {
public:
    virtual ~DeviceFile() = default;
    // Returns Success (bytesReturned set), IoPending when ov is given and completion comes later
    // through ov, or an error.
    virtual Status control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                           std::uint32_t outSize, std::uint32_t* bytesReturned, Overlapped* ov) = 0;
    virtual Status read(void* buffer, std::uint32_t size, std::uint32_t* bytesRead, Overlapped* ov);
    // Completes every outstanding overlapped request of this handle with OperationAborted.
    virtual void cancelAll() {}
};

struct OpenFlags {
    bool read = true;
    bool write = true;
    bool overlapped = false;
};

class DeviceDriver {
public:
    virtual ~DeviceDriver() = default;
    virtual bool handles(std::string_view path) const = 0;
    virtual Status open(std::string_view path, const OpenFlags& flags, std::unique_ptr<DeviceFile>& out) = 0;
};

// Drivers are registered process-wide; the latest registration that handles a path wins.
void registerDriver(std::shared_ptr<DeviceDriver> driver);
void unregisterDriver(const DeviceDriver* driver);

// The boot-time driver load: a library that embeds a driver names a loader here (a plain function
// pointer, set by a static initialiser); it runs once, lazily, before the first device open or
// device-registry query of the process, never at library load. Of several loaders named, the one of
// the highest rank runs (the simulator names rank 0; a driver that may choose it names a higher one).
// A loader that decides against its own driver hands over to the next loader below its rank, so a
// driver that may choose the simulator never needs to know it.
using DriverLoader = void (*)();
void setDriverLoader(DriverLoader loader, int rank = 0);
void ensureDriversLoaded();
// Runs the loader of the highest rank below `rank`, if one was named; false when none was.
bool runDriverLoaderBelow(int rank);
// A loader that could not load all it was configured with says why here (a simulated bus whose
// description is broken); driverLoadError() runs the load first and is empty after a clean one.
void setDriverLoadError(std::string message);
std::string driverLoadError();

// RAII device handle.
class Device {
public:
    Device() = default;
    ~Device();
    Device(Device&& other) noexcept;
    Device& operator=(Device&& other) noexcept;

    // FileNotFound when no driver handles the path; sets the last error.
    static Status open(std::string_view path, const OpenFlags& flags, Device& out);
    bool isOpen() const { return file_ != nullptr; }
    void close();

    // Every call sets the thread's last error to its result.
    Status control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                   std::uint32_t* bytesReturned, Overlapped* ov = nullptr);
    Status read(void* buffer, std::uint32_t size, std::uint32_t* bytesRead, Overlapped* ov = nullptr);
    // The result of an overlapped request: checks completion first; without wait an unfinished
    // request gives IoIncomplete.
    Status overlappedResult(Overlapped& ov, std::uint32_t* bytes, bool wait);
    Status cancelIo();

private:
    std::shared_ptr<DeviceDriver> driver_;  // keeps the driver alive while a handle is open
    std::unique_ptr<DeviceFile> file_;
};

}  // namespace os
