// The bus driver's binary interface: control codes, request sizes and field offsets, the device
// interface class identifiers, the driver's own interface GUID and file names. Shared by the core's
// driver interface (the caller) and any driver that serves the requests, so both sides agree byte
// for byte. Quadlet data inside request buffers is in bus order (most significant byte first);
// other fields are in host order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zyn::abi {

// --- control codes (device type 0x22, any access, buffered) ---
constexpr std::uint32_t kAsyncRead = 0x222008;
constexpr std::uint32_t kAsyncWrite = 0x22200C;
constexpr std::uint32_t kAsyncLock = 0x222010;  // the asynchronous header; see async::kExtendedTcode
constexpr std::uint32_t kRegisterRead = 0x222040;   // interface-GUID devices
constexpr std::uint32_t kRegisterWrite = 0x222044;  // interface-GUID devices
constexpr std::uint32_t kBusInfo = 0x22204C;
constexpr std::uint32_t kGetNodeId = 0x222050;
constexpr std::uint32_t kGetMaxSpeed = 0x222058;
constexpr std::uint32_t kSetAsyncSpeed = 0x22205C;
constexpr std::uint32_t kGetConfigRomParts = 0x222060;
constexpr std::uint32_t kIsochRelease = 0x222100;
constexpr std::uint32_t kIsochBuffer = 0x222126;
constexpr std::uint32_t kIsochStart = 0x22212C;
constexpr std::uint32_t kEnumerateAdapterNode = 0x222130;
constexpr std::uint32_t kReadPhyRegister = 0x222138;
constexpr std::uint32_t kAdapterBusInfo = 0x22213C;
constexpr std::uint32_t kIsochReleaseChannel = 0x222140;
constexpr std::uint32_t kReadProcessorRegister = 0x22214C;
constexpr std::uint32_t kWriteProcessorRegister = 0x222150;

// --- asynchronous request: 36-byte header, then the data ---
namespace async {
constexpr std::size_t kNodeAddressing = 0;  // u32
constexpr std::size_t kOne = 4;             // u32, always 1
constexpr std::size_t kNodeId = 8;          // u16
constexpr std::size_t kAddressHigh = 12;    // u16
constexpr std::size_t kAddressLow = 16;     // u32
constexpr std::size_t kByteCount = 20;      // u32
constexpr std::size_t kZero = 24;           // u32
constexpr std::size_t kFlags = 28;          // u32
constexpr std::size_t kData = 36;
constexpr std::uint32_t kHeaderSize = 40;  // the request is kHeaderSize + byte count
constexpr std::uint32_t kFlagBroadcast = 8;
// Lock requests: the IEEE 1394 extended tcode here; the data is the argument then the new data (one
// quadlet each; fetch-add has no argument). Out: the old value at kData.
constexpr std::size_t kExtendedTcode = 32;  // u32
}  // namespace async

// --- register request of interface-GUID devices (16 bytes in, 16 out) ---
namespace reg {
constexpr std::uint32_t kSize = 16;
constexpr std::size_t kAddress = 0;  // u64, high part × 2^32 + low part
constexpr std::size_t kValue = 8;    // quadlet, bus order
}  // namespace reg

constexpr std::uint32_t kNodeIdRequestSize = 8;  // out: node id in the low 16 bits of bytes 4..7
constexpr std::uint32_t kMaxSpeedRequestSize = 268;
constexpr std::size_t kMaxSpeedNodeField = 264;  // in: node id; out: speed value
constexpr std::uint32_t kSetSpeedRequestSize = 8;
constexpr std::uint32_t kEnumerateNodeRequestSize = 8;  // in: index at bytes 4..7; out: node id there
constexpr std::uint32_t kAdapterBusInfoSize = 12;
constexpr std::uint32_t kProcessorRequestSize = 44;
constexpr std::uint32_t kProcessorMiscEnable = 416;
constexpr std::uint32_t kSpeedUnset = 32;  // set asynchronous speed: values outside 0..31 are sent as this

// --- read PHY register (20 bytes in/out) ---
namespace phy {
constexpr std::uint32_t kSize = 20;
constexpr std::size_t kRegister = 0;  // u32
constexpr std::size_t kPage = 4;      // u32
constexpr std::size_t kPort = 8;      // u32
constexpr std::size_t kValue = 12;    // u32 out
constexpr std::size_t kNodeId = 16;   // u16
}  // namespace phy

// --- processor register request (44 bytes) ---
namespace cpu {
constexpr std::size_t kRegister = 0;  // u32
constexpr std::size_t kValue = 8;     // u64
}  // namespace cpu

// --- bus information request: 16-byte header, then L payload bytes ---
namespace businfo {
constexpr std::size_t kStatus = 0;   // u32 out: non-zero = buffer too small
constexpr std::size_t kKind = 4;     // u32, 1..6
constexpr std::size_t kLength = 8;   // u32 L
constexpr std::size_t kMarker = 12;  // u16 0xFFFF
constexpr std::size_t kPayload = 16;
constexpr std::uint32_t kHeaderSize = 16;
constexpr std::uint32_t kKindReadCsr = 6;
// Kind 6 payload (offsets from the payload start).
constexpr std::size_t kCsrAddressLow = 0;  // u32
constexpr std::size_t kCsrByteCount = 4;   // u32
constexpr std::size_t kCsrData = 16;
constexpr std::uint32_t kTopologyMapAddress = 0xF0001000;
constexpr std::uint32_t kTopologyMapBytes = 1040;
constexpr std::uint32_t kTopologyRequestLength = 1056;  // L for the topology map
constexpr std::size_t kMapStart = kPayload + kCsrData;  // the map's first quadlet (host order)
}  // namespace businfo

// --- get configuration ROM parts (88 bytes; in-process buffer pointers) ---
namespace rom {
constexpr std::uint32_t kSize = 88;
constexpr std::uint32_t kBusInfoBytes = 24;
constexpr std::size_t kBusInfoPtr = 0;
constexpr std::size_t kUnitDirSize = 8;
constexpr std::size_t kUnitDirPtr = 16;
constexpr std::size_t kNodeId = 24;  // u16
constexpr std::size_t kUnitDepDirSize = 36;
constexpr std::size_t kUnitDepDirPtr = 40;
constexpr std::size_t kVendorLeafSize = 60;
constexpr std::size_t kVendorLeafPtr = 64;
constexpr std::size_t kModelLeafSize = 72;
constexpr std::size_t kModelLeafPtr = 80;
}  // namespace rom

// --- isochronous requests (the stream's wire formats) ---
namespace isoch {
// Start request, 176 bytes in/out.
constexpr std::uint32_t kStartSize = 176;
constexpr std::size_t kStartMinusOne = 0;     // i32 -1
constexpr std::size_t kStartChannel = 4;      // u8 out: the channel chosen
constexpr std::size_t kStartSpeed = 20;       // u32
constexpr std::size_t kStartSpeedAgain = 40;  // u32
constexpr std::size_t kStartOne = 64;         // u32
constexpr std::size_t kStartWords = 80;       // 12 x u32
constexpr std::size_t kStartPacketSize = kStartWords + 4 * 8;
constexpr std::size_t kStartFrameBytes = kStartWords + 4 * 11;
constexpr std::size_t kStartStatus = 128;     // u32 out
constexpr std::size_t kStartBufferCount = 136;
constexpr std::size_t kStartNodeId = 140;     // u16
constexpr std::size_t kStartFlags = 142;      // u8: low nibble bit 0 = driver chooses, high nibble = ~low
constexpr std::uint8_t kFlagsDriverChooses = 0xE1;
constexpr std::uint8_t kFlagsCallerChannel = 0xF0;
constexpr std::uint32_t kStatusCannotStream = 21;
// Buffer request, 48 bytes in/out (the ring entry's second part).
constexpr std::uint32_t kBufferSize = 48;
constexpr std::size_t kBufferCaptureTime = 0;  // u64 out, UTC file time
constexpr std::size_t kBufferAddress = 16;     // pointer
constexpr std::size_t kBufferSequence = 24;    // u32 out
constexpr std::size_t kBufferFlags = 28;       // u32
constexpr std::size_t kBufferByteCount = 32;   // u32
constexpr std::size_t kBufferNodeId = 36;      // u16
constexpr std::size_t kBufferChannel = 38;     // u8
constexpr std::size_t kBufferChannelNot = 39;  // u8
constexpr std::uint32_t kFlagSegment = 2;
constexpr std::uint32_t kFlagFirst = 1;
constexpr std::uint32_t kFlagWholeFrame = 3;
constexpr std::uint16_t kInterfaceGuidNode = 896;  // node field of interface-GUID devices
// Release requests: 8 bytes (channel at 0), or 44 bytes for adapter devices.
constexpr std::uint32_t kReleaseSize = 8;
constexpr std::size_t kReleaseChannel = 0;  // u32
constexpr std::uint32_t kReleaseChannelSize = 44;
constexpr std::size_t kReleaseNodeId = 8;      // u16
constexpr std::size_t kReleaseChannelAt = 10;  // u8
constexpr std::size_t kReleaseChannelNot = 11; // u8
}  // namespace isoch

// --- configuration ROM keys ---
constexpr std::uint32_t kRomBase = 0xF0000400;
constexpr std::uint8_t kKeyUnitDirectory = 0xD1;
constexpr std::uint8_t kKeyUnitDependentDirectory = 0xD4;
constexpr std::uint8_t kKeyCommandBase = 0x40;
constexpr std::uint8_t kKeyVendorNameLeaf = 0x81;
constexpr std::uint8_t kKeyModelNameLeaf = 0x82;
constexpr std::uint8_t kKeySpecifierId = 0x12;
constexpr std::uint8_t kKeySoftwareVersion = 0x13;

// --- identifiers: the system's classes, and the maker's values (settings with these defaults) ---
constexpr std::string_view kClass1394HostController = "{6BDD1FC1-810F-11D0-BEC7-08002BE2092F}";
constexpr std::string_view kClassImageDevice = "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
constexpr std::string_view kClassUsbHostController = "{36FC9E60-C465-11CF-8056-444553540000}";
// The bus driver's own device interface; its lower-case braced text marks interface-GUID paths.
constexpr std::string_view kDriverInterfaceGuid = "{4f1c2a90-7d3b-4e6a-9b52-0c8e1d7a3f15}";
constexpr std::string_view kClassMakerFirst1394 = "{4F1C2A91-7D3B-4E6A-9B52-0C8E1D7A3F15}";
constexpr std::string_view kClassMakerSecond1394 = "{4F1C2A92-7D3B-4E6A-9B52-0C8E1D7A3F15}";
constexpr std::string_view kClassMakerAdapter = "{4F1C2A93-7D3B-4E6A-9B52-0C8E1D7A3F15}";
constexpr std::string_view kClassMakerUsb = "{4F1C2A94-7D3B-4E6A-9B52-0C8E1D7A3F15}";

// The device interface class of each device kind 0..5, in probing order.
constexpr std::array<std::string_view, 6> kDeviceKindClasses = {
    kClassMakerFirst1394, kClassImageDevice, kClassMakerSecond1394,
    kClassMakerAdapter,   kClassMakerUsb,    kDriverInterfaceGuid,
};

constexpr std::string_view kUsbVendorFirst = "vid_1e7a";
constexpr std::string_view kUsbVendorSecond = "vid_1e7b";
constexpr std::uint32_t kMakerVendorId =
    0x00A5F3;  // the maker's IEEE company id, used for kind 5 (as the simulated cameras)

constexpr std::string_view kDriverFile = "zyn1394b.sys";
constexpr std::string_view kDriverFileOld = "ZYN1394.sys";

// --- byte helpers for request buffers ---
inline std::uint32_t getU32(const void* buffer, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(buffer) + offset, 4);
    return v;
}
inline void putU32(void* buffer, std::size_t offset, std::uint32_t v) {
    std::memcpy(static_cast<std::uint8_t*>(buffer) + offset, &v, 4);
}
inline std::uint16_t getU16(const void* buffer, std::size_t offset) {
    std::uint16_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(buffer) + offset, 2);
    return v;
}
inline void putU16(void* buffer, std::size_t offset, std::uint16_t v) {
    std::memcpy(static_cast<std::uint8_t*>(buffer) + offset, &v, 2);
}
inline std::uint64_t getU64(const void* buffer, std::size_t offset) {
    std::uint64_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(buffer) + offset, 8);
    return v;
}
inline void putU64(void* buffer, std::size_t offset, std::uint64_t v) {
    std::memcpy(static_cast<std::uint8_t*>(buffer) + offset, &v, 8);
}
inline void* getPtr(const void* buffer, std::size_t offset) {
    void* p;
    std::memcpy(&p, static_cast<const std::uint8_t*>(buffer) + offset, sizeof p);
    return p;
}
inline void putPtr(void* buffer, std::size_t offset, const void* p) {
    std::memcpy(static_cast<std::uint8_t*>(buffer) + offset, &p, sizeof p);
}
// Quadlets in bus order.
inline std::uint32_t getQuadlet(const void* buffer, std::size_t offset) {
    const auto* b = static_cast<const std::uint8_t*>(buffer) + offset;
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}
inline void putQuadlet(void* buffer, std::size_t offset, std::uint32_t v) {
    auto* b = static_cast<std::uint8_t*>(buffer) + offset;
    b[0] = static_cast<std::uint8_t>(v >> 24);
    b[1] = static_cast<std::uint8_t>(v >> 16);
    b[2] = static_cast<std::uint8_t>(v >> 8);
    b[3] = static_cast<std::uint8_t>(v);
}

// Node identifiers: bus number in bits 6..15 (0x3FF = the local bus), node number in bits 0..5.
constexpr std::uint16_t kLocalBus = 0xFFC0;
constexpr std::uint16_t nodeNumber(std::uint16_t nodeId) {
    return nodeId & 0x3F;
}
constexpr std::uint16_t localNodeId(std::uint16_t node) {
    return static_cast<std::uint16_t>(kLocalBus | (node & 0x3F));
}

}  // namespace zyn::abi
