// One simulated IIDC camera: its whole bus address space (configuration ROM, IIDC registers, Format 7
// CSRs, absolute-value blocks, look-up tables, the maker's registers, flash, frame buffer) with IIDC
// semantics, built from a profile. The simulated driver (src/sim/driver) owns the bus and routes
// requests here; nothing outside src/sim sees this class.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/status.h"

namespace sim {

// Device kinds, one per device interface class the enumeration probes.
enum class DeviceKind : std::uint32_t {
    MakerFirst = 0,     // the maker's first 1394 camera class
    ImageClass = 1,     // the system's image device class
    MakerSecond = 2,    // the maker's second 1394 camera class
    Adapter = 3,        // cameras behind a 1394b adapter, by node
    Usb = 4,            // the maker's USB camera class
    InterfaceGuid = 5,  // the bus driver's own interface class
};

// Bus addresses: 16-bit high part, 32-bit low part. The CSR space is high 0xFFFF.
constexpr std::uint16_t kCsrHigh = 0xFFFF;
constexpr std::uint32_t kConfigRomBase = 0xF0000400;
// Quadlet offsets (ROM directories, CSR pointers) count from kRegisterSpaceBase.
constexpr std::uint32_t kRegisterSpaceBase = 0xF0000000;
constexpr std::uint32_t kStandardCommandOffset = 0xF00000;  // command registers at 0xF0F00000
// The maker's IEEE company id, used by every built-in profile (and by kind-5 devices, which have no ROM
// request of their own).
constexpr std::uint32_t kMakerVendorId = 0x00A5F3;

struct CameraProfile;

struct CameraIdentity {
    std::string profile;           // "colour-f7", "mono-fixed", ...
    std::uint32_t serial = 0;
    std::uint32_t vendorId = 0;    // 24 bits, bus info block quadlet 3 upper bits
    std::uint32_t chipIdHigh = 0;  // 8 bits in the bus info block
    std::uint32_t chipIdLow = 0;
    std::string vendorName;
    std::string modelName;
    DeviceKind kind = DeviceKind::ImageClass;
    std::uint32_t bus = 0;           // which simulated bus (host controller) the camera sits on
    std::uint32_t maxSpeed = 4;      // speed value: 1, 2, 4, 8, 16, 32 (S100..S3200)
    std::uint32_t commandBase = 0;   // byte offset of the command registers from 0xFFFF'F0000000
};

// Faults a request may meet, consumed by the driver per request kind. Set from tests or from the
// bus description file; guarded by the camera's own lock (faults() / setFaults() / takeDataError()).
struct RequestFaults {
    std::uint32_t dataErrorReads = 0;      // the next k quadlet/block reads fail with 23
    bool blockTimeouts = false;            // block reads and writes fail with 121
    std::optional<os::Status> refuseAll;   // every request to this camera fails with this status
    std::optional<os::Status> refuseWrites;
    std::uint32_t busInfoStatus = 0;       // non-zero: the bus information request reports this status
    bool missingFriendlyName = false;      // the device node lacks its FriendlyName property
};

// Faults built into the configuration ROM (profile options, or the file's "faults" keys).
enum class ShortLeaf : std::uint32_t { None, Vendor, Model };
struct RomFaults {
    bool missingCommandBase = false;    // the unit dependent directory has no key 0x40
    bool missingUnitDirectory = false;  // the root directory has no key 0xD1
    ShortLeaf shortLeaf = ShortLeaf::None;  // that text leaf has length 2: no text quadlets
};

// Options for building a profile's cameras.
struct ProfileOptions {
    RomFaults romFaults;
    std::string flashDirectory;  // empty: ZYN_SIM_FLASH_DIR, else $XDG_DATA_HOME/zynvistrel/simflash
};

// What the isochronous stream will need of the camera, read as one consistent snapshot.
struct Format7Region {
    std::uint32_t mode = 0;
    std::uint32_t left = 0, top = 0, width = 0, height = 0;
    std::uint32_t colorCodingId = 0;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t totalBytes = 0;
    bool valid = false;  // the last validation found no error
};
struct StreamState {
    std::uint32_t format = 0, mode = 0, rate = 0;  // CUR_V_FORMAT/MODE/FRM_RATE bits 29..31
    bool isoEnabled = false;
    std::uint32_t isoChannelSpeed = 0;  // ISO_CHANNEL_ISO_SPEED as written
    bool powerOn = true;
    bool modeError = false;  // VMODE_ERROR_STATUS: the current format/mode/rate is not offered
    Format7Region format7;   // the current Format 7 mode's settings
    bool triggerOn = false;
    std::uint32_t triggerMode = 0, triggerSource = 0, triggerParameter = 0;
    std::uint64_t softwareTriggers = 0;  // SOFTWARE_TRIGGER and SOFT_ASYNC_TRIGGER firings
    std::uint64_t retransmitRequests = 0;
    std::uint32_t lastRetransmitImage = 0;  // 0 = the last image again, n = image n
};

// One access as the camera saw it, for tests that check what reached the camera.
struct Access {
    bool write = false;
    std::uint64_t address = 0;  // high << 32 | low
    std::uint32_t value = 0;
};

class SimCamera {
public:
    virtual ~SimCamera() = default;

    // Quadlets in host order. Unmapped addresses fail as a camera's address error would (the driver
    // turns that into the request's failure); read-only registers ignore writes and succeed.
    virtual os::Status readQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t& value) = 0;
    virtual os::Status writeQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t value) = 0;
    virtual os::Status readBlock(std::uint16_t high, std::uint32_t low, std::uint32_t* quadlets,
                                 std::uint32_t count) = 0;
    virtual os::Status writeBlock(std::uint16_t high, std::uint32_t low, const std::uint32_t* quadlets,
                                  std::uint32_t count) = 0;

    virtual const CameraIdentity& identity() const = 0;
    // The configuration ROM quadlets from 0xF0000400 on, host order.
    virtual std::vector<std::uint32_t> configRom() const = 0;

    // Request faults, read and changed under the camera's lock.
    virtual RequestFaults faults() const = 0;
    virtual void setFaults(const RequestFaults& faults) = 0;
    // Atomically takes one pending data error for a read; true when this read must fail with 23.
    virtual bool takeDataError() = 0;

    // Command-register-relative helpers for tests and bus files (offset from the command base).
    // setRegister stores what a read will return, bypassing read-only protection and write side
    // effects (derived values such as the absolute float follow); an offset the camera lacks becomes
    // a read-only register.
    virtual void setRegister(std::uint32_t offset, std::uint32_t value) = 0;
    virtual std::uint32_t registerValue(std::uint32_t offset) const = 0;
    virtual std::vector<Access> accessLog() const = 0;
    virtual std::vector<std::uint32_t> writesTo(std::uint32_t offset) const = 0;  // values written
    virtual void clearAccessLog() = 0;

    // The camera's clock: delayed effects (one-push completion, settle times) advance with it. By
    // default it follows real time; a test may switch it to manual and advance it.
    virtual void setManualClock(bool manual) = 0;
    virtual void advance(std::chrono::microseconds by) = 0;
    // The operations below have neutral defaults so that simpler cameras (test doubles) need not
    // provide them; the profile cameras implement them all.
    virtual std::chrono::microseconds now() const { return std::chrono::microseconds{0}; }
    // Delays of the camera's own work: one-push completion and Format 7 validation (Setting_1).
    virtual void setOnePushDelay(std::chrono::microseconds) {}
    virtual void setValueSettingDelay(std::chrono::microseconds) {}

    virtual StreamState streamState() const { return {}; }
    // Takes the camera's current settings as memory channel 0 (factory defaults); bus files call it
    // after their register overrides.
    virtual void captureFactoryDefaults() {}

    // For keeping copies of one camera in step (one bus shared by several processes). The clock counts
    // from `origin`; holding it makes an access happen at a given camera time. The state words carry
    // everything that bus writes change, in a layout only an identically built camera reads back; the
    // export fails while delayed effects are pending unless `settle` finishes them first (early, each
    // at the time it was due), the import when the layout does not match.
    virtual void setClockOrigin(std::chrono::steady_clock::time_point) {}
    virtual void holdClock(std::optional<std::chrono::microseconds>) {}
    virtual bool exportState(std::vector<std::uint32_t>&, bool settle = false) const {
        (void)settle;
        return false;
    }
    virtual bool importState(const std::vector<std::uint32_t>&) { return false; }
};

// Cameras of a built-in profile. Most profiles give one camera; "adapter" gives the three cameras
// behind the adapter (kind 3). Serial numbers count up from `serial`. Unknown name: empty, with error.
std::vector<std::unique_ptr<SimCamera>> makeProfileCameras(const std::string& profile, std::uint32_t serial,
                                                           std::string* error);
std::vector<std::unique_ptr<SimCamera>> makeProfileCameras(const std::string& profile, std::uint32_t serial,
                                                           const ProfileOptions& options, std::string* error);
std::vector<std::string> profileNames();

// A bus description: which cameras, on which bus, with which overrides and faults.
struct CameraSpec {
    std::string profile;
    std::optional<std::uint32_t> serial;
    std::uint32_t bus = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> registers;  // offset from command base, value
    std::vector<std::uint32_t> configRom;                            // raw quadlets from 0xF0000400 on
    RequestFaults faults;
    RomFaults romFaults;
    // Profile "iidc": what the register image offers, decoded when the description is read.
    std::shared_ptr<const CameraProfile> twin;
    std::optional<DeviceKind> device;  // the twin's device kind (default: the image device class)
};
struct BusDescription {
    std::vector<CameraSpec> cameras;
};

// Parses the JSON bus description; on error returns nullopt with a message naming the file, the place
// and the field.
std::optional<BusDescription> parseBusDescription(const std::string& json, const std::string& fileName,
                                                  std::string* error);
// Builds the cameras of a description (overrides and faults applied).
std::vector<std::unique_ptr<SimCamera>> buildCameras(const BusDescription& description, std::string* error);
// The bus named by ZYN_SIM_BUS, or the default bus (colour-f7, stereo2, mono-fixed).
std::vector<std::unique_ptr<SimCamera>> loadConfiguredCameras(std::string* error);
// The description itself (ZYN_SIM_BUS parsed, or the default bus); nullopt with a message on error.
std::optional<BusDescription> loadConfiguredDescription(std::string* error);

}  // namespace sim
