// What a simulated camera sends as frame `sequence` in its present mode and settings, for tests that
// check that a frame arrived whole. The turning bar depends on the time; pixels away from it (the
// frame's corners, for instance) do not.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/camera/simcamera.h"
#include "sim/driver/framepattern.h"

namespace simtest {

inline std::vector<std::uint8_t> expectedFrame(const sim::SimCamera& camera, std::uint64_t sequence) {
    const sim::StreamState state = camera.streamState();
    const sim::FrameGeometry g = sim::FrameGeometry::of(state);
    return sim::FramePattern::render(g, sim::SensorSettings::read(camera, state, g), 0, sequence);
}

}  // namespace simtest
