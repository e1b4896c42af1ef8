// The driver interface against a driver whose answers overstate what they hold: lengths in the
// reply are never trusted past the buffers that carry them.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/abi.h"
#include "driver/interface.h"
#include "os/device.h"

namespace drv = zyn::abi;

namespace {

constexpr const char* kPath = "\\\\?\\overstating#1";

class OverstatingFile : public os::DeviceFile {
  public:
    os::Status control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* bytes, os::Overlapped*) override {
        if (code == drv::kBusInfo) {
            std::memmove(out, in, std::min(inSize, outSize));
            // A map that claims 0xFFFF quadlets; every quadlet that fits is 0xA5A5A5A5.
            for (std::size_t at = drv::businfo::kMapStart + 4; at + 4 <= outSize; at += 4)
                drv::putU32(out, at, 0xA5A5A5A5);
            // The length sits in the upper half of the map's first quadlet, so the fill above
            // starts four bytes later and leaves this word alone.
            drv::putU32(out, drv::businfo::kMapStart, 0xFFFFu << 16);
            *bytes = outSize;
            return os::status::Success;
        }
        if (code == drv::kGetConfigRomParts) {
            std::memmove(out, in, drv::rom::kSize);
            drv::putU32(out, drv::rom::kUnitDepDirSize, 8);
            drv::putU32(out, drv::rom::kVendorLeafSize, 16);
            drv::putU32(out, drv::rom::kModelLeafSize, 16);
            // The size query passes no pointers; only the second call has buffers to fill.
            if (void* dep = drv::getPtr(in, drv::rom::kUnitDepDirPtr)) {
                drv::putQuadlet(dep, 0, 0x00010000);
                // Key 0x40 with value 0x3C0000, counted in quadlets: times 4 it is the 0xF00000
                // the test expects as offset.
                drv::putQuadlet(dep, 4, 0x403C0000);
            }
            // Leaves of length 3 whose one text quadlet has no terminating zero.
            for (std::size_t ptr : {drv::rom::kVendorLeafPtr, drv::rom::kModelLeafPtr})
                if (void* leaf = drv::getPtr(in, ptr)) {
                    drv::putQuadlet(leaf, 0, 0x00030000);
                    drv::putQuadlet(leaf, 4, 0);
                    drv::putQuadlet(leaf, 8, 0);
                    // Bytes 12 to 15 are the last of the 16 reported, so a reader looking for a
                    // zero would leave the leaf.
                    std::memcpy(static_cast<char*>(leaf) + 12, "ABCD", 4);
                }
            *bytes = drv::rom::kSize;
            return os::status::Success;
        }
        return os::status::InvalidFunction;
    }
};

class OverstatingDriver : public os::DeviceDriver {
  public:
    bool handles(std::string_view path) const override { return path == kPath; }
    os::Status open(std::string_view, const os::OpenFlags&, std::unique_ptr<os::DeviceFile>& out) override {
        out = std::make_unique<OverstatingFile>();
        return os::status::Success;
    }
};

class DriverFaults : public ::testing::Test {
  protected:
    DriverFaults() { os::registerDriver(driver_); }
    // Without this, kPath would still be handled in later tests of the same process.
    ~DriverFaults() override { os::unregisterDriver(driver_.get()); }
    std::shared_ptr<OverstatingDriver> driver_ = std::make_shared<OverstatingDriver>();
};

TEST_F(DriverFaults, TopologyMapLengthIsClampedToTheReply) {
    std::vector<std::uint32_t> map;
    ASSERT_EQ(DriverReadTopologyMap(kPath, map), 0u);
    // 259 quadlets, although the map claims 65535.
    EXPECT_EQ(map.size(), (1072u - 36u) / 4u);
    for (std::uint32_t q : map) ASSERT_EQ(q, 0xA5A5A5A5u);
}

TEST_F(DriverFaults, LeafTextStopsAtTheLeafsEndAndTheCallersBuffer) {
    std::uint32_t vs = 0, ms = 0;
    ASSERT_EQ(DriverGetConfigRomParts(kPath, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &vs, &ms), 0u);
    EXPECT_EQ(vs, 5u);  // four text bytes and a terminator
    char vendor[32], model[3];
    std::memset(vendor, 'X', sizeof vendor);
    std::memset(model, 'X', sizeof model);
    std::uint32_t vendorSize = sizeof vendor, modelSize = sizeof model;
    std::uint32_t offset = 0;
    ASSERT_EQ(
        DriverGetConfigRomParts(kPath, 0, &offset, nullptr, nullptr, vendor, model, &vendorSize, &modelSize),
        0u);
    EXPECT_EQ(offset, 0xF00000u);
    EXPECT_STREQ(vendor, "ABCD");
    // Four characters and a terminator fill indexes 0 to 4; index 5 must keep its filler.
    EXPECT_EQ(vendor[5], 'X');
    // Comparing three bytes also checks the terminator: a buffer of 3 takes two characters.
    EXPECT_EQ(std::string(model, 3), std::string("AB\0", 3));
}

}  // namespace
