// A context bound to a simulated camera whose isochronous engine runs on a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include "core/zyncontextstream.h"
#include "driver/abi.h"
#include "modelcontext.h"
#include "sim/driver/framepattern.h"
#include "sim/support/expectedframe.h"

namespace streamtest {

using Pacing = sim::IsochronousEngine::Pacing;
constexpr std::uint32_t kIsoEn = 0x614;
constexpr std::uint32_t kIsoChannel = 0x60C;

struct StreamContext : modeltest::ModelContext {
    explicit StreamContext(const std::string& profile = "colour-f7", std::uint32_t serial = 1234,
                           Pacing pacing = Pacing::Manual)
        : ModelContext(profile, serial) {
        // The engine is reached through the bus, which the base class must have built first, so
        // the pacing is set in the body. Tests here that wait in lockFrame pass Unpaced instead of
        // the default.
        engine().setPacing(pacing);
    }
    sim::IsochronousEngine& engine() { return bus.driver().isochronous(); }
    ZYNCameraStream& stream() { return *ctx.streaming->stream(); }
    // Returns copies in the order the driver logged them, so a later clearRequests leaves the
    // result intact.
    std::vector<sim::LoggedRequest> requests(std::uint32_t code) {
        std::vector<sim::LoggedRequest> out;
        for (auto& r : bus.driver().requests())
            if (r.code == code) out.push_back(r);
        return out;
    }
    // Reads the serial and sequence stamped into the pixels and checks both against the camera and
    // the frame's own record. A mismatch fails the test without stopping it, and the stamped
    // number is still returned.
    std::uint32_t sequenceOf(const ZYNCameraStream::Frame& f) {
        std::uint32_t serial = 0, seq = 0;
        sim::FramePattern::readStamp(f.data, &serial, &seq);
        EXPECT_EQ(serial, sim().identity().serial);
        EXPECT_EQ(seq, f.sequence);
        return seq;
    }
};

}  // namespace streamtest
