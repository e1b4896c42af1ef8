// The two dialogs as hosts reach them: through the GUI context's exports.
#include <gtest/gtest.h>

#include <QWidget>

#include <zyn/zynvistrelgui.h>

#include "api/dialogs/modulereport.h"
#include "api/vistrelgui.h"
#include "core/zyncameracontext.h"
#include "resources/dialogs/dialogs.h"
#include "sim/driver/testbus.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dialog.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/testdriver.h"

namespace {

// Drives the camera selection and version info dialogs through the exported functions, with
// simulated cameras and a test driver in place of a user. Every test but the last scripts its
// modal dialog first, because the exported call runs the dialog and returns only once it is
// closed. The script clicks inside the open dialog, and the test then checks the return code with
// the output values or the captured text. The GUI context is made and destroyed around each test.
class GuiDialogs : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(zyncamguiCreateContext(&gui), 0u); }
    void TearDown() override { zyncamguiDestroyContext(gui); }

    sim::TestBus bus{{"colour-f7", 1234}, {"mono-fixed", 5678}};
    ZYNCameraContext camera;
    toolkit::TestDriver driver;
    GuiContext gui = nullptr;
    QWidget host;
};

TEST_F(GuiDialogs, SelectionHandsBackTheConfirmedSerialAndTheModalResult) {
    driver.scriptModal([&](toolkit::Dialog& d) {
        // Row 1 is the second row, the camera with serial 5678; a mix-up with row 0 would give
        // 1234.
        driver.clickListRow(d, dialogs::cameraselection::CameraList, 1);
        driver.click(d, 1);
    });
    // Both outputs start at 9, a value no check expects, so an output the call leaves unwritten
    // fails the test.
    std::uint32_t serial = 9;
    std::intptr_t result = 9;
    EXPECT_EQ(zyncamguiShowCameraSelectionModal(gui, &camera, &serial, &result), 0u);
    EXPECT_EQ(serial, 5678u);
    EXPECT_EQ(result, toolkit::Dialog::kOk);

    // The serial still holds 5678 here, so the zero below shows that a cancelled dialog overwrites
    // it.
    driver.scriptModal([&](toolkit::Dialog& d) { driver.click(d, 2); });
    EXPECT_EQ(zyncamguiShowCameraSelectionModal(gui, &camera, &serial, &result), 0u);
    EXPECT_EQ(serial, 0u);
    EXPECT_EQ(result, toolkit::Dialog::kCancel);
}

TEST_F(GuiDialogs, FailedEnumerationIsACameraErrorWithSerialZero) {
    sim::RequestFaults faults;
    faults.refuseAll = os::status::GenFailure;
    // No camera can be initialised: the enumeration fails (one such camera would only be left out).
    bus.camera(0).setFaults(faults);
    bus.camera(1).setFaults(faults);
    driver.scriptModal([&](toolkit::Dialog& d) { driver.click(d, 1); });
    std::uint32_t serial = 9;
    std::intptr_t result = 9;
    EXPECT_EQ(zyncamguiShowCameraSelectionModal(gui, &camera, &serial, &result), 6u);
    EXPECT_EQ(serial, 0u);
    // The modal result tells which button closed the dialog, so it is kOk even though the call
    // returns 6.
    EXPECT_EQ(result, toolkit::Dialog::kOk);
}

TEST_F(GuiDialogs, InfoDialogShowsTheExtraTextThenAnEmptyLineThenTheReport) {
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&camera, 1234), 0u);
    std::string shown;
    driver.scriptModal([&](toolkit::Dialog& d) {
        EXPECT_EQ(d.title(), "ZYN Version Info");
        shown = d.item(dialogs::versioninfo::Text)->text();
        driver.click(d, 1);
    });
    EXPECT_EQ(zyncamguiShowInfoDlg(gui, &camera, &host, "abc"), 0u);
    const std::string report = ModuleReport::compose(GuiFamilyVistrel, &camera);
    EXPECT_NE(report.find("Driver: "), std::string::npos);
    // The edit may show line ends as "\n" alone.
    std::string expected = "abc\n\n" + report, got = shown;
    std::erase(expected, '\r');
    std::erase(got, '\r');
    EXPECT_EQ(got, expected);

    driver.scriptModal([&](toolkit::Dialog& d) {
        shown = d.item(dialogs::versioninfo::Text)->text();
        driver.click(d, 1);
    });
    // Without extra text the report stands alone, with no empty line before it; a null parent is
    // accepted too.
    EXPECT_EQ(zyncamguiShowInfoDlg(gui, &camera, nullptr, nullptr), 0u);
    std::erase(shown, '\r');
    std::string alone = report;
    std::erase(alone, '\r');
    EXPECT_EQ(shown, alone);
}

TEST_F(GuiDialogs, InfoDialogWithoutACameraShowsNothing) {
    EXPECT_EQ(zyncamguiShowInfoDlg(gui, nullptr, &host, "abc"), 3u);  // an unscripted dialog would fail
}

}  // namespace
