// The camera context behind the host's handle: the fields of the context's own part and of its shared
// part that the core operations rely on, the guard, the initialisation that binds a camera, the
// camera-kind check, the tile order, and the software white balance kept in the context. The camera
// object belongs to the bus master; the context only points at it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <zyn/vistrel.h>

#include "core/zynsingleton.h"

class ZYNBusMaster;
class ZYNCamera;
class ZYNCameraReg;
class ZYNCameraStream;
class ZYNContextStream;
class ZYNMessageQueue;

// The part every context kind shares.
struct ZYNCameraContextShared {
    ZYNCamera* camera = nullptr;  // borrowed from the bus master
    std::uint32_t tileOrder = 3;  // 0 RGGB, 1 GRBG, 2 GBRG, 3 BGGR or unknown
    std::array<std::uint8_t, 256> redTable{};
    std::array<std::uint8_t, 256> blueTable{};
    std::uint32_t colorProcessingMethod = 0;
    std::mutex bufferLock;  // held while the image buffers are replaced
    std::uint8_t softwareWhiteBalanceUnavailable = 0;
};

struct ZYNCameraContext {
    static constexpr std::uint8_t kMaxGain = 200;
    static constexpr std::uint32_t kBufferCount = 10;
    static constexpr std::uint32_t kDefaultColorProcessing = 2;

    // Takes one user of the process's bus master for the context's life.
    explicit ZYNCameraContext(std::uint32_t kind = VistrelContextKindVistrel);
    virtual ~ZYNCameraContext();
    ZYNCameraContext(const ZYNCameraContext&) = delete;
    ZYNCameraContext& operator=(const ZYNCameraContext&) = delete;

    // Asks for the red and blue software gains to be estimated from the next frames the host grabs
    // (at most kAutoBalanceFrames, fewer once the estimate settles); without images they stay.
    virtual void AutoSoftwareWhiteBalance();
    static constexpr std::uint32_t kAutoBalanceFrames = 8;

    // --- the context's own part ---
    std::uint32_t contextKind;
    ZYNBusMaster* busMaster = nullptr;
    std::uint32_t lastStartWasLockNext = 0;
    std::uint8_t redGain = 100;
    std::uint8_t blueGain = 100;
    std::atomic<std::uint32_t> autoBalanceFrames{0};  // frames the automatic balance still looks at
    std::uint32_t imageBufferSize = 0;
    std::vector<std::uint8_t*> imageBuffers;
    std::vector<std::uint8_t*> retiredBuffers;
    // The context's own allocations, whether or not the table still points at them: only these are
    // ever freed by the context (a host that provides buffers keeps them).
    std::vector<std::uint8_t*> ownedImageBuffers;
    std::uint32_t bufferCount = 0;
    std::uint8_t buffersWanted = 0;
    std::uint8_t initialized = 0;
    // Read by a thread that grabs while another stops and starts the camera (a settings page).
    std::atomic<std::uint8_t> started{0};
    std::uint8_t channelProgrammingSuppressed = 0;
    std::uint32_t cameraIndexOffset = 0;  // all ones counts as 0
    CustomImageSettings rememberedCustomImage{};
    std::uint32_t rememberedCustomMode = VISTREL_CUSTOM_MODE_NONE;
    std::uint32_t asyncSpeed = VistrelSpeedS400;
    std::uint32_t isochSpeed = VistrelSpeedS400;
    std::uint8_t speedsChosen = 0;
    std::uint8_t segmentedTransferActive = 0;
    std::uint8_t segmentedTransferWanted = 0;
    std::uint32_t segmentCount = 0;
    std::uint32_t largestSegment = 0;

    ZYNCameraContextShared shared;

    // --- what the layers above the core read (the SDK's grab and conversion, the tools, the pages) ---
    ZYNCamera* boundCamera() const { return shared.camera; }
    bool isInitialized() const { return initialized != 0; }
    bool isStarted() const { return started != 0; }
    std::uint32_t tileOrderCode() const { return shared.tileOrder; }
    // The context's stream once it has one (else null).
    ZYNCameraStream* currentStream() const;
    // Takes back a frame of a ring the context replaced while the host held it; false when `data`
    // was none of those.
    bool releaseRetiredFrame(const std::uint8_t* data);
    // True when ring buffer `index` holds `data`.
    bool isRingBuffer(std::uint32_t index, const std::uint8_t* data) const {
        return index < imageBuffers.size() && imageBuffers[index] == data;
    }
    // The automatic software white balance that the grab steps: whether it still looks at frames,
    // whether the mode has colour to balance, and its end. The gains and their tables are read and
    // stepped under whiteBalanceLock (balanceTables, stepSoftwareGains below).
    bool autoBalanceWanted() const { return autoBalanceFrames.load() != 0; }
    bool softwareWhiteBalanceAvailable() const { return shared.softwareWhiteBalanceUnavailable == 0; }
    void endAutoBalance() { autoBalanceFrames = 0; }

    // --- operations the context answers itself ---
    // The camera when the context may use it: initialised, and bound to a camera that is there.
    ZYNCamera* usableCamera() const;
    VistrelResult initializeFromSerialNumber(std::uint32_t serial);
    // By index plus the index offset (the SDK's initialisation).
    VistrelResult initializeFromIndex(std::uint32_t index);
    static bool cameraSuitsContext(std::uint32_t contextKind, std::int32_t cameraType, bool iidc);
    VistrelResult detectTileOrder();
    void rebuildWhiteBalanceTables();
    // The software gains are set on the user-interface thread (the White Balance page) and moved by the
    // automatic balance on the host's capture thread: whiteBalanceLock guards redGain, blueGain and
    // the shared part's two tables, which always belong to the gains beside them.
    struct SoftwareGains {
        std::uint8_t red = 100, blue = 100;
        bool operator==(const SoftwareGains&) const = default;
    };
    SoftwareGains softwareGains() const;
    // The gains with copies of their tables, taken together.
    SoftwareGains balanceTables(std::array<std::uint8_t, 256>& red, std::array<std::uint8_t, 256>& blue) const;
    // One step of the automatic balance: the gains go from `from` to `to` with their tables. False, and
    // nothing changes, when they are no longer `from`: the user set them meanwhile, and that stays.
    bool stepSoftwareGains(SoftwareGains from, SoftwareGains to);
    // The software white balance (property 25) as the property operations answer it. Gains above
    // 200 are refused with 9 and change nothing; an unavailable balance accepts and changes nothing.
    void querySoftwareWhiteBalance(bool* present, bool* onePush, bool* readOut, bool* onOff, bool* autoMode,
                                   bool* manual, std::uint32_t* min, std::uint32_t* max,
                                   std::uint32_t* defaultValue) const;
    void getSoftwareWhiteBalance(bool* onePush, bool* onOff, bool* autoMode, std::uint32_t* red,
                                 std::uint32_t* blue) const;
    VistrelResult setSoftwareWhiteBalance(bool autoMode, std::uint32_t red, std::uint32_t blue);
    static std::array<std::uint8_t, 256> gainTable(std::uint8_t gain);

    // Speed codes 0..5 (S100..S3200; 7 and 8 the camera's maximum) and values 1..32.
    static std::optional<std::uint32_t> speedValueOfCode(std::uint32_t code, std::uint32_t maximum);
    static std::optional<std::uint32_t> speedCodeOfValue(std::uint32_t value);

  private:
    VistrelResult bind(ZYNCamera* camera);
    void rebuildTablesLocked();  // under whiteBalanceLock
    mutable std::mutex whiteBalanceLock;
    std::unique_ptr<ZYNSingletonRef<ZYNBusMaster>> busMasterRef_;

  public:
    // Streaming state; declared last so that it goes first, stopping the stream while the camera
    // and the image buffers are still there.
    std::unique_ptr<ZYNContextStream> streaming;
};

// What the register operations reach: the bound camera's register part (null without a usable
// camera), the camera's device kind, and the bus master's message queue.
ZYNCameraReg* contextRegisters(ZYNCameraContext* ctx);
std::uint32_t contextDeviceKind(ZYNCameraContext* ctx);
ZYNMessageQueue* contextMessageQueue(ZYNCameraContext* ctx);
