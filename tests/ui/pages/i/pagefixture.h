// A settings sheet holding one page under test and a second page to switch to, bound to a camera on a
// simulated bus of the profile the test names.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "sim/driver/testbus.h"
#include "ui/settings/cguipropertysheet.h"
#include "ui/settings/guilibproppage.h"
#include "ui/settings/propertymanager.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/testdriver.h"

namespace pagetest {

// A test calls bind, which puts a camera context on the bus and hands it to the manager and both
// pages, and then open, which creates and shows the sheet. The accessors read controls, so they
// need an opened page. The assertions inside bind and open leave only those functions, so after a
// failure there the test body still goes on.
class OtherPage : public GuiLibPropPage {
  public:
    OtherPage() : GuiLibPropPage(toolkit::DialogTemplate(501, "Other", {100, 100})) {}
    const char* runtimeClassName() const override { return "CVisExtendedDlgPage"; }
};

template <typename Page>
struct PageFixture : ::testing::Test {
    // Declared first and so destroyed last, after the context, the pages and the sheet.
    std::unique_ptr<sim::TestBus> bus;
    ZYNCameraContext ctx;
    toolkit::TestDriver driver;
    PropertyManager manager;
    Page page;
    OtherPage other;
    CGUIPropertySheet sheet;

    void bind(const char* profile, std::uint32_t serial = 1234) {
        bind(std::make_unique<sim::TestBus>(std::initializer_list<sim::CameraChoice>{{profile, serial}}),
             serial);
    }
    // Takes over a bus the test has built, for cameras with an altered profile. The serial must
    // belong to a camera on it.
    void bind(std::unique_ptr<sim::TestBus> testBus, std::uint32_t serial) {
        bus = std::move(testBus);
        ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
        ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, serial), 0u);
        ASSERT_TRUE(manager.attachCamera(&ctx));
        page.bindCamera(&ctx, &manager, nullptr);
        page.initializePage(&ctx, &manager, nullptr);
        other.bindCamera(&ctx, &manager, nullptr);
        sheet.addSettingsPage(&page);
        sheet.addSettingsPage(&other);
    }
    void open() {
        ASSERT_TRUE(sheet.create());
        sheet.show(true);
        driver.drain();
        ASSERT_TRUE(page.exists());
    }
    void TearDown() override {
        // The window goes while the context and the bus still exist; a test that never opened it
        // has nothing to destroy.
        if (sheet.exists()) sheet.destroy();
    }
    sim::SimCamera& camera() { return bus->camera(0); }
    std::string text(int id) { return page.item(id)->text(); }
    bool visible(int id) { return page.item(id)->isVisible(); }
    bool enabled(int id) { return page.item(id)->isEnabled(); }
};

}  // namespace pagetest
