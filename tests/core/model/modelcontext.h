// A simulated bus with a camera context bound to one of its cameras, the way a host binds one: the
// camera object and all its parts come from the bus master's enumeration.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#include "core/zynbusmaster.h"
#include "core/zyncamera.h"
#include "core/zyncameracontext.h"
#include "modelbus.h"

namespace modeltest {

// Any context kind outside 0..2 accepts every camera.
constexpr std::uint32_t kAnyCamera = 99;

struct ModelContext {
    ModelContext(const std::string& profileName, std::uint32_t serial, std::uint32_t speed = 0)
        : bus{{sim::CameraChoice{profileName, serial}}} {
        bind(serial, speed);
    }
    ModelContext(std::unique_ptr<sim::SimCamera> camera, std::uint32_t speed = 0)
        : bus(one(std::move(camera))) {
        bind(bus.camera(0).identity().serial, speed);
    }
    // With a speed value, both bus speeds are chosen before the camera is bound.
    void bind(std::uint32_t serial, std::uint32_t speed) {
        ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
        if (speed != 0) {
            ASSERT_EQ(vistrelSetBusSpeeds(&ctx, speed, speed), 0u);
        }
        ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, serial), 0u);
        for (std::size_t i = 0; i < bus.cameraCount(); ++i) {
            if (bus.camera(i).identity().serial == serial) at = i;
        }
        sim().clearAccessLog();
    }
    ZYNCamera& camera() { return *ctx.shared.camera; }
    sim::SimCamera& sim() { return bus.camera(at); }
    std::size_t writeCount() {
        std::size_t n = 0;
        for (const auto& a : sim().accessLog()) n += a.write ? 1 : 0;
        return n;
    }

    sim::TestBus bus;
    ZYNCameraContext ctx{kAnyCamera};
    std::size_t at = 0;
};

}  // namespace modeltest
