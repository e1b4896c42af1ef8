// A settings page in a settings sheet, bound to a camera context on a simulated bus.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "sim/driver/testbus.h"
#include "ui/settings/cguipropertysheet.h"
#include "ui/settings/propertymanager.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/testdriver.h"

namespace pagetest {

// Puts one settings page in a sheet and binds it to a camera on a simulated bus. The constructor
// builds the bus, finds the camera by its serial number and binds the page, all before a window
// exists. Tests can therefore set registers or queue answers first and then call open(), which
// creates the windows and drains the driver.
template <typename Page>
struct PageOnCamera {
    // Members are destroyed in reverse order, so the sheet goes before the page, and the context
    // before the bus that holds its camera.
    std::unique_ptr<sim::TestBus> bus;
    std::unique_ptr<ZYNCameraContext> ctx;
    toolkit::TestDriver driver;
    PropertyManager manager;
    Page page;
    CGUIPropertySheet sheet;

    explicit PageOnCamera(const std::string& profile, std::uint32_t serial = 1234)
        : bus(std::make_unique<sim::TestBus>(std::initializer_list<sim::CameraChoice>{{profile, serial}})) {
        ctx = std::make_unique<ZYNCameraContext>();
        EXPECT_EQ(ctx->busMaster->Refresh(), 0u);
        EXPECT_EQ(vistrelInitializeFromSerialNumber(ctx.get(), serial), 0u);
        EXPECT_TRUE(manager.attachCamera(ctx.get()));
        page.bindCamera(ctx.get(), &manager, nullptr);
        sheet.addSettingsPage(&page);
    }
    ~PageOnCamera() {
        if (sheet.exists()) sheet.destroy();
    }
    bool open() {
        if (!sheet.create()) return false;
        sheet.show(true);
        driver.drain();
        return page.exists();
    }
    sim::SimCamera& camera() { return bus->camera(0); }
    // The result of item() is dereferenced directly, so the id must name one of the page's
    // controls.
    toolkit::Control& control(int id) { return *page.item(id); }
    std::string text(int id) { return page.item(id)->text(); }
    std::vector<std::uint32_t> writes(std::uint32_t offset) { return camera().writesTo(offset); }
};

}  // namespace pagetest
