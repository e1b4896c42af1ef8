// A simulated bus with one camera and a register part bound to it, the way the camera object binds
// its own: every test of the model parts reaches the camera through the real driver path.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/zyncamerareg.h"
#include "sim/camera/cameraprofile.h"
#include "sim/camera/simiidccamera.h"
#include "sim/driver/testbus.h"

namespace modeltest {

inline std::vector<std::unique_ptr<sim::SimCamera>> one(std::unique_ptr<sim::SimCamera> camera) {
    std::vector<std::unique_ptr<sim::SimCamera>> v;
    v.push_back(std::move(camera));
    return v;
}

// A built-in profile changed by the test (a table of another geometry, another mode set, ...).
inline std::unique_ptr<sim::SimCamera> cameraOf(const sim::CameraProfile& p, std::uint32_t serial) {
    return std::make_unique<sim::SimIidcCamera>(p, serial, 0);
}
inline sim::CameraProfile profile(const std::string& name, std::size_t index = 0) {
    return sim::builtInProfile(name).at(index);
}

struct ModelBus {
    ModelBus(const std::string& profileName, std::uint32_t serial, std::size_t index = 0)
        : bus{{sim::CameraChoice{profileName, serial}}}, at(index) {
        attach();
    }
    explicit ModelBus(std::unique_ptr<sim::SimCamera> camera) : bus(one(std::move(camera))) { attach(); }

    sim::SimCamera& camera() { return bus.camera(at); }
    std::uint32_t base() const { return base_; }
    // Writes that reached an absolute address (high part 0xFFFF).
    std::vector<std::uint32_t> writesAt(std::uint32_t low) {
        std::vector<std::uint32_t> out;
        for (const auto& a : camera().accessLog())
            if (a.write && a.address == (0xFFFFull << 32 | low)) out.push_back(a.value);
        return out;
    }
    std::size_t writeCount() {
        std::size_t n = 0;
        for (const auto& a : camera().accessLog()) n += a.write ? 1 : 0;
        return n;
    }
    std::uint32_t readAbsolute(std::uint32_t low) {
        std::uint32_t v = 0;
        EXPECT_EQ(reg.ReadQuadletAbsolute(low, &v), 0u);
        return v;
    }
    float readFloat(std::uint32_t low) { return std::bit_cast<float>(readAbsolute(low)); }

    sim::TestBus bus;
    ZYNCameraReg reg;
    std::size_t at = 0;

  private:
    void attach() {
        reg.setDevicePath(bus.path(at).c_str());
        reg.setNodeId(bus.nodeId(at));
        base_ = 0xF0000000u + camera().identity().commandBase;
        reg.setCommandBase(base_);
        camera().clearAccessLog();
    }
    std::uint32_t base_ = 0;
};

}  // namespace modeltest
