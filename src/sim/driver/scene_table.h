// The scene's data tables (scene_table.cpp).
#pragma once

#include <cstdint>

namespace sim::scene {

struct Glyph {
    char c;
    std::uint8_t rows[7];
};
struct TextLine {
    const char* text;
    double top, height;  // fractions of the sensor height
};

extern const std::uint8_t kChart[24][3];
extern const Glyph kGlyphs[];
extern const std::uint32_t kGlyphCount;
extern const TextLine kText[];
extern const std::uint32_t kTextLines;

}  // namespace sim::scene
