// The camera's automatic adjustments, made after each frame: auto exposure moves the shutter (and,
// beyond the shutter's range, the gain) or the gain alone until the frame's mean reaches the auto
// exposure level; auto and one-push white balance move V/R and U/B until the chart's neutral patch
// comes out grey. Each step is written through the camera's register accessors, as the camera's own
// firmware would change its registers.
#pragma once

#include "sim/camera/simcamera.h"
#include "sim/driver/sensorsettings.h"

namespace sim {

class SensorControl {
  public:
    // The level auto exposure aims at, 0..1: the Auto Exposure feature's value within its range.
    static double exposureTarget(const SimCamera& camera);
    // One step from the frame just made with `settings`, whose mean level was `mean`.
    static void adjust(SimCamera& camera, const SensorSettings& settings, double mean);
};

}  // namespace sim
