// Pens, brushes and fonts as plain values: what a page chooses before it draws.
#pragma once

#include <string>
#include <utility>

#include "ui/toolkit/colour.h"

namespace toolkit {

struct Pen {
    enum class Style { Solid, Dash, Dot, Null };
    Pen() = default;
    Pen(Style style, int width = 1, ColourRef colour = 0) : style(style), width(width), colour(colour) {}

    Style style = Style::Solid;
    int width = 1;
    ColourRef colour = 0;
};

struct Brush {
    enum class Style { Solid, Null, DiagonalCross, Cross, Horizontal, Vertical };
    Brush() = default;
    Brush(Style style, ColourRef colour = Colour::rgb(255, 255, 255)) : style(style), colour(colour) {}

    Style style = Style::Solid;
    ColourRef colour = Colour::rgb(255, 255, 255);
};

struct Font {
    Font() = default;
    Font(std::string family, int height, bool italic = false, bool bold = false, int escapement = 0)
        : family(std::move(family)), height(height), italic(italic), bold(bold), escapement(escapement) {}

    std::string family = "DejaVu Sans";
    int height = 12;  // character height in pixels
    bool italic = false;
    bool bold = false;
    int escapement = 0;  // tenths of a degree, counter-clockwise: 900 reads upwards
};

// Text alignment: one horizontal and one vertical choice, or-ed.
namespace align {
constexpr unsigned Left = 0;
constexpr unsigned HCentre = 1;
constexpr unsigned Right = 2;
constexpr unsigned Top = 0;
constexpr unsigned VCentre = 4;
constexpr unsigned Bottom = 8;
constexpr unsigned Baseline = 16;  // point form only: y is the baseline
}  // namespace align

}  // namespace toolkit
