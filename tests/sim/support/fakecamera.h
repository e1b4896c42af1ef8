// A small register-map camera for driver tests: a configuration ROM laid out as IIDC cameras have it
// (with switches to break it), plain read/write registers, request faults and an access log.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/camera/simcamera.h"

namespace simtest {

// Both switches swap an entry for another of the same size, so directory lengths and the fixed
// offsets in buildRom hold in any shape.
struct RomShape {
    bool commandBaseEntry = true;  // key 0x40 first in the unit dependent directory
    bool unitDirectoryEntry = true;
    // A nonzero value changes only the length field of the vendor leaf. The words stored stay the
    // same, so the model leaf does not move.
    std::uint32_t vendorLeafLength = 0;  // 0: as long as the text needs
};

// One map, space_, holds both the ROM and the registers, keyed by 48-bit bus address. An address
// missing from it fails with kAddressError, and the quadlet calls log the attempt before they look
// it up. Faults are only stored here: the read and write methods do not consult them.
class FakeCamera : public sim::SimCamera {
  public:
    static constexpr os::Status kAddressError = os::status::IoDevice;

    explicit FakeCamera(sim::CameraIdentity id, RomShape shape = {}) : id_(std::move(id)) { buildRom(shape); }

    // The serial is also the low chip ID, so fakes with different serials have different ROM
    // identities.
    static std::unique_ptr<FakeCamera> make(sim::DeviceKind kind, std::uint32_t serial, std::uint32_t bus = 0,
                                            std::string model = "Lumetra LM-1394", RomShape shape = {}) {
        sim::CameraIdentity id;
        id.profile = "fake";
        id.serial = serial;
        id.vendorId = sim::kMakerVendorId;
        id.chipIdHigh = 0x01;
        id.chipIdLow = serial;
        id.vendorName = "Zynetra";
        id.modelName = std::move(model);
        id.kind = kind;
        id.bus = bus;
        id.maxSpeed = 8;
        id.commandBase = 0xF00000;
        return std::make_unique<FakeCamera>(id, shape);
    }

    os::Status readQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t& value) override {
        std::lock_guard lock(mutex_);
        // Logged before the lookup, so a refused read shows up in the log too. On failure the
        // caller's value is left untouched.
        log_.push_back({false, address(high, low), 0});
        auto it = space_.find(address(high, low));
        if (it == space_.end()) return kAddressError;
        value = it->second;
        return os::status::Success;
    }
    os::Status writeQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t value) override {
        std::lock_guard lock(mutex_);
        log_.push_back({true, address(high, low), value});
        auto it = space_.find(address(high, low));
        if (it == space_.end()) return kAddressError;
        // A write to an existing ROM quadlet succeeds and is logged but changes nothing, which
        // keeps space_ in step with rom_.
        if (address(high, low) >= kRom && address(high, low) < kRom + 0x400) return os::status::Success;
        it->second = value;
        return os::status::Success;
    }
    // The lock is taken per quadlet inside readQuadlet; holding it here would deadlock, as the
    // mutex is not recursive. A block is therefore logged as single reads and is not atomic. It
    // stops at the first error, with the earlier quadlets already filled in.
    os::Status readBlock(std::uint16_t high, std::uint32_t low, std::uint32_t* q, std::uint32_t n) override {
        for (std::uint32_t i = 0; i < n; ++i)
            if (os::Status s = readQuadlet(high, low + 4 * i, q[i])) return s;
        return os::status::Success;
    }
    os::Status writeBlock(std::uint16_t high, std::uint32_t low, const std::uint32_t* q,
                          std::uint32_t n) override {
        // Quadlets written before a failing one stay written. With n of 0 nothing is logged and
        // the result is success.
        for (std::uint32_t i = 0; i < n; ++i)
            if (os::Status s = writeQuadlet(high, low + 4 * i, q[i])) return s;
        return os::status::Success;
    }

    const sim::CameraIdentity& identity() const override { return id_; }
    std::vector<std::uint32_t> configRom() const override { return rom_; }
    sim::RequestFaults faults() const override {
        std::lock_guard lock(mutex_);
        return faults_;
    }
    void setFaults(const sim::RequestFaults& f) override {
        std::lock_guard lock(mutex_);
        faults_ = f;
    }
    // Uses up one pending data error per call: a count of 2 gives true, true, then false.
    bool takeDataError() override {
        std::lock_guard lock(mutex_);
        if (faults_.dataErrorReads == 0) return false;
        --faults_.dataErrorReads;
        return true;
    }
    // Creates the register if it is missing, which makes that offset readable and writable over
    // the bus from then on. It leaves no entry in the access log.
    void setRegister(std::uint32_t offset, std::uint32_t value) override {
        std::lock_guard lock(mutex_);
        space_[command() + offset] = value;
    }
    std::uint32_t registerValue(std::uint32_t offset) const override {
        std::lock_guard lock(mutex_);
        auto it = space_.find(command() + offset);
        // A missing register reads as 0 here, just like one that holds 0; readQuadlet tells the
        // two apart.
        return it == space_.end() ? 0 : it->second;
    }
    std::vector<sim::Access> accessLog() const override {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // Values come in the order written, and include writes that were refused because the register
    // did not exist.
    std::vector<std::uint32_t> writesTo(std::uint32_t offset) const override {
        std::lock_guard lock(mutex_);
        std::vector<std::uint32_t> out;
        for (const auto& a : log_)
            if (a.write && a.address == command() + offset) out.push_back(a.value);
        return out;
    }
    void clearAccessLog() override {
        std::lock_guard lock(mutex_);
        log_.clear();
    }
    // There is no simulated time: the clock stays at zero, delays are ignored, and registers
    // change only through writes and setRegister.
    void setManualClock(bool) override {}
    void advance(std::chrono::microseconds) override {}
    std::chrono::microseconds now() const override { return {}; }
    void setOnePushDelay(std::chrono::microseconds) override {}
    void setValueSettingDelay(std::chrono::microseconds) override {}
    sim::StreamState streamState() const override { return {}; }
    void captureFactoryDefaults() override {}

    // CRC-16 with polynomial 0x1021, starting from 0 and taking four bits at a time from the top
    // of each quadlet. The single quadlet 0x00000001 gives 0x1021; no quadlets give 0.
    static std::uint16_t crc(const std::uint32_t* q, std::size_t n) {
        std::uint32_t c = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (int j = 28; j >= 0; j -= 4) {
                const std::uint32_t s = ((c >> 12) ^ (q[i] >> j)) & 0xF;
                c = ((c << 4) ^ (s << 12) ^ (s << 5) ^ s) & 0xFFFF;
            }
        return static_cast<std::uint16_t>(c);
    }

  private:
    static constexpr std::uint64_t kRom = 0xFFFFull << 32 | 0xF0000400u;
    static std::uint64_t address(std::uint16_t high, std::uint32_t low) {
        return std::uint64_t{high} << 32 | low;
    }
    // With the command base 0xF00000 that make sets, offset 0x800 lands at 0xFFFF F0F00800.
    std::uint64_t command() const { return 0xFFFFull << 32 | (0xF0000000u + id_.commandBase); }

    static std::vector<std::uint32_t> leaf(const std::string& text, std::uint32_t forcedLength) {
        std::vector<std::uint32_t> q = {0, 0, 0};
        for (std::size_t i = 0; i < text.size(); i += 4) {
            std::uint32_t w = 0;
            // Characters are packed from the high byte down, with zeros after the end of the text.
            for (std::size_t k = 0; k < 4; ++k)
                w |= std::uint32_t{i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u}
                     << (24 - 8 * k);
            q.push_back(w);
        }
        // Text that fills its last quadlet gets an extra zero one, so the string always ends in a
        // zero byte.
        if (text.size() % 4 == 0) q.push_back(0);
        const std::uint32_t len = forcedLength ? forcedLength : static_cast<std::uint32_t>(q.size() - 1);
        // The header does not count itself: "Zynetra" takes two quadlets after two zero ones, so
        // the length is 4. The CRC stops at the words that exist, so a forced length cannot make
        // it read past the vector.
        q[0] = len << 16 | crc(&q[1], std::min<std::size_t>(len, q.size() - 1));
        return q;
    }

    void buildRom(const RomShape& shape) {
        // Offsets are fixed: root at 5, unit directory at 10, dependent directory at 14, leaves after.
        std::vector<std::uint32_t> r(20, 0);
        r[1] = 0x31333934;
        r[2] = 0x20FF5003;
        r[3] = id_.vendorId << 8 | id_.chipIdHigh;
        r[4] = id_.chipIdLow;
        // A block's CRC covers the quadlets after its header, so headers are filled in after their
        // contents.
        r[0] = 4u << 24 | 4u << 16 | crc(&r[1], 4);
        // root directory: 5..9
        r[6] = 0x03000000 | id_.vendorId;
        r[7] = 0x0C0083C0;
        // Offsets count quadlets from the entry itself: 19 - 8 = 11 leads from index 8 to the leaf
        // at 19.
        r[8] = 0x8D000000 | (19 - 8);  // an unrelated leaf entry
        r[9] = shape.unitDirectoryEntry ? (0xD1000000u | (10 - 9)) : 0x17000001u;
        r[5] = 4u << 16 | crc(&r[6], 4);
        // unit directory: 10..13
        r[11] = 0x1200A02D;
        r[12] = 0x13000102;
        r[13] = 0xD4000000 | (14 - 13);
        r[10] = 3u << 16 | crc(&r[11], 3);
        // unit dependent directory: 14..18; leaves from 20 on
        const auto vendor = leaf(id_.vendorName, shape.vendorLeafLength);
        const auto model = leaf(id_.modelName, 0);
        const std::uint32_t vendorAt = 20, modelAt = 20 + static_cast<std::uint32_t>(vendor.size());
        // The entry holds the base in quadlets, so 0xF00000 is stored as 0x3C0000. commandBase
        // must be a multiple of 4 or the division loses its low bits.
        r[15] = shape.commandBaseEntry ? 0x40000000u | id_.commandBase / 4 : 0x38000010u;
        r[16] = 0x81000000u | (vendorAt - 16);
        r[17] = 0x82000000u | (modelAt - 17);
        r[18] = shape.commandBaseEntry ? 0x38000010u : 0x3C000000u;
        r[14] = 4u << 16 | crc(&r[15], 4);
        r[19] = 0;  // the 0x8D leaf: empty
        r.insert(r.end(), vendor.begin(), vendor.end());
        r.insert(r.end(), model.begin(), model.end());
        rom_ = r;
        // The ROM is copied into the address space so that bus reads return the same words as
        // configRom.
        for (std::size_t i = 0; i < rom_.size(); ++i) space_[kRom + 4 * i] = rom_[i];
        for (std::uint32_t off : {0x400u, 0x500u, 0x600u, 0x800u, 0x804u, 0x1F28u})
            space_[command() + off] = 0x80000000u | off;
    }

    sim::CameraIdentity id_;
    std::vector<std::uint32_t> rom_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::uint32_t> space_;
    sim::RequestFaults faults_;
    std::vector<sim::Access> log_;
};

// Cameras for a TestBus, from a list of fakes.
template <typename... T>
std::vector<std::unique_ptr<sim::SimCamera>> cameras(std::unique_ptr<T>... c) {
    // Filled by push_back because an initializer list would have to copy the unique_ptrs. The
    // comma fold keeps the order of the arguments.
    std::vector<std::unique_ptr<sim::SimCamera>> out;
    (out.push_back(std::move(c)), ...);
    return out;
}

}  // namespace simtest
