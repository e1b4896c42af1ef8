// What a graph page hands the sheet to draw: its series and the axes they are drawn on.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/toolkit/drawingtools.h"

namespace graph {

struct GraphData {
    // One entry per series; an empty series is not shown.
    std::vector<std::vector<std::uint32_t>> series;
    int yMin = 0;
    int yMax = 0;
    int yStep = 1;
    int xMin = 0;
    int xMax = 0;
    int xGroup = 1;                  // consecutive values summed into one plotted point
    int percentMax = -1;             // -1: a value axis; else the y axis reads 0% .. percentMax%
    std::vector<toolkit::Pen> pens;  // one per series, in series order
};

}  // namespace graph
