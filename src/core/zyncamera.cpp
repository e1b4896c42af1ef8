#include "core/zyncamera.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver/abi.h"
#include "driver/interface.h"
#include "os/registry.h"
#include "os/system.h"

namespace {

constexpr std::uint32_t kOk = VistrelOk;
constexpr std::uint32_t kFailed = VistrelFailed;

// Copies at most one character less than the field holds, so the text always ends in a zero;
// longer text is cut and null gives an empty field.
void copyText(char (&field)[VISTREL_CAMERA_TEXT_SIZE], const char* text) {
    std::memset(field, 0, sizeof field);
    if (text) std::memcpy(field, text, strnlen(text, sizeof field - 1));
}

// A voltage word as the camera sends it: an IEEE single; non-numbers become the out-of-range mark.
double voltageOf(std::uint32_t word) {
    // The bits are reinterpreted, not converted: the word 0x3F800000 gives 1.0, where a numeric
    // cast would give 1065353216.
    const float f = std::bit_cast<float>(word);
    if (std::isnan(f)) return 99999.0;
    if (std::isinf(f)) return f < 0 ? -99999.0 : 99999.0;
    return f;
}

}  // namespace

// Members are built in the header's declaration order, whatever is written here. info_ must come
// before modes_ and specialFeatures_, and modes_ before filters_, because those take references to
// them.
ZYNCamera::ZYNCamera()
    : info_(reg_), features_(reg_), modes_(reg_, info_), specialFeatures_(reg_, info_), filters_(reg_, modes_) {}

ZYNCamera::~ZYNCamera() = default;

// The identity part judges the kind first, so a refused kind leaves both copies here unchanged.
std::uint32_t ZYNCamera::setDeviceKind(std::uint32_t kind) {
    if (const std::uint32_t r = info_.setDeviceKind(kind)) return r;
    deviceKind_ = kind;
    driverInfo_.deviceKind = kind;
    return kOk;
}

// The first failing step ends the bring-up, and what earlier steps stored stays in the parts. The
// bus master drops a new camera object whose bring-up fails.
std::uint32_t ZYNCamera::Initialize(const char* devicePath, std::uint16_t nodeId) {
    if (devicePath == nullptr) return VistrelInvalidArgument;
    // A cut path would name another device.
    if (!reg_.setDevicePath(devicePath)) return VistrelInvalidArgument;
    const char* path = reg_.devicePath();

    // "Could not get the 1394 device address from device path:\n%s\nSystem error: %d"
    if (DriverSetAsyncSpeed(path, VistrelSpeedS100) != os::status::Success) return kFailed;
    // The path of a camera behind an adapter leads to the adapter, so the caller's node id is kept
    // for it. For other kinds the driver's answer replaces the argument.
    if (deviceKind_ != VistrelDeviceKindAdapter1394b && DriverGetNodeId(path, &nodeId) != os::status::Success)
        return kFailed;
    reg_.setNodeId(nodeId);

    if (!info_.readConfigurationRom() || !info_.readBoardInfo() || !info_.detectCameraType()) return kFailed;
    if (!info_.readSerialNumber()) return kFailed;
    reg_.setSerialNumber(info_.getSerialNumber());
    reg_.setBusIndex(driverInfo_.busIndex);

    std::uint32_t speed = nodeId;
    if (DriverGetMaxSpeed(path, &speed) != os::status::Success) return kFailed;
    info_.maximumSpeed = speed;
    info_.asynchronousSpeed = speed;
    info_.isochronousSpeed = speed;

    std::uint32_t rate = 0;
    // Optional: a failed read records a rate of 0 and the bring-up goes on. This read reports
    // success as 0, unlike the bool steps above.
    initialFrameRate_ =
        reg_.ReadQuadletAbsolute(reg_.commandBase() + ZYNCameraInfo::kCurVFrmRate, &rate) == 0 ? rate : 0;
    info_.readRomDirectories();

    if (info_.getCameraType() == VistrelCameraTypeTrivantel) {
        switch (info_.imageSizeCode()) {
            case 1:
                imageWidth_ = 640, imageHeight_ = 480;
                break;
            case 2:
                imageWidth_ = 1024, imageHeight_ = 768;
                break;
            default:
                return kFailed;
        }
    }
    // The last argument is three bytes per pixel: 640 x 480 gives 921600 and 1024 x 768 gives
    // 2359296. Camera types without a size code pass 0 for all three on a first run.
    modes_.setInitialState(initialFrameRate_, imageWidth_, imageHeight_, imageWidth_ * imageHeight_ * 3);
    if (info_.getCameraType() == VistrelCameraTypeTrivantel) {
        const bool wide = imageWidth_ == 1024;
        specialFeatures_.SetDefault(CameraPropertyAutoGainHigh, wide ? 600 : 685);
        specialFeatures_.SetDefault(CameraPropertyAutoShutterHigh, wide ? 818 : 530);
    }
    if (!info_.detectColour()) return kFailed;
    // Set last, so a new object counts as initialised only after every required step has
    // succeeded.
    initialized_ = 1;
    return kOk;
}

std::uint32_t ZYNCamera::GetCameraInfo(CameraInfo* out) {
    if (out == nullptr) return VistrelInvalidArgument;
    if (!initialized_) return VistrelNotInitialized;
    std::memset(out, 0, sizeof *out);
    out->serialNumber = info_.getSerialNumber();
    out->isColor = info_.isColorCamera();
    out->cameraType = info_.getCameraType();
    copyText(out->modelName, reg_.GetCameraName());
    copyText(out->sensorDescription, info_.getSensorText(false));
    copyText(out->sensorResolution, info_.getSensorText(true));
    copyText(out->vendorName, reg_.vendorName());
    out->dcamVersion = info_.getDcamVersion();
    if (deviceKind_ == VistrelDeviceKindAdapter1394b) {
        std::uint32_t a = 0, b = 0, c = 0;
        // Joins two of the driver's numbers into one index: a = 1 and b = 3 give 103. A failed
        // query gives 1023.
        out->busIndex = DriverGetAdapterBusInfo(reg_.devicePath(), &a, &b, &c) == os::status::Success
                            ? static_cast<std::int32_t>(a * 100 + b)
                            : 1023;
    } else {
        out->busIndex = static_cast<std::int32_t>(driverInfo_.busIndex);
    }
    // The low six bits of a 1394 node id are the node on its bus, the rest the bus: 0xFFC1 gives
    // node 1.
    out->nodeNumber = reg_.nodeId() & 0x3F;
    out->maximumSpeed = info_.maximumSpeed;
    out->asynchronousSpeed = info_.asynchronousSpeed;
    out->isochronousSpeed = info_.isochronousSpeed;
    return kOk;
}

bool ZYNCamera::GetMaxSpeed(std::uint32_t* speed) const {
    if (speed) *speed = info_.maximumSpeed;
    return true;
}

// The new speed is recorded only after the driver has accepted it, so GetSpeeds does not report a
// refused one.
bool ZYNCamera::SetAsyncSpeed(std::uint32_t speed) {
    if (speed > info_.maximumSpeed) return false;
    if (DriverSetAsyncSpeed(reg_.devicePath(), static_cast<std::int32_t>(speed)) != os::status::Success)
        return false;
    info_.asynchronousSpeed = speed;
    return true;
}

// Only records the speed, within the camera's maximum; no driver call is made here.
bool ZYNCamera::SetIsochSpeed(std::uint32_t speed) {
    if (speed > info_.maximumSpeed) return false;
    info_.isochronousSpeed = speed;
    return true;
}

bool ZYNCamera::GetSpeeds(std::uint32_t* async, std::uint32_t* isoch) const {
    if (async) *async = info_.asynchronousSpeed;
    if (isoch) *isoch = info_.isochronousSpeed;
    return true;
}

bool ZYNCamera::ReadPhyRegister(std::uint32_t node, std::uint32_t page, std::uint32_t port, std::uint32_t reg,
                                std::uint32_t* value) {
    if (value == nullptr) return false;
    // Combines the camera's own bus bits with the wanted node, so the request stays on the
    // camera's bus: camera 0xFFC2 and node 5 give 0xFFC5.
    const auto target = static_cast<std::uint16_t>((reg_.nodeId() & ~0x3Fu) | (node & 0x3F));
    return DriverReadPhyRegister(reg_.devicePath(), target, page, port, reg, value) == os::status::Success;
}

// The struct reaches the driver as raw bytes, so its layout must match the request that
// clearEnhancedHaltState builds by hand.
bool ZYNCamera::GetC1EStatus(ProcessorRegisterRequest* request) {
    if (request == nullptr) return false;
    return DriverReadProcessorRegister(reg_.devicePath(), reinterpret_cast<std::uint8_t*>(request)) ==
           os::status::Success;
}

// Meant to be called twice: a null buffer yields the length, then the caller passes room for it.
// With 12 quadlets to deliver and room for 8, nothing is copied, *quadlets becomes 12 and the
// answer is false. The map is read anew on each call, so its length may have changed in between.
bool ZYNCamera::GetTopologyMap(std::uint32_t* buffer, std::uint32_t* quadlets) {
    if (quadlets == nullptr) return false;
    std::vector<std::uint32_t> map;
    if (DriverReadTopologyMap(reg_.devicePath(), map) != os::status::Success) return false;
    const auto length = static_cast<std::uint32_t>(map.size());
    if (buffer == nullptr) {
        *quadlets = length;
        return true;
    }
    if (*quadlets < length) {
        *quadlets = length;
        return false;
    }
    std::memcpy(buffer, map.data(), length * sizeof(std::uint32_t));
    *quadlets = length;
    return true;
}

bool ZYNCamera::GetNodeDetails(std::uint16_t node, std::uint32_t* vendorTextSize, char* vendorText,
                               std::uint32_t* modelTextSize, char* modelText, double* chipIdLow,
                               double** voltages, std::uint32_t* voltageCount) {
    const char* path = reg_.devicePath();
    std::uint32_t noLength = 0;
    const bool described = DriverReadNodeDescription(
                               path, node, chipIdLow, vendorText, vendorTextSize ? vendorTextSize : &noLength,
                               modelText, modelTextSize ? modelTextSize : &noLength) == os::status::Success;
    if (voltageCount == nullptr) return described;

    const auto target = static_cast<std::uint16_t>((reg_.nodeId() & ~0x3Fu) | (node & 0x3F));
    std::uint32_t inquiry = 0;
    if (DriverReadQuadlet(path, target, kVoltageInquiry, ZYNCameraReg::kCsrHigh, &inquiry, true) !=
        os::status::Success)
        return false;
    // Bits 12 to 23 hold the count: 0x80003000 gives 3. Twelve bits cap it at 4095, which also
    // bounds the allocation below.
    const std::uint32_t n = (inquiry >> 12) & 0xFFF;
    // An equal count means the caller's table is reused and must already have n entries. Otherwise
    // *voltages is overwritten without being freed, so the caller has to release an earlier table
    // first.
    if (n != *voltageCount) {
        *voltageCount = n;
        if (n > 0) {
            if (voltages == nullptr) return false;
            // The table crosses the C boundary: the caller frees it with free().
            *voltages = static_cast<double*>(
                std::calloc(n, sizeof(double)));  // NOLINT(cppcoreguidelines-owning-memory)
            if (*voltages == nullptr) return false;
        }
    }
    if (n > 0 && (voltages == nullptr || *voltages == nullptr)) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t word = 0;
        // Values lie four bytes apart, so entry 2 is read at 0xF0F01C28. A failure part way
        // returns false but leaves a new table with the caller, who still has to free it.
        if (DriverReadQuadlet(path, target, kVoltageValues + 4 * i, ZYNCameraReg::kCsrHigh, &word, true) !=
            os::status::Success)
            return false;
        (*voltages)[i] = voltageOf(word);
    }
    return described;
}

// False when the registry value cannot be read, true without touching a processor when it is 0.
bool ZYNCamera::DisableEnhancedHaltState() {
    std::uint32_t setting = 0;
    if (os::Registry::getDword(os::Hive::LocalMachine, kHaltKey, kHaltValue, setting) != os::status::Success)
        return false;
    if (setting == 0) return true;
    return clearEnhancedHaltState();
}

bool ZYNCamera::clearEnhancedHaltState() {
    os::AffinityMask processMask = 0, systemMask = 0;
    // A process that is restricted already is left alone.
    if (os::processAffinityMasks(&processMask, &systemMask) != os::status::Success ||
        processMask != systemMask)
        return false;
    const std::string path = reg_.devicePath();
    bool ok = true;
    for (std::uint32_t cpu = 0; cpu < os::kMaximumProcessors && ok; ++cpu) {
        if ((systemMask >> cpu & 1) == 0) continue;
        // The request acts on the processor the calling thread runs on: a thread of this call's own,
        // pinned to that one processor, sends it, so no thread of the host changes its affinity.
        std::thread worker([&] {
            // A zero mask reports failure. The processor is checked as well, because the register
            // access would otherwise reach a different one.
            if (os::setThreadAffinityMask(os::AffinityMask{1} << cpu) == 0 || os::currentProcessor() != cpu) {
                ok = false;
                return;
            }
            std::uint8_t request[zyn::abi::kProcessorRequestSize] = {};
            zyn::abi::putU32(request, zyn::abi::cpu::kRegister, zyn::abi::kProcessorMiscEnable);
            if (DriverReadProcessorRegister(path.c_str(), request) != os::status::Success) {
                ok = false;
                return;
            }
            // Read, clear one bit, write back: 0x02000001 becomes 0x00000001, and the register's
            // other bits keep their values.
            const std::uint64_t value = zyn::abi::getU64(request, zyn::abi::cpu::kValue) & ~kEnhancedHaltBit;
            zyn::abi::putU64(request, zyn::abi::cpu::kValue, value);
            ok = DriverWriteProcessorRegister(path.c_str(), request) == os::status::Success;
        });
        // Joining inside the loop keeps the captured locals alive for the worker and means that
        // ok, a plain bool, is never touched by two threads at once.
        worker.join();
    }
    // Nothing is rolled back: if processor 2 fails, processors 0 and 1 keep the bit cleared.
    return ok;
}
