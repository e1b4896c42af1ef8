// Small helpers for tests that talk to a simulated camera directly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/camera/simcamera.h"

namespace simtest {

// Builds one simulated camera from a named profile and lets a test read and write its registers as
// plain values. makeCamera makes all the profile's cameras, keeps the one at index, and returns
// null with a test failure recorded when there is none. Camera owns the result and adds the
// camera's command base to relative offsets; its methods use the pointer unchecked, so the profile
// and index must exist.
inline std::unique_ptr<sim::SimCamera> makeCamera(const std::string& profile, std::uint32_t serial = 4242,
                                                  std::size_t index = 0, const sim::ProfileOptions& options = {}) {
    std::string error;
    auto cameras = sim::makeProfileCameras(profile, serial, options, &error);
    EXPECT_GT(cameras.size(), index) << error;
    // EXPECT_GT records a failure but carries on, so the index is tested again before it is used.
    if (cameras.size() <= index) return nullptr;
    return std::move(cameras[index]);
}

// A camera and relative register access, as the core's register part forms the addresses.
struct Camera {
    std::unique_ptr<sim::SimCamera> cam;
    explicit Camera(const std::string& profile, std::uint32_t serial = 4242, std::size_t index = 0,
                    const sim::ProfileOptions& options = {})
        : cam(makeCamera(profile, serial, index, options)) {}

    std::uint32_t base() const { return sim::kRegisterSpaceBase + cam->identity().commandBase; }
    std::uint32_t read(std::uint32_t offset) const {
        // A recognisable value to return if the read fails without filling v.
        std::uint32_t v = 0xDEADDEAD;
        EXPECT_EQ(cam->readQuadlet(sim::kCsrHigh, base() + offset, v), 0u) << std::hex << "offset 0x" << offset;
        return v;
    }
    void write(std::uint32_t offset, std::uint32_t value) const {
        EXPECT_EQ(cam->writeQuadlet(sim::kCsrHigh, base() + offset, value), 0u) << std::hex << "offset 0x" << offset;
    }
    std::uint32_t readAbs(std::uint32_t address) const {
        std::uint32_t v = 0xDEADDEAD;
        EXPECT_EQ(cam->readQuadlet(sim::kCsrHigh, address, v), 0u) << std::hex << "address 0x" << address;
        return v;
    }
    void writeAbs(std::uint32_t address, std::uint32_t value) const {
        EXPECT_EQ(cam->writeQuadlet(sim::kCsrHigh, address, value), 0u) << std::hex << "address 0x" << address;
    }
    sim::SimCamera* operator->() const { return cam.get(); }
};

}  // namespace simtest
