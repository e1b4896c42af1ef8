/*
 * Packs driver calls into request buffers, sends them to the device named by a path and unpacks
 * the replies into the caller's variables. No handle or other state is kept between calls. Paths
 * that carry the driver's interface GUID use a shorter register request for single quadlets and
 * get fixed answers for node id and speed. Quadlet data is converted from and to bus order, while
 * the other fields stay in host order. The larger queries build on the smaller ones: the topology
 * map on the bus information request, the node description on single quadlet reads.
 */
#include "driver/interface.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "driver/abi.h"
#include "os/device.h"

namespace abi = zyn::abi;
namespace st = os::status;

namespace {

// Counts the tries after the first, so a read that keeps failing with DataError is sent 11 times.
constexpr int kDataErrorRetries = 10;
constexpr std::uint32_t kLeafTextOffset = 12;  // header, descriptor type/specifier, width/charset/language
constexpr std::uint32_t kMinLeafLength = 3;    // quadlets after the header: descriptor words and text

os::Status openDevice(const char* path, os::Device& dev) {
    return os::Device::open(path, os::OpenFlags{true, true, false}, dev);
}

// Sends one request, with input and output in the same buffer.
os::Status send(const char* path, std::uint32_t code, void* buffer, std::uint32_t size,
                std::uint32_t outSize) {
    os::Device dev;
    // Success is zero, so a non-zero status is a failure and goes straight back to the caller.
    if (os::Status s = openDevice(path, dev)) return s;
    std::uint32_t bytes = 0;
    return dev.control(code, buffer, size, buffer, outSize, &bytes);
}

// Bytes 10, 11, 14, 15 and 32 to 35 are not written here, so callers pass a zeroed buffer. The
// byte count covers the data alone, not the header.
void fillAsyncHeader(std::uint8_t* req, bool nodeAddressing, std::uint16_t nodeId, std::uint16_t high,
                     std::uint32_t low, std::uint32_t byteCount, std::uint32_t flags) {
    abi::putU32(req, abi::async::kNodeAddressing, nodeAddressing ? 1 : 0);
    abi::putU32(req, abi::async::kOne, 1);
    abi::putU16(req, abi::async::kNodeId, nodeId);
    abi::putU16(req, abi::async::kAddressHigh, high);
    abi::putU32(req, abi::async::kAddressLow, low);
    abi::putU32(req, abi::async::kByteCount, byteCount);
    abi::putU32(req, abi::async::kZero, 0);
    abi::putU32(req, abi::async::kFlags, flags);
}

// Copies a leaf's text (from byte 12 to its terminating zero) into a caller's buffer of `capacity`
// bytes, never past the leaf's end nor the buffer's; always terminated when capacity > 0.
void copyLeafText(const std::vector<std::uint8_t>& leaf, char* out, std::uint32_t capacity) {
    if (!out || capacity == 0) return;
    std::uint32_t n = 0;
    // One byte is held back for the terminator: a capacity of 5 takes at most four characters.
    for (std::size_t i = kLeafTextOffset; i < leaf.size() && n + 1 < capacity && leaf[i] != 0; ++i)
        out[n++] = static_cast<char>(leaf[i]);
    out[n] = '\0';
}

// The upper half of a leaf's first quadlet counts the quadlets after it, so 0x0005ABCD gives 5. A
// leaf too short to hold that quadlet counts as 0 and so fails the minimum length check.
std::uint32_t leafLength(const std::vector<std::uint8_t>& leaf) {
    return leaf.size() >= 4 ? abi::getQuadlet(leaf.data(), 0) >> 16 : 0;
}

}  // namespace

bool DriverIsInterfaceGuidPath(const char* path) {
    if (!path) return false;
    // The GUID text is lower case; the path is compared without regard to case.
    const std::string_view guid = abi::kDriverInterfaceGuid;
    const std::string_view p(path);
    // Every opening brace is tried, since the path may hold another before the GUID. The search
    // ends once fewer characters remain than the GUID has, which keeps the index below inside the
    // path.
    for (std::size_t at = p.find('{'); at != std::string_view::npos && at + guid.size() <= p.size();
         at = p.find('{', at + 1)) {
        // Starts at 1 because the search has already matched the brace.
        std::size_t i = 1;
        for (; i < guid.size(); ++i) {
            char c = p[at + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != guid[i]) break;
        }
        if (i == guid.size()) return true;
    }
    return false;
}

os::Status DriverReadQuadlet(const char* path, std::uint16_t nodeId, std::uint32_t addressLow,
                             std::uint16_t addressHigh, std::uint32_t* value, bool nodeAddressing) {
    if (!path || !value) return st::InvalidParameter;
    os::Device dev;
    if (os::Status s = openDevice(path, dev)) return s;
    const bool guid = DriverIsInterfaceGuidPath(path);
    const std::uint32_t code = guid ? abi::kRegisterRead : abi::kAsyncRead;
    // 16 bytes for a register request, 44 for an asynchronous one; the array is sized for the
    // larger and serves both.
    const std::uint32_t size = guid ? abi::reg::kSize : abi::async::kHeaderSize + 4;
    std::array<std::uint8_t, abi::async::kHeaderSize + 4> req;
    os::Status s = st::Success;
    for (int attempt = 0; attempt <= kDataErrorRetries; ++attempt) {
        // Built afresh for every try: the failed reply may have changed the shared buffer.
        req.fill(0);
        // The register request has no field for a node, so nodeId and nodeAddressing have no
        // effect on this branch. High 0xFFFF and low 0xF0000400 join to the address
        // 0xFFFFF0000400.
        if (guid)
            abi::putU64(req.data(), abi::reg::kAddress, std::uint64_t{addressHigh} << 32 | addressLow);
        else
            fillAsyncHeader(req.data(), nodeAddressing, nodeId, addressHigh, addressLow, 4, 0);
        std::uint32_t bytes = 0;
        s = dev.control(code, req.data(), size, req.data(), size, &bytes);
        // Only DataError earns another try; success or a different failure ends the loop at once.
        // After the last try its status stands.
        if (s != st::DataError) break;
    }
    if (s) return s;
    *value = abi::getQuadlet(req.data(), guid ? abi::reg::kValue : abi::async::kData);
    return st::Success;
}

os::Status DriverWriteQuadlet(const char* path, std::uint16_t nodeId, std::uint32_t addressLow,
                              std::uint16_t addressHigh, std::uint32_t value, bool broadcast) {
    // Done before even the argument check, so an error code left by earlier work is not taken for
    // the result of this write.
    os::setLastError(st::Success);
    if (!path) return st::InvalidParameter;
    os::Device dev;
    if (os::Status s = openDevice(path, dev)) return s;
    std::array<std::uint8_t, abi::async::kHeaderSize + 4> req{};
    std::uint32_t bytes = 0;
    // Neither branch repeats a failed write, unlike the quadlet read.
    if (DriverIsInterfaceGuidPath(path)) {
        abi::putU64(req.data(), abi::reg::kAddress, std::uint64_t{addressHigh} << 32 | addressLow);
        abi::putQuadlet(req.data(), abi::reg::kValue, value);
        const os::Status s = dev.control(abi::kRegisterWrite, req.data(), abi::reg::kSize, req.data(),
                                         abi::reg::kSize, &bytes);
        // The driver's own status is folded into GenFailure here, whereas the asynchronous branch
        // below passes it on unchanged.
        return s ? st::GenFailure : st::Success;
    }
    // With node addressing off, a driver takes the request as meant for the handle's own device;
    // the node id is filled in all the same.
    fillAsyncHeader(req.data(), false, nodeId, addressHigh, addressLow, 4,
                    broadcast ? abi::async::kFlagBroadcast : 0);
    abi::putQuadlet(req.data(), abi::async::kData, value);
    return dev.control(abi::kAsyncWrite, req.data(), static_cast<std::uint32_t>(req.size()), req.data(),
                       static_cast<std::uint32_t>(req.size()), &bytes);
}

// Sends one asynchronous request whatever the kind of path, and does not repeat it on DataError.
// The caller's buffer is written only after the request has succeeded.
os::Status DriverReadBlock(const char* path, std::uint16_t nodeId, std::uint32_t addressLow,
                           std::uint16_t addressHigh, std::uint32_t* buffer, std::uint32_t quadlets) {
    if (!path || !buffer || quadlets == 0) return st::InvalidParameter;
    if (quadlets > kDriverMaxBlockQuadlets) return st::InvalidParameter;
    // Three quadlets make a 52-byte request: the data fills bytes 36 to 47 and the last four stay
    // zero, because the header size counts 40 while the data begins at 36.
    const std::uint64_t size = abi::async::kHeaderSize + 4ull * quadlets;  // fits: capped above
    std::vector<std::uint8_t> req(size);
    fillAsyncHeader(req.data(), false, nodeId, addressHigh, addressLow, 4 * quadlets, 0);
    if (os::Status s = send(path, abi::kAsyncRead, req.data(), static_cast<std::uint32_t>(size),
                            static_cast<std::uint32_t>(size)))
        return s;
    for (std::uint32_t i = 0; i < quadlets; ++i)
        buffer[i] = abi::getQuadlet(req.data(), abi::async::kData + 4 * std::size_t{i});
    return st::Success;
}

os::Status DriverWriteBlock(const char* path, std::uint16_t nodeId, std::uint32_t addressLow,
                            std::uint16_t addressHigh, const std::uint32_t* buffer, std::uint32_t quadlets) {
    if (!path || !buffer || quadlets == 0) return st::InvalidParameter;
    if (quadlets > kDriverMaxBlockQuadlets) return st::InvalidParameter;
    const std::uint64_t size = abi::async::kHeaderSize + 4ull * quadlets;
    std::vector<std::uint8_t> req(size);
    fillAsyncHeader(req.data(), false, nodeId, addressHigh, addressLow, 4 * quadlets, 0);
    // The values are converted into the private request buffer, so the caller's array stays as it
    // was. 0x12345678 goes out as the bytes 12 34 56 78.
    for (std::uint32_t i = 0; i < quadlets; ++i)
        abi::putQuadlet(req.data(), abi::async::kData + 4 * std::size_t{i}, buffer[i]);
    return send(path, abi::kAsyncWrite, req.data(), static_cast<std::uint32_t>(size),
                static_cast<std::uint32_t>(size));
}

os::Status DriverGetNodeId(const char* path, std::uint16_t* nodeId) {
    if (!path || !nodeId) return st::InvalidParameter;
    // The path is not opened for these devices, so success here does not show that the device is
    // present.
    if (DriverIsInterfaceGuidPath(path)) {
        *nodeId = 0;
        return st::Success;
    }
    std::array<std::uint8_t, abi::kNodeIdRequestSize> req{};
    if (os::Status s =
            send(path, abi::kGetNodeId, req.data(), abi::kNodeIdRequestSize, abi::kNodeIdRequestSize))
        return s;
    *nodeId = static_cast<std::uint16_t>(abi::getU32(req.data(), 4));
    return st::Success;
}

// One variable carries the node id in and the speed out. It keeps the node id when the call fails,
// so a caller that needs the id after success must hold its own copy.
os::Status DriverGetMaxSpeed(const char* path, std::uint32_t* inNodeIdOutSpeed) {
    if (!path || !inNodeIdOutSpeed) return st::InvalidParameter;
    if (DriverIsInterfaceGuidPath(path)) {
        *inNodeIdOutSpeed = 4;
        return st::Success;
    }
    std::array<std::uint8_t, abi::kMaxSpeedRequestSize> req{};
    abi::putU32(req.data(), 0, 1);
    // Only the low 16 bits are sent as the node id; the reply puts the speed in this same field.
    abi::putU32(req.data(), abi::kMaxSpeedNodeField, *inNodeIdOutSpeed & 0xFFFF);
    if (os::Status s =
            send(path, abi::kGetMaxSpeed, req.data(), abi::kMaxSpeedRequestSize, abi::kMaxSpeedRequestSize))
        return s;
    *inNodeIdOutSpeed = abi::getU32(req.data(), abi::kMaxSpeedNodeField);
    return st::Success;
}

os::Status DriverSetAsyncSpeed(const char* path, std::int32_t speed) {
    if (!path) return st::InvalidParameter;
    if (DriverIsInterfaceGuidPath(path)) return st::Success;
    std::array<std::uint8_t, abi::kSetSpeedRequestSize> req{};
    // Speed 3 is sent as 3, while -1 and 32 are both sent as 32.
    abi::putU32(req.data(), 0,
                speed < 0 || speed > 31 ? abi::kSpeedUnset : static_cast<std::uint32_t>(speed));
    os::Device dev;
    if (os::Status s = openDevice(path, dev)) return s;
    std::uint32_t bytes = 0;
    return dev.control(abi::kSetAsyncSpeed, req.data(), abi::kSetSpeedRequestSize, nullptr, 0, &bytes);
}

// Works in two requests on one handle. The first carries no buffer pointers and brings back the
// size of each part; the second hands over buffers of those sizes to be filled. When both text
// pointers are null the call stops after the first request and returns the text sizes needed.
// Otherwise the two size arguments are read as the capacities of the text buffers and are left
// unchanged.
os::Status DriverGetConfigRomParts(const char* path, std::uint16_t nodeId, std::uint32_t* commandOffset,
                                   std::uint32_t* vendorId, std::uint32_t* chipIdLow, char* vendorText,
                                   char* modelText, std::uint32_t* vendorTextSize,
                                   std::uint32_t* modelTextSize) {
    using namespace abi::rom;
    if (!path || !vendorTextSize || !modelTextSize) return st::InvalidParameter;
    os::Device dev;
    if (os::Status s = openDevice(path, dev)) return s;
    std::array<std::uint8_t, kSize> req{};
    abi::putU16(req.data(), kNodeId, nodeId);
    std::uint32_t bytes = 0;
    if (os::Status s = dev.control(abi::kGetConfigRomParts, req.data(), kSize, req.data(), kSize, &bytes))
        return s;

    const std::uint32_t unitSize = abi::getU32(req.data(), kUnitDirSize);
    const std::uint32_t depSize = abi::getU32(req.data(), kUnitDepDirSize);
    const std::uint32_t vendorSize = abi::getU32(req.data(), kVendorLeafSize);
    const std::uint32_t modelSize = abi::getU32(req.data(), kModelLeafSize);
    // A leaf shorter than its descriptor words plus one text quadlet has no text to give.
    const std::uint32_t minLeafBytes = 4 * (1 + kMinLeafLength);
    // A leaf of 16 bytes is the smallest accepted and reports 5: four text bytes and the
    // terminator. Both leaves must pass, since both sizes are returned.
    if (!vendorText && !modelText) {
        if (vendorSize < minLeafBytes || modelSize < minLeafBytes) return st::InvalidData;
        // Room for every text byte of the leaf and a terminator.
        *vendorTextSize = vendorSize - kLeafTextOffset + 1;
        *modelTextSize = modelSize - kLeafTextOffset + 1;
        return st::Success;
    }

    std::array<std::uint8_t, kBusInfoBytes> busInfo{};
    std::vector<std::uint8_t> unitDir(unitSize), depDir(depSize), vendorLeaf(vendorSize),
        modelLeaf(modelSize);
    // Records a buffer's size and address in the request, with a null pointer for an empty part.
    // The vectors must not be resized between this and the second request, as the request holds
    // their raw addresses.
    auto place = [&](std::size_t sizeAt, std::size_t ptrAt, std::vector<std::uint8_t>& buf) {
        abi::putU32(req.data(), sizeAt, static_cast<std::uint32_t>(buf.size()));
        abi::putPtr(req.data(), ptrAt, buf.empty() ? nullptr : buf.data());
    };
    // Clears the first reply out of the request, which is why the node id has to be set again.
    req = {};
    abi::putPtr(req.data(), kBusInfoPtr, busInfo.data());
    abi::putU16(req.data(), kNodeId, nodeId);
    place(kUnitDirSize, kUnitDirPtr, unitDir);
    place(kUnitDepDirSize, kUnitDepDirPtr, depDir);
    place(kVendorLeafSize, kVendorLeafPtr, vendorLeaf);
    place(kModelLeafSize, kModelLeafPtr, modelLeaf);
    if (os::Status s = dev.control(abi::kGetConfigRomParts, req.data(), kSize, req.data(), kSize, &bytes))
        return s;

    // The vendor id is the upper 24 bits of this quadlet: 0x00A5F301 gives 0x00A5F3. Both ids are
    // stored before the checks below, so they may be set even when the call then fails.
    if (vendorId) *vendorId = abi::getQuadlet(busInfo.data(), 12) >> 8;
    if (chipIdLow) *chipIdLow = abi::getQuadlet(busInfo.data(), 16);
    // The header's upper half counts the entries, so a value below 0x10000 means an empty
    // directory. The command base must be the first entry, recognised by the key in its top byte.
    if (depDir.size() < 8 || abi::getQuadlet(depDir.data(), 0) < 0x10000 ||
        abi::getQuadlet(depDir.data(), 4) >> 24 != abi::kKeyCommandBase)
        return st::IoDevice;
    // The entry's low 24 bits count quadlets, so 0x403C0000 gives a byte offset of 0xF00000.
    if (commandOffset) *commandOffset = 4 * (abi::getQuadlet(depDir.data(), 4) & 0xFFFFFF);
    // A short leaf matters only when its text was asked for.
    if ((vendorText && leafLength(vendorLeaf) < kMinLeafLength) ||
        (modelText && leafLength(modelLeaf) < kMinLeafLength))
        return st::InvalidData;
    copyLeafText(vendorLeaf, vendorText, *vendorTextSize);
    copyLeafText(modelLeaf, modelText, *modelTextSize);
    return st::Success;
}

os::Status DriverReadBusInfo(const char* path, std::uint8_t* request, std::uint32_t requestSize) {
    using namespace abi::businfo;
    if (!path || !request || requestSize < kHeaderSize) return st::InvalidParameter;
    const std::uint32_t length = abi::getU32(request, kLength);
    // Added in 64 bits because a 32-bit sum could wrap: a length of 0xFFFFFFF8 plus 16 would come
    // out as 8 and pass.
    if (std::uint64_t{length} + kHeaderSize > requestSize) return st::InvalidParameter;
    // Only the header and the stated payload are sent, even from a larger buffer, and the reply
    // overwrites them in place.
    if (os::Status s = send(path, abi::kBusInfo, request, length + kHeaderSize, length + kHeaderSize))
        return s;
    // The request can succeed as a call and still report in its status field that the payload was
    // too small.
    return abi::getU32(request, kStatus) != 0 ? st::InsufficientBuffer : st::Success;
}

// Returns the map without its leading length quadlet. The caller's vector is changed only once the
// request has succeeded; a null path is refused by DriverReadBusInfo.
os::Status DriverReadTopologyMap(const char* path, std::vector<std::uint32_t>& map) {
    using namespace abi::businfo;
    // 16 + 1056 = 1072 bytes. The map starts at byte 32, so its 1040 bytes end exactly at the end
    // of the buffer.
    std::vector<std::uint8_t> req(kHeaderSize + kTopologyRequestLength);
    abi::putU32(req.data(), kKind, kKindReadCsr);
    abi::putU32(req.data(), kLength, kTopologyRequestLength);
    abi::putU16(req.data(), kMarker, 0xFFFF);
    abi::putU32(req.data(), kPayload + kCsrAddressLow, kTopologyMapAddress);
    abi::putU32(req.data(), kPayload + kCsrByteCount, kTopologyMapBytes);
    if (os::Status s = DriverReadBusInfo(path, req.data(), static_cast<std::uint32_t>(req.size()))) return s;
    // The map says how long it is; never believe it past what the reply holds.
    const std::uint32_t said = abi::getU32(req.data(), kMapStart) >> 16;
    // (1072 - 32 - 4) / 4 = 259 quadlets at most after the length quadlet.
    const auto room = static_cast<std::uint32_t>((req.size() - kMapStart - 4) / 4);
    const std::uint32_t n = std::min(said, room);
    map.resize(n);
    // Read with getU32, not getQuadlet, because this reply holds the map in host order.
    for (std::uint32_t i = 0; i < n; ++i)
        map[i] = abi::getU32(req.data(), kMapStart + 4 + 4 * std::size_t{i});
    return st::Success;
}

os::Status DriverEnumerateAdapterNode(std::uint8_t index, const char* path, std::uint16_t* nodeId) {
    if (!path || !nodeId) return st::InvalidParameter;
    std::array<std::uint8_t, abi::kEnumerateNodeRequestSize> req{};
    // Only six bits of the index are sent, so 64 asks for the same entry as 0. The reply puts the
    // node id in the same field.
    abi::putU32(req.data(), 4, index & 0x3F);
    if (os::Status s = send(path, abi::kEnumerateAdapterNode, req.data(), abi::kEnumerateNodeRequestSize,
                            abi::kEnumerateNodeRequestSize))
        return s;
    *nodeId = static_cast<std::uint16_t>(abi::getU32(req.data(), 4));
    return st::Success;
}

// The request has no input, only room for a 12-byte reply. The three outputs are written together,
// and only on success.
os::Status DriverGetAdapterBusInfo(const char* path, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c) {
    if (!path || !a || !b || !c) return st::InvalidParameter;
    os::Device dev;
    if (os::Status s = openDevice(path, dev)) return s;
    std::array<std::uint8_t, abi::kAdapterBusInfoSize> out{};
    std::uint32_t bytes = 0;
    if (os::Status s =
            dev.control(abi::kAdapterBusInfo, nullptr, 0, out.data(), abi::kAdapterBusInfoSize, &bytes))
        return s;
    *a = abi::getU32(out.data(), 0);
    *b = abi::getU32(out.data(), 4);
    *c = abi::getU32(out.data(), 8);
    return st::Success;
}

os::Status DriverReadPhyRegister(const char* path, std::uint16_t nodeId, std::uint32_t page,
                                 std::uint32_t port, std::uint32_t reg, std::uint32_t* value) {
    if (!path || !value) return st::InvalidParameter;
    std::array<std::uint8_t, abi::phy::kSize> req{};
    // The request's field order is register, page, port, which differs from the parameter order.
    abi::putU32(req.data(), abi::phy::kRegister, reg);
    abi::putU32(req.data(), abi::phy::kPage, page);
    abi::putU32(req.data(), abi::phy::kPort, port);
    abi::putU32(req.data(), abi::phy::kValue, 0);
    abi::putU16(req.data(), abi::phy::kNodeId, nodeId);
    if (os::Status s = send(path, abi::kReadPhyRegister, req.data(), abi::phy::kSize, abi::phy::kSize))
        return s;
    *value = abi::getU32(req.data(), abi::phy::kValue);
    return st::Success;
}

// The caller's buffer is both request and reply. Its size is not passed in, so it must hold at
// least 44 bytes.
os::Status DriverReadProcessorRegister(const char* path, std::uint8_t* request) {
    if (!path || !request) return st::InvalidParameter;
    return send(path, abi::kReadProcessorRegister, request, abi::kProcessorRequestSize,
                abi::kProcessorRequestSize);
}

// Needs the same 44-byte buffer as the read, and the reply overwrites it here too.
os::Status DriverWriteProcessorRegister(const char* path, std::uint8_t* request) {
    if (!path || !request) return st::InvalidParameter;
    return send(path, abi::kWriteProcessorRegister, request, abi::kProcessorRequestSize,
                abi::kProcessorRequestSize);
}

// Walks the configuration ROM one quadlet at a time: unit directory, unit dependent directory,
// then the vendor and model leaves. The lengths are capacities on entry, terminator included, and
// text lengths without it on success. A null buffer with a length pointer asks for the capacity
// needed. The outputs are complete only when the call returns Success.
os::Status DriverReadNodeDescription(const char* path, std::uint32_t node, double* chipIdLow, char* vendor,
                                     std::uint32_t* vendorLength, char* model, std::uint32_t* modelLength) {
    if (!path) return st::InvalidParameter;
    // Node 2 becomes 0xFFC2; bits above the lowest six are dropped.
    const std::uint16_t nodeId = abi::localNodeId(static_cast<std::uint16_t>(node));
    // Returns the status, so a non-zero result means failure. Each call opens the path anew and
    // brings the retries of DriverReadQuadlet with it.
    auto read = [&](std::uint32_t address, std::uint32_t& q) {
        return DriverReadQuadlet(path, nodeId, address, 0xFFFF, &q, true);
    };
    // Finds key among `count` entries from `first`; returns the address it points at, or 0.
    auto findEntry = [&](std::uint32_t first, int count, std::uint8_t key) -> std::uint32_t {
        for (int i = 0; i < count; ++i) {
            const std::uint32_t at = first + 4u * static_cast<std::uint32_t>(i);
            std::uint32_t q = 0;
            // A failed read gives the same 0 as a missing key, so callers cannot tell the two
            // apart.
            if (read(at, q)) return 0;
            // The low 24 bits count quadlets from the entry itself, not from the directory's
            // start: 0xD1000004 read at 0xF0000424 points to 0xF0000434.
            if (q >> 24 == key) return at + 4 * (q & 0xFFFFFF);
        }
        return 0;
    };

    std::uint32_t chip = 0;
    // A failure of this first read is reported as InvalidParameter, whatever its cause; later
    // failures give InvalidData.
    if (read(0xF0000410, chip)) return st::InvalidParameter;
    if (chipIdLow) *chipIdLow = static_cast<double>(chip);
    // Looks at the five quadlets from 0xF0000418 to 0xF0000428.
    const std::uint32_t unitDir = findEntry(0xF0000418, 5, abi::kKeyUnitDirectory);
    if (!unitDir) return st::InvalidData;
    // The added 4 steps over the directory's header quadlet to its first entry.
    const std::uint32_t depDir = findEntry(unitDir + 4, 4, abi::kKeyUnitDependentDirectory);
    if (!depDir) return st::InvalidData;
    const std::uint32_t vendorLeaf = findEntry(depDir + 4, 4, abi::kKeyVendorNameLeaf);
    const std::uint32_t modelLeaf = findEntry(depDir + 4, 4, abi::kKeyModelNameLeaf);
    if (!vendorLeaf || !modelLeaf) return st::InvalidData;

    struct Text {
        std::uint32_t leaf;
        char* buffer;
        std::uint32_t* length;
        std::uint32_t quadlets = 0;  // text quadlets in the leaf
    };
    Text texts[2] = {{vendorLeaf, vendor, vendorLength}, {modelLeaf, model, modelLength}};
    bool tooSmall = false;
    // Both leaves are measured before any text is copied, so one buffer that is too small leaves
    // both buffers untouched.
    for (Text& t : texts) {
        std::uint32_t header = 0;
        if (read(t.leaf, header)) return st::InvalidData;
        const std::uint32_t length = header >> 16;
        if (length < kMinLeafLength) return st::InvalidData;
        // The length also counts the two descriptor quadlets. A length of 3 leaves one text
        // quadlet and needs 5 bytes with the terminator.
        t.quadlets = length - 2;
        const std::uint32_t needed = t.quadlets * 4 + 1;
        // A missing buffer is a size query and no error, while a buffer that is too small or has
        // no length pointer fails the call. The needed size is stored in either case if there is
        // somewhere to put it.
        if (!t.buffer || !t.length || *t.length < needed) {
            if (t.length) *t.length = needed;
            if (t.buffer) tooSmall = true;
        }
    }
    if (tooSmall) return st::InvalidData;
    for (Text& t : texts) {
        if (!t.buffer || !t.length) continue;
        std::uint32_t n = 0;
        bool ended = false;
        for (std::uint32_t i = 0; i < t.quadlets && !ended; ++i) {
            std::uint32_t q = 0;
            if (read(t.leaf + kLeafTextOffset + 4 * i, q)) return st::InvalidData;
            // Characters are taken from the most significant byte down, so 0x5A594E00 gives "ZYN"
            // and its zero byte ends the text.
            for (int shift = 24; shift >= 0 && !ended; shift -= 8) {
                const char c = static_cast<char>(q >> shift & 0xFF);
                if (c == 0 || n + 1 >= *t.length)
                    ended = true;
                else
                    t.buffer[n++] = c;
            }
        }
        // The terminator is not counted in the length returned.
        t.buffer[n] = '\0';
        *t.length = n;
    }
    return st::Success;
}
