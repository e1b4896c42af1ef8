// Colours travel through the toolkit as 0x00BBGGRR values, the form the pages' tables are written in;
// this is the one place that turns them into Qt colours and back.
#pragma once

#include <cstdint>

class QColor;

namespace toolkit {

using ColourRef = std::uint32_t;

class Colour {
  public:
    static constexpr ColourRef rgb(int r, int g, int b) {
        return static_cast<ColourRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
    }
    static constexpr int red(ColourRef c) { return static_cast<int>(c & 0xFF); }
    static constexpr int green(ColourRef c) { return static_cast<int>((c >> 8) & 0xFF); }
    static constexpr int blue(ColourRef c) { return static_cast<int>((c >> 16) & 0xFF); }

    static QColor toQt(ColourRef c);
    static ColourRef fromQt(const QColor& c);
};

}  // namespace toolkit
