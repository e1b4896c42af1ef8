// The simulated bus driver: owns the simulated cameras and their buses, names a device path for each
// device it exposes, and answers the driver's control requests on those paths with the exact buffer
// layouts of the driver interface. Reached only through the OS layer's device I/O.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "os/device.h"
#include "sim/camera/simcamera.h"
#include "sim/driver/bus.h"
#include "sim/driver/isochronousengine.h"
#include "sim/driver/processorregisters.h"

namespace sim {

// One device the driver exposes: a camera (kinds 0, 1, 2, 4, 5) or an adapter (kind 3, by node).
struct DeviceEntry {
    std::string path;
    DeviceKind kind = DeviceKind::ImageClass;
    int camera = -1;  // index into the driver's cameras; -1 for an adapter
    Bus* bus = nullptr;
};

// One request as the driver received it, for tests that check the caller's buffers byte for byte.
struct LoggedRequest {
    std::string path;
    std::uint32_t code = 0;
    std::vector<std::uint8_t> input;
};

class BusDriver : public os::DeviceDriver {
  public:
    explicit BusDriver(std::vector<std::unique_ptr<SimCamera>> cameras);
    ~BusDriver() override;

    bool handles(std::string_view path) const override;
    os::Status open(std::string_view path, const os::OpenFlags& flags,
                    std::unique_ptr<os::DeviceFile>& out) override;

    std::size_t cameraCount() const { return cameras_.size(); }
    SimCamera& camera(std::size_t i) { return *cameras_.at(i); }
    int cameraIndex(std::uint32_t serial) const;
    // The path through which camera i is reached (the adapter's path for kind 3).
    std::string pathOf(std::size_t i) const;
    Bus* busOf(std::size_t i) const;
    std::vector<DeviceEntry> devices() const { return devices_; }
    const std::vector<std::unique_ptr<Bus>>& buses() const { return buses_; }
    bool isPlugged(std::size_t i) const;

    // Hot-plug: the camera leaves (joins) its bus with a bus reset.
    bool unplug(std::uint32_t serial);
    bool replug(std::uint32_t serial);

    // Most requests seen in flight at once on camera i.
    std::uint32_t maxConcurrent(std::size_t i) const { return stats_.at(i)->maxSeen.load(); }
    std::uint32_t asyncSpeed(std::size_t i) const { return stats_.at(i)->asyncSpeed.load(); }

    void setRequestLogging(bool on) { logging_.store(on); }
    std::vector<LoggedRequest> requests() const;
    void clearRequests();

    ProcessorRegisters& processorRegisters() { return cpu_; }

    // The code under which the request log records reads (input: the read's size, 4 bytes).
    static constexpr std::uint32_t kReadRequest = 0;
    // The isochronous side: streams, channels, pacing and faults.
    IsochronousEngine& isochronous() { return *isoch_; }
    static bool isIsochronous(std::uint32_t code);
    // Isochronous requests and reads through the open handle `handle` (overlapped when ov is given).
    os::Status isochControl(const DeviceEntry& entry, const void* handle, std::uint32_t code, const void* in,
                            std::uint32_t inSize, void* out, std::uint32_t outSize, std::uint32_t* bytes,
                            os::Overlapped* ov);
    os::Status isochRead(const DeviceEntry& entry, const void* handle, void* buffer, std::uint32_t size,
                         std::uint32_t* bytes, os::Overlapped* ov);

    // Answers one request on the device `entry`; called by the driver's open handles.
    os::Status control(const DeviceEntry& entry, std::uint32_t code, const void* in, std::uint32_t inSize,
                       void* out, std::uint32_t outSize, std::uint32_t* bytes);

  private:
    struct CameraStats {
        std::atomic<std::uint32_t> inFlight{0};
        std::atomic<std::uint32_t> maxSeen{0};
        std::atomic<std::uint32_t> asyncSpeed{0};
        std::atomic<bool> plugged{true};
    };
    // Counts a request into the camera's in-flight figure for as long as it lives.
    class InFlight;

    const DeviceEntry* find(std::string_view path) const;
    int indexOf(const SimCamera* camera) const;
    CameraStats& statsOf(const SimCamera* camera) const;
    os::Status resolve(const DeviceEntry& entry, bool byNode, std::uint16_t nodeId, NodeTarget& out) const;

    os::Status asyncRequest(const DeviceEntry& e, bool write, const std::uint8_t* in, std::uint32_t inSize,
                            void* out, std::uint32_t outSize, std::uint32_t* bytes);
    os::Status lockRequest(const DeviceEntry& e, const std::uint8_t* in, std::uint32_t inSize, void* out,
                           std::uint32_t outSize, std::uint32_t* bytes);
    os::Status registerRequest(const DeviceEntry& e, bool write, const std::uint8_t* in, std::uint32_t inSize,
                               void* out, std::uint32_t outSize, std::uint32_t* bytes);
    os::Status busInfo(const DeviceEntry& e, const std::uint8_t* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* bytes);
    os::Status configRomParts(const DeviceEntry& e, const std::uint8_t* in, std::uint32_t inSize, void* out,
                              std::uint32_t outSize, std::uint32_t* bytes);
    os::Status cameraRead(SimCamera& c, std::uint16_t high, std::uint32_t low, std::uint32_t* q,
                          std::uint32_t n);
    os::Status cameraWrite(SimCamera& c, std::uint16_t high, std::uint32_t low, const std::uint32_t* q,
                           std::uint32_t n);
    os::Status cameraFault(SimCamera& c, bool write, bool block);

    std::vector<std::unique_ptr<SimCamera>> cameras_;
    std::vector<std::unique_ptr<CameraStats>> stats_;
    std::vector<std::unique_ptr<Bus>> buses_;
    std::vector<DeviceEntry> devices_;
    ProcessorRegisters cpu_;

    std::atomic<bool> logging_{false};
    mutable std::mutex logMutex_;
    std::vector<LoggedRequest> log_;
    // Last: its delivery threads use the cameras, so it goes first.
    std::unique_ptr<IsochronousEngine> isoch_;
};

}  // namespace sim
