// The configuration ROM parts request answered from a node's ROM (host-order quadlets from
// 0xF0000400): the bus information block and the unit, unit-dependent, vendor and model blocks the
// directories point at, copied to the caller's buffers in bus order with their sizes. Shared by the
// drivers that serve the request, so every driver fills it alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/abi.h"
#include "os/status.h"

namespace zyn::abi::rom {

struct Block {
    std::size_t start = 0;  // quadlet index in the ROM
    std::size_t count = 0;  // quadlets, header included; 0 = absent
};

struct Layout {
    Block unitDir, unitDepDir, vendorLeaf, modelLeaf;
};

// Follows a directory entry (key, 24-bit offset) to the block it points at.
inline Block follow(const std::vector<std::uint32_t>& rom, const Block& dir, std::uint8_t key) {
    for (std::size_t i = dir.start + 1; i < dir.start + dir.count && i < rom.size(); ++i) {
        if (rom[i] >> 24 != key) continue;
        const std::size_t at = i + (rom[i] & 0xFFFFFF);
        if (at >= rom.size()) return {};
        const std::size_t len = std::min<std::size_t>((rom[at] >> 16) + 1, rom.size() - at);
        return {at, len};
    }
    return {};
}

inline Layout locate(const std::vector<std::uint32_t>& rom) {
    Layout l;
    if (rom.empty()) return l;
    const std::size_t rootAt = 1 + (rom[0] >> 24);
    if (rootAt >= rom.size()) return l;
    const Block root{rootAt, std::min<std::size_t>((rom[rootAt] >> 16) + 1, rom.size() - rootAt)};
    l.unitDir = follow(rom, root, kKeyUnitDirectory);
    if (l.unitDir.count) l.unitDepDir = follow(rom, l.unitDir, kKeyUnitDependentDirectory);
    if (l.unitDepDir.count) {
        l.vendorLeaf = follow(rom, l.unitDepDir, kKeyVendorNameLeaf);
        l.modelLeaf = follow(rom, l.unitDepDir, kKeyModelNameLeaf);
    }
    return l;
}

// The text of a ROM leaf: header, two quadlets of specifier and language, then ASCII in bus order.
inline std::string leafText(const std::vector<std::uint32_t>& rom, const Block& leaf) {
    std::string text;
    for (std::size_t i = leaf.start + 3; i < leaf.start + leaf.count && i < rom.size(); ++i)
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char c = static_cast<char>(rom[i] >> shift);
            if (c == '\0') return text;
            text += c;
        }
    return text;
}

// The value of `key` in the unit directory, or `missing`.
inline std::uint32_t unitValue(const std::vector<std::uint32_t>& rom, std::uint8_t key, std::uint32_t missing) {
    const Layout l = locate(rom);
    for (std::size_t i = l.unitDir.start + 1; l.unitDir.count && i < l.unitDir.start + l.unitDir.count; ++i)
        if (rom[i] >> 24 == key) return rom[i] & 0xFFFFFF;
    return missing;
}

// Fills the 88-byte request `in` into `out` (they may be one buffer). InsufficientBuffer when a
// given buffer is too small for its part (the sizes still tell what is needed).
inline os::Status answer(const std::vector<std::uint32_t>& rom, const std::uint8_t* in, void* out,
                         std::uint32_t* bytes) {
    const Layout l = locate(rom);
    struct Field {
        std::size_t sizeAt, ptrAt;
        const Block& part;
    };
    const Field fields[] = {{kUnitDirSize, kUnitDirPtr, l.unitDir},
                            {kUnitDepDirSize, kUnitDepDirPtr, l.unitDepDir},
                            {kVendorLeafSize, kVendorLeafPtr, l.vendorLeaf},
                            {kModelLeafSize, kModelLeafPtr, l.modelLeaf}};
    bool tooSmall = false;
    for (const Field& f : fields) {
        auto* dest = static_cast<std::uint8_t*>(getPtr(in, f.ptrAt));
        const std::uint32_t have = getU32(in, f.sizeAt);
        const auto need = static_cast<std::uint32_t>(4 * f.part.count);
        if (dest && have < need) tooSmall = true;
        if (dest && have >= need)
            for (std::size_t i = 0; i < f.part.count; ++i) putQuadlet(dest, 4 * i, rom[f.part.start + i]);
    }
    if (void* dest = getPtr(in, kBusInfoPtr)) {
        std::uint8_t block[kBusInfoBytes] = {};
        for (std::size_t i = 0; i < kBusInfoBytes / 4 && i < rom.size(); ++i) putQuadlet(block, 4 * i, rom[i]);
        std::memcpy(dest, block, kBusInfoBytes);
    }
    std::memmove(out, in, kSize);
    for (const Field& f : fields) putU32(out, f.sizeAt, static_cast<std::uint32_t>(4 * f.part.count));
    *bytes = kSize;
    return tooSmall ? os::status::InsufficientBuffer : os::status::Success;
}

}  // namespace zyn::abi::rom
