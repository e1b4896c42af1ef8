// The core operations the context answers itself or forwards to the camera object: enumeration,
// initialisation, identity, bus speeds, colour processing, memory channels, firmware and driver
// texts, camera power, software trigger, PHY registers, processor idle state, topology and node
// details.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <zyn/vistrel.h>

#include "core/zynbusmaster.h"
#include "core/zyncamera.h"
#include "core/zyncameracontext.h"
#include "os/device.h"

namespace {

constexpr std::uint32_t kBasicFuncInq = 0x400;
constexpr std::uint32_t kMemorySave = 0x618;
constexpr std::uint32_t kMemSaveCh = 0x620;
constexpr std::uint32_t kCurMemCh = 0x624;
constexpr std::uint32_t kFirmwareVersion = 0x1F60;
constexpr std::uint32_t kFirmwareBuildDate = 0x1F64;
constexpr std::uint32_t kTopBit = 0x80000000;
constexpr const char* kUnknownText = "Unknown";

// A null context and a context without a usable camera both come out as null, so callers need one
// test and a null handle is answered with VistrelNotInitialized.
ZYNCamera* guarded(ZYNCameraContext* ctx) {
    return ctx ? ctx->usableCamera() : nullptr;
}

// Reads the device kind through the camera, so call it only after the null check on the guarded
// camera.
bool broadcastRefused(ZYNCamera* camera, bool broadcast) {
    return broadcast && camera->deviceKind() == VistrelDeviceKindUsb;
}

// The memory channel count of BASIC_FUNC_INQ.
bool channelCount(ZYNCamera* camera, std::uint32_t& count) {
    std::uint32_t v = 0;
    if (!camera->reg().ReadQuadlet(kBasicFuncInq, &v)) return false;
    // The count sits in the low four bits, so it ranges from 0 to 15: a register value of 0x8003
    // gives 3. On a failed read the caller's count is left as it was.
    count = v & 0xF;
    return true;
}

}  // namespace

VistrelResult vistrelEnumerateCameras(CameraInfo* cameras, uint32_t* count) {
    if (cameras == nullptr || count == nullptr) return VistrelInvalidArgument;
    ZYNSingletonRef<ZYNBusMaster> master;
    // A device that did not become a camera (a malformed ROM, no answer) is left out, so the rest of
    // the bus can still be used; only when no camera at all came of the records is it a failure.
    if (const std::uint32_t r = master->Refresh();
        r != VistrelOk && !(r == VistrelFailed && master->GetCameraCount() > 0)) {
        *count = 0;
        // Any error other than VistrelFailed ends here even if cameras were found. The count is
        // zeroed first so that the host does not take its own capacity for a number of filled
        // records.
        return r;
    }
    const std::uint32_t n = master->GetCameraCount();
    // On entry the count is the capacity of the host's array. With room for 2 and 3 cameras
    // present, the count becomes 3, no record is written, and the host can call again with a
    // larger array.
    if (*count < n) {
        *count = n;
        return VistrelBufferTooSmall;
    }
    // The first camera that cannot give its details stops the loop. Earlier records are then
    // already filled, but the count still holds the capacity the host passed in.
    for (std::uint32_t i = 0; i < n; ++i)
        if (const std::uint32_t r = master->GetCamera(i)->GetCameraInfo(&cameras[i]); r != VistrelOk)
            return r;
    *count = n;
    return VistrelOk;
}

VistrelResult vistrelInitializeFromSerialNumber(ZYNCameraContext* ctx, uint32_t serialNumber) {
    // The usual guard would be wrong here: this is the call that binds a camera, so only the
    // context itself has to exist.
    if (ctx == nullptr) return VistrelInvalidArgument;
    return ctx->initializeFromSerialNumber(serialNumber);
}

VistrelResult vistrelGetCameraInfo(ZYNCameraContext* ctx, CameraInfo* out) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    if (out == nullptr) return VistrelInvalidArgument;
    return camera->GetCameraInfo(out);
}

VistrelResult vistrelSetBusSpeeds(ZYNCameraContext* ctx, uint32_t asyncSpeed, uint32_t isochSpeed) {
    if (ctx == nullptr) return VistrelInvalidArgument;
    // Speeds are fixed once the context has started, so the host must set them beforehand. The
    // codes are stored unchecked, and the isochronous one later feeds the video mode and bandwidth
    // checks.
    if (ctx->started) return VistrelAlreadyStarted;
    ctx->asyncSpeed = asyncSpeed;
    ctx->isochSpeed = isochSpeed;
    ctx->speedsChosen = 1;
    return VistrelOk;
}

VistrelResult vistrelGetBusSpeeds(ZYNCameraContext* ctx, uint32_t* asyncSpeed, uint32_t* isochSpeed) {
    // Needs no camera, and either output may be null. Until the host chooses speeds, both read as
    // the S400 defaults.
    if (ctx == nullptr) return VistrelInvalidArgument;
    if (asyncSpeed) *asyncSpeed = ctx->asyncSpeed;
    if (isochSpeed) *isochSpeed = ctx->isochSpeed;
    return VistrelOk;
}

VistrelResult vistrelGetColorProcessingMethod(ZYNCameraContext* ctx, uint32_t* method) {
    if (ctx == nullptr || method == nullptr) return VistrelInvalidArgument;
    *method = ctx->shared.colorProcessingMethod;
    return VistrelOk;
}

VistrelResult vistrelSetColorProcessingMethod(ZYNCameraContext* ctx, uint32_t method) {
    if (ctx == nullptr) return VistrelInvalidArgument;
    // The value is stored without a range check and without touching the camera, so it can be set
    // before one is bound.
    ctx->shared.colorProcessingMethod = method;
    return VistrelOk;
}

VistrelResult vistrelGetMemoryChannel(ZYNCameraContext* ctx, uint32_t* current, uint32_t* count) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    if (current == nullptr && count == nullptr) return VistrelInvalidArgument;
    VistrelResult result = VistrelOk;
    std::uint32_t v = 0;
    // The two outputs are independent: if reading the current channel fails, the count is still
    // attempted. Whichever read fails leaves 0 in its output and turns the overall result into
    // VistrelFailed.
    if (current) {
        if (camera->reg().ReadQuadlet(kCurMemCh, &v)) {
            *current = v >> 28;
        } else {
            *current = 0;
            result = VistrelFailed;
        }
    }
    if (count) {
        if (!channelCount(camera, *count)) {
            *count = 0;
            result = VistrelFailed;
        }
    }
    return result;
}

VistrelResult vistrelSaveToMemoryChannel(ZYNCameraContext* ctx, uint32_t channel) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    std::uint32_t count = 0;
    if (!channelCount(camera, count)) return VistrelFailed;
    // The count itself is accepted as a channel: with a count of 2, channels 0, 1 and 2 pass and 3
    // is refused. As the count never exceeds 15, an accepted channel fits the four top bits it is
    // shifted into.
    if (channel > count) return VistrelInvalidArgument;
    // The target channel must be selected before the save is started. If the selection fails, the
    // function returns here, so no save goes to a previously selected channel.
    if (!camera->reg().WriteQuadlet(kMemSaveCh, channel << 28, false)) return VistrelFailed;
    return camera->reg().WriteQuadlet(kMemorySave, kTopBit, false) ? VistrelOk : VistrelFailed;
}

VistrelResult vistrelRestoreFromMemoryChannel(ZYNCameraContext* ctx, uint32_t channel) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    std::uint32_t count = 0;
    if (!channelCount(camera, count)) return VistrelFailed;
    if (channel > count) return VistrelInvalidArgument;
    // Restoring is done by writing the channel number to the current-channel register, the same
    // one vistrelGetMemoryChannel reads back. Channel 2 is written as 0x20000000.
    return camera->reg().WriteQuadlet(kCurMemCh, channel << 28, false) ? VistrelOk : VistrelFailed;
}

const char* vistrelGetFirmwareVersionText(ZYNCameraContext* ctx) {
    // Each thread has its own buffer, so the returned text stays valid until the same thread asks
    // again. Callers that keep it longer must copy it.
    static thread_local char text[64];
    ZYNCamera* camera = guarded(ctx);
    std::uint32_t v = 0;
    if (camera == nullptr || !camera->reg().ReadQuadlet(kFirmwareVersion, &v)) return kUnknownText;
    std::snprintf(text, sizeof text, "%ld.%ld.%ld.%ld", long(v >> 24), long((v >> 16) & 0xFF),
                  long((v >> 12) & 0xF), long(v & 0xFFF));
    return text;
}

const char* vistrelGetFirmwareBuildTimeText(ZYNCameraContext* ctx) {
    static thread_local char text[64];
    ZYNCamera* camera = guarded(ctx);
    std::uint32_t v = 0;
    if (camera == nullptr || !camera->reg().ReadQuadlet(kFirmwareBuildDate, &v)) return kUnknownText;
    // The register value is taken as seconds since the start of 1970 and formatted in UTC, so the
    // text does not depend on the host's time zone. A value of 0 gives midnight on 1 January 1970.
    const std::time_t t = static_cast<std::time_t>(v);
    std::tm utc{};
    if (gmtime_r(&t, &utc) == nullptr || std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &utc) == 0)
        return kUnknownText;
    return text;
}

const char* vistrelGetDriverName(ZYNCameraContext* ctx) {
    ZYNCamera* camera = guarded(ctx);
    // Without a usable camera the answer is null, not the "Unknown" text of the firmware calls, so
    // callers must test it before printing.
    return camera ? camera->driverInfo().getDriverName().c_str() : nullptr;
}

const char* vistrelGetDriverVersion(ZYNCameraContext* ctx) {
    ZYNCamera* camera = guarded(ctx);
    return camera ? camera->driverInfo().getDriverVersion().c_str() : nullptr;
}

uint32_t vistrelGetBusLoadError(char* text, uint32_t size) {
    const std::string message = os::driverLoadError();
    if (text && size > 0) {
        // One byte is kept for the terminator; the size test above keeps the subtraction from
        // wrapping at 0. A 20-character message in an 8-byte buffer is cut to 7 characters.
        const std::size_t n = std::min<std::size_t>(message.size(), size - 1);
        std::memcpy(text, message.data(), n);
        text[n] = '\0';
    }
    // This is the full message length without the terminator, even when the text was cut. A first
    // call with a null buffer therefore tells the host to allocate this many bytes plus one.
    return static_cast<uint32_t>(message.size());
}

bool vistrelSaveToRegistry(ZYNCameraContext*) {
    return false;
}
bool vistrelRestoreFromRegistry(ZYNCameraContext*) {
    return false;
}

VistrelResult vistrelFireSoftwareTrigger(ZYNCameraContext* ctx, bool broadcast) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    if (broadcastRefused(camera, broadcast)) return VistrelNotSupported;
    return camera->features().fireSoftwareTrigger(broadcast);
}

VistrelResult vistrelQueryCameraPower(ZYNCameraContext* ctx, bool* available) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    if (available == nullptr) return VistrelInvalidArgument;
    return camera->features().queryCameraPower(available);
}

VistrelResult vistrelGetCameraPower(ZYNCameraContext* ctx, bool* on) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    if (on == nullptr) return VistrelInvalidArgument;
    return camera->features().getCameraPower(on);
}

VistrelResult vistrelSetCameraPower(ZYNCameraContext* ctx, bool on, bool broadcast) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    if (broadcastRefused(camera, broadcast)) return VistrelNotSupported;
    return camera->features().setCameraPower(on, broadcast);
}

VistrelResult vistrelReadPhyRegister(ZYNCameraContext* ctx, uint32_t node, uint32_t page, uint32_t port,
                                     uint32_t registerNumber, uint32_t* value) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    return camera->ReadPhyRegister(node, page, port, registerNumber, value) ? VistrelOk : VistrelFailed;
}

VistrelResult vistrelGetC1EStatus(ZYNCameraContext* ctx, ProcessorRegisterRequest* io) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    return camera->GetC1EStatus(io) ? VistrelOk : VistrelFailed;
}

VistrelResult vistrelGetTopologyMap(ZYNCameraContext* ctx, uint32_t* buffer, uint32_t* quadlets) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // USB cameras are refused before the arguments are looked at. For the others, either pointer
    // may be null, but not both.
    if (camera->deviceKind() == VistrelDeviceKindUsb) return VistrelNotSupported;
    if (buffer == nullptr && quadlets == nullptr) return VistrelInvalidArgument;
    return camera->GetTopologyMap(buffer, quadlets) ? VistrelOk : VistrelFailed;
}

VistrelResult vistrelGetNodeDetails(ZYNCameraContext* ctx, uint16_t node, uint32_t* vendorTextSize,
                                    char* vendorText, uint32_t* modelTextSize, char* modelText,
                                    double* chipIdLow, double** voltages, uint32_t* voltageCount) {
    // Not guarded, but it needs a camera to reach the bus through.
    ZYNCamera* camera = ctx ? ctx->shared.camera : nullptr;
    // The camera pointer is taken directly, so this also works when the usual guard would refuse
    // the context. A missing camera is therefore reported as VistrelFailed, not
    // VistrelNotInitialized.
    if (camera == nullptr) return VistrelFailed;
    return camera->GetNodeDetails(node, vendorTextSize, vendorText, modelTextSize, modelText, chipIdLow,
                                  voltages, voltageCount)
               ? VistrelOk
               : VistrelFailed;
}
