// The simulated camera's output look-up table: the inquiry/switch register (0x1A40), the data block
// pointer (0x1A44) and the data block. Entries take ceil(bits / 8) bytes, most significant first and
// left-aligned; one row holds the entry of every channel; rows that fit one quadlet are packed back to
// back, wider rows are padded to whole quadlets.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/camera/cameraprofile.h"
#include "sim/camera/registerspace.h"

namespace sim {

class LookUpTable {
public:
    static constexpr std::uint32_t kInquiry = 0x1A40, kPointer = 0x1A44;

    LookUpTable(RegisterSpace& space, std::uint32_t base, const LutSpec& setup);

    // Data block size in quadlets for a geometry.
    static std::uint32_t blockQuadlets(std::uint32_t channels, std::uint32_t bitDepth, std::uint32_t entries);
    // A data block's entries, channel after channel (`entries` per channel), from its quadlets.
    static std::vector<std::uint32_t> decode(std::uint32_t channels, std::uint32_t bitDepth, std::uint32_t entries,
                                             const std::vector<std::uint32_t>& quadlets);
    // The value of one entry of one channel, as the data block holds it.
    std::uint32_t entry(std::uint32_t channel, std::uint32_t index) const;

private:
    void putEntry(std::uint32_t channel, std::uint32_t index, std::uint32_t value);
    std::size_t byteOffset(std::uint32_t channel, std::uint32_t index) const;
    static std::size_t byteOffset(std::uint32_t channels, std::uint32_t bitDepth, std::uint32_t channel,
                                  std::uint32_t index);
    static std::uint32_t entryAt(const std::vector<std::uint32_t>& words, std::uint32_t channels,
                                 std::uint32_t bitDepth, std::uint32_t channel, std::uint32_t index);

    LutSpec setup_;
    std::uint32_t channels_ = 1;  // the channel field, 0 taken as 1
    MemoryRegion* data_ = nullptr;
};

}  // namespace sim
