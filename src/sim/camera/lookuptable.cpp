/*
 * Lays out a look-up table in a memory region and converts between entry values and its big-endian
 * quadlets. The constructor publishes the geometry and fills the region through putEntry();
 * entry() and decode() read through the shared entryAt(). Both directions use the same
 * byteOffset(), and blockQuadlets() must follow the same row rule, or writes would run past the
 * region.
 */
#include "sim/camera/lookuptable.h"

namespace sim {
namespace {
std::uint32_t entryBytes(std::uint32_t bits) {
    return (bits + 7) / 8;
}
}  // namespace

// Three 10-bit channels need 6 bytes a row, padded to 2 quadlets, so 1024 entries take 2048
// quadlets. Narrow rows are summed in bytes first and rounded up once at the end.
std::uint32_t LookUpTable::blockQuadlets(std::uint32_t channels, std::uint32_t bitDepth,
                                         std::uint32_t entries) {
    const std::uint32_t c = channels == 0 ? 1 : channels;
    const std::uint32_t row = entryBytes(bitDepth) * c;
    const std::uint32_t rowQuadlets = (row + 3) / 4;
    if (rowQuadlets <= 1) return (entries * row + 3) / 4;
    return entries * rowQuadlets;
}

LookUpTable::LookUpTable(RegisterSpace& space, std::uint32_t base, const LutSpec& setup)
    : setup_(setup), channels_(setup.channels == 0 ? 1 : setup.channels) {
    // Without a table data_ stays null, which entry() answers with 0.
    if (!setup.present) {
        space.define(base + kInquiry, 0);
        space.define(base + kPointer, 0);
        return;
    }
    const std::uint32_t inquiry = 1u << 31 | (setup.channels & 7) << 26 | (setup.on ? 1u << 25 : 0) |
                                  (setup.bitDepth & 0xFF) << 16 | (setup.entries & 0xFFFF);
    // A table without a channel field cannot be switched: its on bit is not writable.
    space.define(base + kInquiry, inquiry, setup.channels == 0 ? 0 : 1u << 25, true);
    const std::uint32_t dataAddress = base + setup.dataOffset;
    // The pointer counts quadlets from the start of the register space, not bytes from base.
    space.define(base + kPointer, (dataAddress - kRegisterSpaceBase) / 4);
    data_ = &space.defineRegion(dataAddress, blockQuadlets(setup.channels, setup.bitDepth, setup.entries), true);
    // Power-up contents: the identity curve on every channel.
    const std::uint64_t top = (1ull << setup.bitDepth) - 1;
    for (std::uint32_t c = 0; c < channels_; ++c) {
        for (std::uint32_t i = 0; i < setup.entries; ++i) {
            // The 64-bit product cannot overflow, and the last entry reaches the full value. With
            // 1024 entries of 10 bits each entry equals its index. A single entry gets 0 instead
            // of a division by zero.
            const std::uint64_t v = setup.entries > 1 ? i * top / (setup.entries - 1) : 0;
            putEntry(c, i, static_cast<std::uint32_t>(v));
        }
    }
}

// channels must already be at least 1 here. For three 10-bit channels, channel 2 of entry 5 starts
// at 5 * 8 + 4 = byte 44.
std::size_t LookUpTable::byteOffset(std::uint32_t channels, std::uint32_t bitDepth, std::uint32_t channel,
                                   std::uint32_t index) {
    const std::uint32_t e = entryBytes(bitDepth);
    const std::uint32_t row = e * channels;
    const std::uint32_t rowQuadlets = (row + 3) / 4;
    const std::size_t rowStart =
        rowQuadlets <= 1 ? std::size_t{index} * row : std::size_t{index} * rowQuadlets * 4;
    return rowStart + std::size_t{channel} * e;
}

std::size_t LookUpTable::byteOffset(std::uint32_t channel, std::uint32_t index) const {
    return byteOffset(channels_, setup_.bitDepth, channel, index);
}

void LookUpTable::putEntry(std::uint32_t channel, std::uint32_t index, std::uint32_t value) {
    const std::uint32_t e = entryBytes(setup_.bitDepth);
    // Left alignment puts the unused bits at the bottom: 10-bit 0x3FF becomes 0xFFC0, written as
    // bytes FF and C0.
    const std::uint64_t aligned = static_cast<std::uint64_t>(value) << (e * 8 - setup_.bitDepth);
    std::size_t at = byteOffset(channel, index);
    auto& words = data_->data();
    for (std::uint32_t b = 0; b < e; ++b, ++at) {
        const std::uint32_t byte = static_cast<std::uint32_t>(aligned >> (8 * (e - 1 - b))) & 0xFF;
        const std::uint32_t shift = 24 - 8 * (at % 4);
        // Clearing the old byte first leaves the neighbouring entries in the quadlet intact.
        words[at / 4] = (words[at / 4] & ~(0xFFu << shift)) | byte << shift;
    }
}

std::uint32_t LookUpTable::entryAt(const std::vector<std::uint32_t>& words, std::uint32_t channels,
                                   std::uint32_t bitDepth, std::uint32_t channel, std::uint32_t index) {
    const std::uint32_t e = entryBytes(bitDepth);
    std::size_t at = byteOffset(channels, bitDepth, channel, index);
    std::uint64_t v = 0;
    for (std::uint32_t b = 0; b < e; ++b, ++at) {
        // Quadlets beyond the end count as 0, so a block read short still decodes.
        const std::uint32_t word = at / 4 < words.size() ? words[at / 4] : 0;
        v = v << 8 | ((word >> (24 - 8 * (at % 4))) & 0xFF);
    }
    return static_cast<std::uint32_t>(v >> (e * 8 - bitDepth));
}

std::uint32_t LookUpTable::entry(std::uint32_t channel, std::uint32_t index) const {
    if (data_ == nullptr) return 0;
    return entryAt(data_->data(), channels_, setup_.bitDepth, channel, index);
}

std::vector<std::uint32_t> LookUpTable::decode(std::uint32_t channels, std::uint32_t bitDepth,
                                               std::uint32_t entries, const std::vector<std::uint32_t>& quadlets) {
    const std::uint32_t c = channels == 0 ? 1 : channels;
    std::vector<std::uint32_t> out(std::size_t{c} * entries);
    for (std::uint32_t ch = 0; ch < c; ++ch)
        for (std::uint32_t i = 0; i < entries; ++i) out[std::size_t{ch} * entries + i] = entryAt(quadlets, c, bitDepth, ch, i);
    return out;
}

}  // namespace sim
