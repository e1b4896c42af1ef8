// Look-up table geometry and data layouts: padded rows for wide rows, packed rows for narrow ones.
#include <gtest/gtest.h>

#include "camerafixture.h"
#include "sim/camera/lookuptable.h"

namespace {

using simtest::Camera;

TEST(LookUpTable, BlockSizesFollowTheRowLayout) {
    const struct {
        std::uint32_t channels, bits, entries, quadlets;
    } cases[] = {
        {3, 10, 1024, 2048},  // 6-byte rows, padded to 2 quadlets
        {2, 8, 256, 128},     // 2-byte rows, packed
        {0, 8, 256, 64},      // no channel field: one channel
        {1, 12, 4096, 2048},  // 2-byte rows, packed
        {4, 8, 256, 256},     // exactly one quadlet per row
        {3, 16, 10, 20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::LookUpTable::blockQuadlets(c.channels, c.bits, c.entries), c.quadlets)
            << c.channels << "x" << c.bits << "x" << c.entries;
    }
}

// Entry e of channel c from the block, as the core reads it.
std::uint32_t entryOf(const std::vector<std::uint32_t>& block, std::uint32_t channels, std::uint32_t bits,
                      std::uint32_t e, std::uint32_t c) {
    const std::uint32_t E = (bits + 7) / 8, R = E * (channels ? channels : 1), Q = (R + 3) / 4;
    const std::size_t row = Q == 1 ? std::size_t{e} * R : std::size_t{e} * Q * 4;
    std::uint64_t v = 0;
    for (std::uint32_t b = 0; b < E; ++b) {
        const std::size_t at = row + std::size_t{E} * c + b;
        v = v << 8 | ((block[at / 4] >> (24 - 8 * (at % 4))) & 0xFF);
    }
    return static_cast<std::uint32_t>(v >> (E * 8 - bits));
}

TEST(LookUpTable, ColourCameraHasThreePaddedTenBitChannelsWithALinearStart) {
    Camera camera("colour-f7");
    const std::uint32_t inq = camera.read(0x1A40);
    EXPECT_EQ(inq, 0x8C0A0400u);
    const std::uint32_t address = sim::kRegisterSpaceBase + 4 * camera.read(0x1A44);
    std::vector<std::uint32_t> block(2048);
    ASSERT_EQ(camera->readBlock(sim::kCsrHigh, address, block.data(), 2048), 0u);
    for (std::uint32_t e : {0u, 1u, 512u, 1023u}) {
        for (std::uint32_t c = 0; c < 3; ++c) EXPECT_EQ(entryOf(block, 3, 10, e, c), e);
    }
    // Row 1: channel 0 in bytes 8..9, left-aligned; the row's padding stays zero.
    EXPECT_EQ(block[2], (1u << 6) << 16 | (1u << 6));
    EXPECT_EQ(block[3] & 0xFFFF, 0u);
    // One more quadlet is off the table.
    std::uint32_t v = 0;
    EXPECT_EQ(camera->readQuadlet(sim::kCsrHigh, address + 4 * 2048, v), os::status::GenFailure);

    block[4] = 0xFFC00000 | (block[4] & 0xFFFF);  // entry 2, channel 0 = 1023
    ASSERT_EQ(camera->writeBlock(sim::kCsrHigh, address, block.data(), 2048), 0u);
    std::vector<std::uint32_t> back(2048);
    ASSERT_EQ(camera->readBlock(sim::kCsrHigh, address, back.data(), 2048), 0u);
    EXPECT_EQ(entryOf(back, 3, 10, 2, 0), 1023u);
    EXPECT_EQ(entryOf(back, 3, 10, 2, 1), 2u);
}

TEST(LookUpTable, TwoEightBitChannelsArePackedTwoEntriesPerQuadlet) {
    Camera orna("adapter", 1, 2);
    EXPECT_EQ(orna.read(0x1A40), 0x88080100u);
    const std::uint32_t address = sim::kRegisterSpaceBase + 4 * orna.read(0x1A44);
    std::vector<std::uint32_t> block(128);
    ASSERT_EQ(orna->readBlock(sim::kCsrHigh, address, block.data(), 128), 0u);
    // Entry e of channel 1 is byte 2e + 1 of the block.
    EXPECT_EQ(block[0], 0x00000101u);
    EXPECT_EQ(entryOf(block, 2, 8, 255, 1), 255u);
    orna.write(0x1A40, 0x02000000);
    EXPECT_EQ(orna.read(0x1A40), 0x8A080100u);
}

TEST(LookUpTable, TableWithoutChannelFieldCannotBeSwitched) {
    Camera mono("mono-fixed");
    EXPECT_EQ(mono.read(0x1A40), 0x82080100u);
    mono.write(0x1A40, 0);
    EXPECT_EQ(mono.read(0x1A40), 0x82080100u);
    std::vector<std::uint32_t> block(64);
    ASSERT_EQ(
        mono->readBlock(sim::kCsrHigh, sim::kRegisterSpaceBase + 4 * mono.read(0x1A44), block.data(), 64),
        0u);
    EXPECT_EQ(block[0], 0x00010203u);
}

}  // namespace
