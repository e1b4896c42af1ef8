// The graph window's plot as a function of plain data: curves, the hatched selection, axes with ticks
// and labels, and the two titles, drawn into a picture of the graph rectangle's size.
#pragma once

#include <string>

#include "ui/graph/graphdata.h"
#include "ui/toolkit/drawingtools.h"
#include "ui/toolkit/geometry.h"

namespace toolkit {
class Painter;
}

namespace graph {

class GraphPlot {
  public:
    static constexpr int kMargin = 50;

    // Tick spacing along an axis of count steps: a labelled (major) tick every major steps, a tick
    // every minor steps. Counts below 1 give 1 and 1, so no caller divides by zero or loops forever.
    struct Divisions {
        int major = 1;
        int minor = 1;
    };
    static Divisions divisions(int count);

    static toolkit::Font horizontalFont();
    static toolkit::Font verticalFont();
    static toolkit::Brush hatchBrush();

    // Draws the whole picture over (0, 0, size): the frame, the selection when both ends are set (not
    // -1), the series, the axes and the titles. yTitle is replaced by "Percentage" on a percent axis.
    static void draw(toolkit::Painter& painter, toolkit::Size size, const GraphData& data, int selectionStart,
                     int selectionEnd, const std::string& xTitle, const std::string& yTitle);
    // The empty picture: a black frame around white.
    static void blank(toolkit::Painter& painter, toolkit::Size size);

    // Where value index x lands, for the hatched selection and the x ticks.
    static double xScale(toolkit::Size size, const GraphData& data);
};

}  // namespace graph
