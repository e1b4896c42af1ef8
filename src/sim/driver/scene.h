// What the simulated cameras look at: a test chart laid out on the sensor, the same for every camera and
// every mode. Grey steps from black to white across the top, a 24-patch colour chart, a Siemens star,
// a label of fine text and, bottom right, a disc whose bar turns once every four seconds. Positions are
// sensor pixels of a sensor of w x h; colours are levels 0..4095 per channel on the scale of the chart's
// printed sRGB values, so a camera that passes the light through unchanged shows those values.
#pragma once

#include <cstdint>

namespace sim {

class Scene {
  public:
    static constexpr std::uint32_t kLevels = 4096;
    static constexpr std::uint32_t kGreySteps = 12;
    static constexpr std::uint32_t kPatches = 24;
    static constexpr std::uint32_t kNeutralPatch = 21;  // the middle grey of the chart's bottom row
    static constexpr std::uint32_t kAngleSteps = 256;   // positions of the turning bar per revolution
    static constexpr std::uint64_t kTurnUs = 4000000;   // one revolution

    struct Box {
        double x0, y0, x1, y1;
    };

    // The turning bar at one angle step: from the disc's centre along (ux, uy).
    struct Bar {
        double cx, cy, ux, uy, length, half;
    };

    // The still part of the scene at (x, y) (the disc included, without its bar).
    static void stillColour(double x, double y, double w, double h, std::uint16_t rgb[3]);
    static Bar barAt(double w, double h, std::uint32_t step);
    // The bar's colour at (x, y); false off the bar.
    static bool barColour(const Bar& bar, double x, double y, std::uint16_t rgb[3]);
    // The part of the sensor's rows y0..y1 the bar covers, from x0 to x1; false when it misses them.
    static bool barSpan(const Bar& bar, double y0, double y1, double& x0, double& x1);
    static std::uint32_t angleStep(std::uint64_t timeUs);

    // The chart: patch i (row by row, 6 per row) and its printed sRGB colour; grey step i of kGreySteps.
    static Box patchBox(std::uint32_t i, double w, double h);
    static const std::uint8_t* patchSrgb(std::uint32_t i);
    static Box greyStepBox(std::uint32_t i, double w, double h);
};

}  // namespace sim
