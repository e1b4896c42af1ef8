#include "core/zyncameracontext.h"

#include <algorithm>

#include "core/model/zyncamerainfo.h"
#include "core/zynbusmaster.h"
#include "core/zyncamera.h"
#include "core/zyncontextstream.h"

// The reference object keeps the shared bus master in use for the context's lifetime; busMaster is
// a plain pointer borrowed from it.
ZYNCameraContext::ZYNCameraContext(std::uint32_t kind)
    : contextKind(kind), busMasterRef_(std::make_unique<ZYNSingletonRef<ZYNBusMaster>>()) {
    busMaster = busMasterRef_->get();
    rebuildWhiteBalanceTables();
}

ZYNCameraContext::~ZYNCameraContext() = default;

// Only arms a frame count; no gain or table changes here.
void ZYNCameraContext::AutoSoftwareWhiteBalance() {
    autoBalanceFrames = kAutoBalanceFrames;
}

ZYNCamera* ZYNCameraContext::usableCamera() const {
    if (!initialized || shared.camera == nullptr || !shared.camera->isInitialized()) return nullptr;
    return shared.camera;
}

// Kinds not listed accept any camera. A camera of type 4 is refused by a Vistrel context even when
// it is IIDC, but a spherical one takes it.
bool ZYNCameraContext::cameraSuitsContext(std::uint32_t kind, std::int32_t type, bool iidc) {
    auto among = [type](std::initializer_list<std::int32_t> types) {
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    switch (kind) {
        case VistrelContextKindStereo:
            return among({0, 5, 11, 15, 16});
        case VistrelContextKindVistrel:
            return among({15, 16}) || (type != 4 && iidc);
        case VistrelContextKindSpherical:
            return among({4, 10, 18});
        default:
            return true;
    }
}

// Refreshes only when the bus master has no cameras at all; an unknown serial among known cameras
// fails at once. The refresh result is ignored because another camera's failure does not rule this
// one out.
VistrelResult ZYNCameraContext::initializeFromSerialNumber(std::uint32_t serial) {
    if (started) return VistrelAlreadyStarted;
    ZYNCamera* camera = busMaster->GetCameraBySerial(serial);
    if (camera == nullptr && busMaster->GetCameraCount() == 0) {
        // A context created before any enumeration has an empty bus master: look once.
        busMaster->Refresh();
        camera = busMaster->GetCameraBySerial(serial);
    }
    return bind(camera);
}

// An index is a position in the list that Refresh rebuilds, so the list is renewed first and the
// same index may mean another camera later. An offset of 0xFFFFFFFF counts as none; index 1 with
// offset 2 picks position 3.
VistrelResult ZYNCameraContext::initializeFromIndex(std::uint32_t index) {
    if (started) return VistrelAlreadyStarted;
    busMaster->Refresh();
    const std::uint32_t offset = cameraIndexOffset == 0xFFFFFFFF ? 0 : cameraIndexOffset;
    return bind(busMaster->GetCameraByIndex(index, offset));
}

VistrelResult ZYNCameraContext::bind(ZYNCamera* camera) {
    buffersWanted = 1;
    bufferCount = kBufferCount;
    // A failed re-initialisation leaves no camera bound, so guarded operations answer 20.
    shared.camera = nullptr;
    initialized = 0;
    if (camera == nullptr) return VistrelFailed;
    const ZYNCameraInfo& info = camera->info();
    if (!cameraSuitsContext(contextKind, info.getCameraType(), info.isIidcCamera()))
        return VistrelWrongCamera;
    // Both must be set before detectTileOrder, which goes through usableCamera and would otherwise
    // return without reading the camera.
    shared.camera = camera;
    initialized = 1;
    // The stream learns the SDK's transfer wishes once, when the camera is bound.
    if (!streaming) streaming = std::make_unique<ZYNContextStream>(*this);
    ZYNCameraStream& stream = streaming->streamFor(*camera);
    stream.setChannelSuppression(channelProgrammingSuppressed != 0);
    stream.setPacketLimit(segmentedTransferWanted != 0, largestSegment);

    detectTileOrder();
    shared.colorProcessingMethod = kDefaultColorProcessing;

    bool hardwareBalance = false;
    if (camera->features().queryProperty(CameraPropertyWhiteBalance, &hardwareBalance, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != VistrelOk)
        hardwareBalance = false;
    shared.softwareWhiteBalanceUnavailable = 0;
    // Software balance is offered only for a colour camera without a white balance of its own; a
    // failed query counts as having none.
    if (hardwareBalance || !info.isColorCamera())
        shared.softwareWhiteBalanceUnavailable = 1;
    else
        rebuildWhiteBalanceTables();

    if (!speedsChosen) {
        // The camera's speeds cannot be read through a USB device.
        if (camera->deviceKind() == VistrelDeviceKindUsb) return VistrelFailed;
        camera->GetSpeeds(&asyncSpeed, &isochSpeed);
    }
    // These test whether a code exists, not its value, so speed 1 with code 0 passes while 3 is
    // refused. Below, a speed chosen above the camera's maximum, such as 8 where it is 4, fails
    // the bind.
    if (!speedCodeOfValue(asyncSpeed) || !speedCodeOfValue(isochSpeed)) return VistrelFailed;
    if (!camera->SetAsyncSpeed(asyncSpeed) || !camera->SetIsochSpeed(isochSpeed)) return VistrelFailed;
    return VistrelOk;
}

// Asks the tile register first and the ROM's copy only if that answer is not a known pattern. A
// failed read counts as 0, which ends in the default order 3.
VistrelResult ZYNCameraContext::detectTileOrder() {
    ZYNCamera* camera = usableCamera();
    if (camera == nullptr) return VistrelNotInitialized;
    std::uint32_t v = 0;
    if (!camera->reg().ReadQuadlet(ZYNCameraInfo::kBayerTileMapping, &v)) v = 0;
    if (ZYNCameraInfo::classifyTile(v) == ZYNCameraInfo::TileKind::Unknown &&
        !camera->reg().ReadQuadlet(ZYNCameraInfo::kRomBayerOffset, &v))
        v = 0;
    switch (v) {
        case 0x52474742:
            shared.tileOrder = 0;
            break;  // "RGGB"
        case 0x47524247:
            shared.tileOrder = 1;
            break;  // "GRBG"
        case 0x47425247:
            shared.tileOrder = 2;
            break;  // "GBRG"
        default:
            shared.tileOrder = 3;
            break;  // "BGGR" and anything else
    }
    return VistrelOk;
}

// The gain is a percentage, so 100 leaves values as they are. At 150, input 100 gives 150 and
// input 200 is held at 255; without the limit, 300 would wrap to 44.
std::array<std::uint8_t, 256> ZYNCameraContext::gainTable(std::uint8_t gain) {
    std::array<std::uint8_t, 256> t{};
    for (std::uint32_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<std::uint8_t>(std::min(255u, i * gain / 100));
    return t;
}

void ZYNCameraContext::rebuildWhiteBalanceTables() {
    std::lock_guard hold(whiteBalanceLock);
    rebuildTablesLocked();
}

void ZYNCameraContext::rebuildTablesLocked() {
    shared.redTable = gainTable(redGain);
    shared.blueTable = gainTable(blueGain);
}

ZYNCameraContext::SoftwareGains ZYNCameraContext::softwareGains() const {
    std::lock_guard hold(whiteBalanceLock);
    return {redGain, blueGain};
}

ZYNCameraContext::SoftwareGains ZYNCameraContext::balanceTables(std::array<std::uint8_t, 256>& red,
                                                                std::array<std::uint8_t, 256>& blue) const {
    std::lock_guard hold(whiteBalanceLock);
    red = shared.redTable;
    blue = shared.blueTable;
    return {redGain, blueGain};
}

bool ZYNCameraContext::stepSoftwareGains(SoftwareGains from, SoftwareGains to) {
    std::lock_guard hold(whiteBalanceLock);
    if (SoftwareGains{redGain, blueGain} != from) return false;
    redGain = to.red;
    blueGain = to.blue;
    rebuildTablesLocked();
    return true;
}

// Any pointer may be null. Only the presence answer depends on the camera, through the flag that
// bind sets; the others are fixed.
void ZYNCameraContext::querySoftwareWhiteBalance(bool* present, bool* onePush, bool* readOut, bool* onOff,
                                                 bool* autoMode, bool* manual, std::uint32_t* min,
                                                 std::uint32_t* max, std::uint32_t* defaultValue) const {
    if (present) *present = shared.softwareWhiteBalanceUnavailable == 0;
    if (onePush) *onePush = false;
    if (readOut) *readOut = false;
    if (onOff) *onOff = true;
    if (autoMode) *autoMode = true;
    if (manual) *manual = true;
    if (min) *min = 0;
    if (max) *max = kMaxGain;
    if (defaultValue) *defaultValue = kMaxGain;
}

void ZYNCameraContext::getSoftwareWhiteBalance(bool* onePush, bool* onOff, bool* autoMode, std::uint32_t* red,
                                               std::uint32_t* blue) const {
    if (onePush) *onePush = false;
    if (onOff) *onOff = true;
    if (autoMode) *autoMode = false;
    const SoftwareGains gains = softwareGains();
    if (red) *red = gains.red;
    if (blue) *blue = gains.blue;
}

VistrelResult ZYNCameraContext::setSoftwareWhiteBalance(bool autoMode, std::uint32_t red,
                                                        std::uint32_t blue) {
    if (shared.softwareWhiteBalanceUnavailable) return VistrelOk;
    // Truncating 300 to 8 bits would give 44: a gain out of range is refused instead.
    if (red > kMaxGain || blue > kMaxGain) return VistrelInvalidArgument;
    {
        std::lock_guard hold(whiteBalanceLock);
        redGain = static_cast<std::uint8_t>(red);
        blueGain = static_cast<std::uint8_t>(blue);
        rebuildTablesLocked();
    }
    if (autoMode) AutoSoftwareWhiteBalance();
    return VistrelOk;
}

// Codes 0 to 5 are powers of two, so code 3 gives 8. Codes 7 and 8 stand for the given maximum; 6
// and anything above 8 have no speed.
std::optional<std::uint32_t> ZYNCameraContext::speedValueOfCode(std::uint32_t code, std::uint32_t maximum) {
    if (code <= 5) return 1u << code;
    if (code == 7 || code == 8) return maximum;
    return std::nullopt;
}

// Reverses only codes 0 to 5: 32 gives 5, while 0, 3 or 64 give nothing.
std::optional<std::uint32_t> ZYNCameraContext::speedCodeOfValue(std::uint32_t value) {
    for (std::uint32_t code = 0; code <= 5; ++code)
        if (value == 1u << code) return code;
    return std::nullopt;
}

ZYNCameraReg* contextRegisters(ZYNCameraContext* ctx) {
    ZYNCamera* camera = ctx ? ctx->usableCamera() : nullptr;
    return camera ? &camera->reg() : nullptr;
}

// Also 0 when there is no usable camera, so 0 alone does not prove that one is bound.
std::uint32_t contextDeviceKind(ZYNCameraContext* ctx) {
    ZYNCamera* camera = ctx ? ctx->usableCamera() : nullptr;
    return camera ? camera->deviceKind() : 0;
}

// Needs no bound camera, only a context with its bus master.
ZYNMessageQueue* contextMessageQueue(ZYNCameraContext* ctx) {
    return ctx && ctx->busMaster ? ctx->busMaster->messageQueue() : nullptr;
}
