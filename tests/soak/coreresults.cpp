// The recorder and the wrappers through which the soak programs reach the core's operations.
#include "coreresults.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include <zyn/vistrel.h>

namespace soak {

namespace {
// Counts and checks the result code of each wrapped core call. A call made by a soak program or a
// settings page lands in one of the __wrap_ functions at the foot of the file, which runs the real
// operation, passes its code to record() and hands the same code back to the caller. record() adds
// to atomic counters and, for a code that documented() does not know, keeps a line of text under a
// mutex. The state is global to the process, so the totals grow over the whole run, while
// takeUndocumented() empties the text list at each call.
constexpr std::size_t kCodes = 64;
// Indexed by result code, so entry 20 counts the calls that returned 20. The last entry, 63, is
// shared by code 63 and everything above it. The empty braces start each counter at zero.
std::array<std::atomic<std::uint64_t>, kCodes> gByCode{};
std::atomic<std::uint64_t> gCalls{0};
// Guards gUndocumented alone; the counters are atomic and are touched without it.
std::mutex gMutex;
// Lines wait here until the next take; with no taker the list grows by one string for each
// undocumented result.
std::vector<std::string> gUndocumented;
}  // namespace

// Matches the code against the core's named constants, so the numbers themselves come from the
// core's header. A code added to the core has to be added here too, or record() will report each
// call that returns it.
bool CoreResults::documented(std::uint32_t code) {
    switch (code) {
        // Success is in the list as well: record() asks about each code it gets, and without this
        // label the good calls would fill the undocumented list.
        case VistrelOk:
        case VistrelAlreadyStarted:
        case VistrelBusTransferFailed:
        case VistrelFailed:
        case VistrelInvalidArgument:
        case VistrelTransferFailed:
        case VistrelDeviceRefused:
        case VistrelIsoStopFailed:
        case VistrelOutOfMemory:
        case VistrelNotSupported:
        case VistrelNotInitialized:
        case VistrelNotStarted:
        case VistrelNoResources:
        case VistrelWrongCamera:
        case VistrelUnknownMode:
        case VistrelCustomImageRejected:
        case VistrelTransferUnsupported:
        case VistrelTransferTimeout:
        case VistrelBufferTooSmall:
            return true;
        default:
            return false;
    }
}

// Runs on the thread that made the core call, after the operation has returned. The counters come
// first and need no lock, so threads wait for each other only when a code is undocumented.
// operation must point to a real string, because std::string cannot be built from null; the
// wrappers pass a literal.
void CoreResults::record(const char* operation, std::uint32_t code) {
    // Relaxed order is enough for a plain count: no other data is published through it, and no
    // increment is lost.
    gCalls.fetch_add(1, std::memory_order_relaxed);
    // Clamps the index so that an odd code cannot write outside the table: 31 goes to entry 31,
    // 200 to entry 63, and a negative result, turned into a large unsigned number by the wrapper's
    // cast, to entry 63 too.
    gByCode[code < kCodes ? code : kCodes - 1].fetch_add(1, std::memory_order_relaxed);
    if (documented(code)) return;
    std::lock_guard<std::mutex> lock(gMutex);
    // If 99 were undocumented, a vistrelStop that gave it would leave the line "vistrelStop
    // returned 99". Repeats are kept, one line per call, so a recurring code is reported as often
    // as it came.
    gUndocumented.push_back(std::string(operation) + " returned " + std::to_string(code));
}

std::uint64_t CoreResults::calls() {
    // Covers the calls of all threads since the process started; nothing sets it back, so two
    // tests in one program would share the total.
    return gCalls.load();
}

// Derives the failures instead of counting them: with 1000 calls and 940 in entry 0 the answer is
// 60. The two loads are separate and record() raises the total before the entry, so read this
// while no wrapped call is running if the figure must be exact.
std::uint64_t CoreResults::failures() {
    return gCalls.load() - gByCode[0].load();
}

std::vector<std::string> CoreResults::takeUndocumented() {
    // Held until the list has been moved out, so a line from another thread lands either in this
    // batch or in the next, not in both.
    std::lock_guard<std::mutex> lock(gMutex);
    return std::exchange(gUndocumented, {});
}

// Copies the table into a plain vector, 64 entries long even when nothing was recorded, so the
// index of an entry is its code.
std::vector<std::uint64_t> CoreResults::byCode() {
    std::vector<std::uint64_t> out;
    for (const auto& n : gByCode) out.push_back(n.load());
    return out;
}

}  // namespace soak

// The linker sends every call of name to __wrap_name and names the core's own __real_name.
#define ZYN_SOAK_WRAP(name, params, args)                                     \
    extern "C" VistrelResult __real_##name params;                            \
    extern "C" VistrelResult __wrap_##name params {                           \
        const VistrelResult result = __real_##name args;                      \
        soak::CoreResults::record(#name, static_cast<std::uint32_t>(result)); \
        return result;                                                        \
    }

// Each use of the macro needs a matching --wrap option: without it __real_name stays undefined and
// the link fails. The parameters must be kept equal to the core's header by hand, because the
// wrapper has a name of its own and C linkage carries no types, so neither compiler nor linker
// compares them. args repeats the parameter names in the same order. The linker redirects
// undefined references only, so a call inside the object file that defines the operation goes
// straight to it and is not counted.
ZYN_SOAK_WRAP(vistrelBroadcastAllProperties, (ZYNCameraContext* ctx), (ctx))
ZYN_SOAK_WRAP(vistrelCheckVideoModeBandwidth,
              (ZYNCameraContext* ctx, uint32_t videoMode, uint32_t frameRate, bool* fits),
              (ctx, videoMode, frameRate, fits))
ZYN_SOAK_WRAP(vistrelEnableLookUpTable, (ZYNCameraContext* ctx, bool on), (ctx, on))
ZYN_SOAK_WRAP(vistrelEnableSensorFilters, (ZYNCameraContext* ctx), (ctx))
ZYN_SOAK_WRAP(vistrelEnumerateCameras, (CameraInfo* cameras, uint32_t* count), (cameras, count))
ZYN_SOAK_WRAP(vistrelFireSoftwareTrigger, (ZYNCameraContext* ctx, bool broadcast), (ctx, broadcast))
ZYN_SOAK_WRAP(vistrelGetBusSpeeds, (ZYNCameraContext* ctx, uint32_t* asyncSpeed, uint32_t* isochSpeed),
              (ctx, asyncSpeed, isochSpeed))
ZYN_SOAK_WRAP(vistrelGetC1EStatus, (ZYNCameraContext* ctx, ProcessorRegisterRequest* io), (ctx, io))
ZYN_SOAK_WRAP(vistrelGetCameraInfo, (ZYNCameraContext* ctx, CameraInfo* out), (ctx, out))
ZYN_SOAK_WRAP(vistrelGetCameraPower, (ZYNCameraContext* ctx, bool* on), (ctx, on))
ZYN_SOAK_WRAP(vistrelGetColorProcessingMethod, (ZYNCameraContext* ctx, uint32_t* method), (ctx, method))
ZYN_SOAK_WRAP(vistrelGetCustomImageInfo, (ZYNCameraContext* ctx, uint32_t mode, CustomImageInfo* out),
              (ctx, mode, out))
ZYN_SOAK_WRAP(vistrelGetCustomImageSettings,
              (ZYNCameraContext* ctx, uint32_t* mode, CustomImageSettings* out), (ctx, mode, out))
ZYN_SOAK_WRAP(vistrelGetLookUpTableChannel, (ZYNCameraContext* ctx, uint32_t channel, uint32_t* entries),
              (ctx, channel, entries))
ZYN_SOAK_WRAP(vistrelGetMemoryChannel, (ZYNCameraContext* ctx, uint32_t* current, uint32_t* count),
              (ctx, current, count))
ZYN_SOAK_WRAP(vistrelGetNodeDetails,
              (ZYNCameraContext* ctx, uint16_t node, uint32_t* vendorTextSize, char* vendorText,
               uint32_t* modelTextSize, char* modelText, double* chipIdLow, double** voltages,
               uint32_t* voltageCount),
              (ctx, node, vendorTextSize, vendorText, modelTextSize, modelText, chipIdLow, voltages,
               voltageCount))
ZYN_SOAK_WRAP(vistrelGetProperty,
              (ZYNCameraContext* ctx, uint32_t property, bool* onePush, bool* onOff, bool* autoMode,
               uint32_t* valueA, uint32_t* valueB),
              (ctx, property, onePush, onOff, autoMode, valueA, valueB))
ZYN_SOAK_WRAP(vistrelGetPropertyAbs, (ZYNCameraContext* ctx, uint32_t property, float* value),
              (ctx, property, value))
ZYN_SOAK_WRAP(vistrelGetTopologyMap, (ZYNCameraContext* ctx, uint32_t* buffer, uint32_t* quadlets),
              (ctx, buffer, quadlets))
ZYN_SOAK_WRAP(vistrelGetTrigger,
              (ZYNCameraContext* ctx, bool* onOff, uint32_t* polarity, uint32_t* source, uint32_t* rawValue,
               uint32_t* mode, uint32_t* parameter),
              (ctx, onOff, polarity, source, rawValue, mode, parameter))
ZYN_SOAK_WRAP(vistrelGetVideoModeAndFrameRate,
              (ZYNCameraContext* ctx, uint32_t* videoMode, uint32_t* frameRate), (ctx, videoMode, frameRate))
ZYN_SOAK_WRAP(vistrelInitializeFromSerialNumber, (ZYNCameraContext* ctx, uint32_t serialNumber),
              (ctx, serialNumber))
ZYN_SOAK_WRAP(vistrelIsVideoModeSupported,
              (ZYNCameraContext* ctx, uint32_t videoMode, uint32_t frameRate, bool* supported,
               bool checkBandwidth),
              (ctx, videoMode, frameRate, supported, checkBandwidth))
ZYN_SOAK_WRAP(vistrelQueryCameraPower, (ZYNCameraContext* ctx, bool* available), (ctx, available))
ZYN_SOAK_WRAP(vistrelQueryCustomImage,
              (ZYNCameraContext* ctx, uint32_t mode, const CustomImageSettings* settings,
               uint32_t packetInfo[3]),
              (ctx, mode, settings, packetInfo))
ZYN_SOAK_WRAP(vistrelQueryLookUpTable,
              (ZYNCameraContext* ctx, bool* present, uint32_t* channels, bool* on, uint32_t* bitDepth,
               uint32_t* entries),
              (ctx, present, channels, on, bitDepth, entries))
ZYN_SOAK_WRAP(vistrelQueryProperty,
              (ZYNCameraContext* ctx, uint32_t property, bool* present, bool* onePush, bool* readOut,
               bool* onOff, bool* autoMode, bool* manual, uint32_t* min, uint32_t* max,
               uint32_t* defaultValue),
              (ctx, property, present, onePush, readOut, onOff, autoMode, manual, min, max, defaultValue))
ZYN_SOAK_WRAP(vistrelQueryPropertyAbs,
              (ZYNCameraContext* ctx, uint32_t property, bool* hasAbs, float* min, float* max,
               const char** unitName, const char** unitAbbreviation),
              (ctx, property, hasAbs, min, max, unitName, unitAbbreviation))
ZYN_SOAK_WRAP(vistrelQueryTrigger,
              (ZYNCameraContext* ctx, bool* present, bool* readOut, bool* onOff, bool* polarity,
               bool* valueRead, uint32_t* sourceMask, bool* softwareTrigger, uint32_t* modeMask),
              (ctx, present, readOut, onOff, polarity, valueRead, sourceMask, softwareTrigger, modeMask))
ZYN_SOAK_WRAP(vistrelReadPhyRegister,
              (ZYNCameraContext* ctx, uint32_t node, uint32_t page, uint32_t port, uint32_t registerNumber,
               uint32_t* value),
              (ctx, node, page, port, registerNumber, value))
ZYN_SOAK_WRAP(vistrelReadRegister, (ZYNCameraContext* ctx, uint32_t offset, uint32_t* value),
              (ctx, offset, value))
ZYN_SOAK_WRAP(vistrelReadRegisterBlock,
              (ZYNCameraContext* ctx, uint32_t addressLow, uint16_t addressHigh, uint32_t* buffer,
               uint32_t quadlets),
              (ctx, addressLow, addressHigh, buffer, quadlets))
ZYN_SOAK_WRAP(vistrelRegisterBusCallback, (ZYNCameraContext* ctx, VistrelBusCallback callback, void* user),
              (ctx, callback, user))
ZYN_SOAK_WRAP(vistrelRestart, (ZYNCameraContext* ctx), (ctx))
ZYN_SOAK_WRAP(vistrelRestoreFromMemoryChannel, (ZYNCameraContext* ctx, uint32_t channel), (ctx, channel))
ZYN_SOAK_WRAP(vistrelSaveToMemoryChannel, (ZYNCameraContext* ctx, uint32_t channel), (ctx, channel))
ZYN_SOAK_WRAP(vistrelSetCameraPower, (ZYNCameraContext* ctx, bool on, bool broadcast), (ctx, on, broadcast))
ZYN_SOAK_WRAP(vistrelSetColorProcessingMethod, (ZYNCameraContext* ctx, uint32_t method), (ctx, method))
ZYN_SOAK_WRAP(vistrelSetCustomImageSettings,
              (ZYNCameraContext* ctx, uint32_t mode, const CustomImageSettings* settings),
              (ctx, mode, settings))
ZYN_SOAK_WRAP(vistrelSetLookUpTableChannel,
              (ZYNCameraContext* ctx, uint32_t channel, const uint32_t* entries), (ctx, channel, entries))
ZYN_SOAK_WRAP(vistrelSetProperty,
              (ZYNCameraContext* ctx, uint32_t property, bool onePush, bool onOff, bool autoMode,
               uint32_t valueA, uint32_t valueB, bool broadcast),
              (ctx, property, onePush, onOff, autoMode, valueA, valueB, broadcast))
ZYN_SOAK_WRAP(vistrelSetPropertyAbs, (ZYNCameraContext* ctx, uint32_t property, float value, bool broadcast),
              (ctx, property, value, broadcast))
ZYN_SOAK_WRAP(vistrelSetSensorFilters, (ZYNCameraContext* ctx, bool on), (ctx, on))
ZYN_SOAK_WRAP(vistrelSetTrigger,
              (ZYNCameraContext* ctx, bool onOff, uint32_t polarity, uint32_t source, uint32_t mode,
               uint32_t parameter, bool broadcast),
              (ctx, onOff, polarity, source, mode, parameter, broadcast))
ZYN_SOAK_WRAP(vistrelSetVideoModeAndFrameRate,
              (ZYNCameraContext* ctx, uint32_t videoMode, uint32_t frameRate), (ctx, videoMode, frameRate))
ZYN_SOAK_WRAP(vistrelStartCustomImage,
              (ZYNCameraContext* ctx, uint32_t mode, uint32_t left, uint32_t top, uint32_t width,
               uint32_t height, uint32_t bytesPerPacket, uint32_t pixelFormat),
              (ctx, mode, left, top, width, height, bytesPerPacket, pixelFormat))
ZYN_SOAK_WRAP(vistrelStartCustomImageLockLatest,
              (ZYNCameraContext* ctx, uint32_t mode, const CustomImageSettings* settings),
              (ctx, mode, settings))
ZYN_SOAK_WRAP(vistrelStartLockLatest, (ZYNCameraContext* ctx), (ctx))
ZYN_SOAK_WRAP(vistrelStartWithMode,
              (ZYNCameraContext* ctx, uint32_t videoMode, uint32_t frameRate, bool lockNext),
              (ctx, videoMode, frameRate, lockNext))
ZYN_SOAK_WRAP(vistrelStop, (ZYNCameraContext* ctx), (ctx))
ZYN_SOAK_WRAP(vistrelUnregisterBusCallback, (ZYNCameraContext* ctx, VistrelBusCallback callback),
              (ctx, callback))
ZYN_SOAK_WRAP(vistrelWriteRegister, (ZYNCameraContext* ctx, uint32_t offset, uint32_t value, bool broadcast),
              (ctx, offset, value, broadcast))
ZYN_SOAK_WRAP(vistrelWriteRegisterBlock,
              (ZYNCameraContext* ctx, uint32_t addressLow, uint16_t addressHigh, const uint32_t* buffer,
               uint32_t quadlets),
              (ctx, addressLow, addressHigh, buffer, quadlets))
