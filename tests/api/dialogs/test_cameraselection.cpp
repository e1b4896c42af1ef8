// The camera selection dialog over the simulated bus: the list and its details, the speed boxes,
// OK, double click and Cancel, bus changes while it runs, the spherical family's filter and the
// settings window that "Configure Selected" opens.
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <functional>
#include <thread>

#include <zyn/zynvistrelgui.h>

#include "api/dialogs/cameraselectiondlg.h"
#include "core/zyncameracontext.h"
#include "resources/dialogs/dialogs.h"
#include "sim/driver/testbus.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/guienvironment.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/testdriver.h"

// Registered during static initialisation, so it is in place before the first test starts;
// googletest owns the object and deletes it.
static auto* const gGui = ::testing::AddGlobalTestEnvironment(new toolkit::GuiEnvironment);

namespace {

using namespace dialogs::cameraselection;
using namespace std::chrono_literals;

// Speeds as the context reports them. The tests below pair the codes with the box texts: 1 is
// S100, 2 is S200, 4 is S400 and 8 is S800.
struct Speeds {
    std::uint32_t async = 0;
    std::uint32_t isoch = 0;
};

Speeds speedsOf(ZYNCameraContext& camera) {
    Speeds s;
    vistrelGetBusSpeeds(&camera, &s.async, &s.isoch);
    return s;
}

// Serves posted messages until the condition holds; the bus callback posts from the delivery thread.
bool drainUntil(toolkit::TestDriver& driver, const std::function<bool()>& done) {
    // The limit turns a bus change that does not arrive into a failed assertion instead of a
    // hanging test. The condition is tested before the first wait, so nothing is lost when it
    // holds already.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Gives the delivery thread time to post; drain() then runs the handlers on this thread,
        // where the dialog lives.
        std::this_thread::sleep_for(5ms);
        driver.drain();
    }
    return true;
}

// Joins text and data, as in "S400=4", so one comparison checks the texts, their codes and their
// order.
std::vector<std::string> items(const toolkit::ComboBox& box) {
    std::vector<std::string> out;
    for (int i = 0; i < box.count(); ++i)
        out.push_back(box.itemText(i) + "=" + std::to_string(box.itemData(i)));
    return out;
}

// The bus is declared first, so it is there before the context and the driver and goes after them.
// Its order is the row order: row 0 is serial 1234 with S800, row 1 is serial 5678 with S400.
class CameraSelection : public ::testing::Test {
  protected:
    sim::TestBus bus{{"colour-f7", 1234}, {"mono-fixed", 5678}};
    ZYNCameraContext camera;
    toolkit::TestDriver driver;
};

TEST_F(CameraSelection, ListsEveryCameraAndShowsTheFirstOnesDetails) {
    CCameraSelectionDlg dialog(&camera, 0, GuiFamilyVistrel, nullptr);
    // The script runs while doModal() below is running, so it has to end the dialog itself; here
    // button 2 cancels and button 1 is OK.
    driver.scriptModal([&](toolkit::Dialog& d) {
        EXPECT_EQ(d.title(), "Select Camera");
        toolkit::ListView* list = d.listView(CameraList);
        ASSERT_EQ(list->columnCount(), 4);
        ASSERT_EQ(list->rowCount(), 2);
        EXPECT_EQ(list->cell(0, 0), "Brevanthium BRV-20S4C");
        EXPECT_EQ(list->cell(0, 1), "1234");
        EXPECT_EQ(list->cell(0, 3), "Color");
        EXPECT_EQ(list->cell(1, 1), "5678");
        EXPECT_EQ(list->cell(1, 3), "B/W");
        EXPECT_EQ(list->cell(1, 2), dialog.cameraRecord(1).sensorResolution);
        // Nothing was clicked yet: the dialog selects the first row by itself, and the details
        // below belong to it.
        EXPECT_EQ(list->selectedRow(), 0);
        EXPECT_EQ(d.item(CameraCount)->text(), "2");
        EXPECT_EQ(d.item(Sensor)->text(), dialog.cameraRecord(0).sensorDescription);
        EXPECT_EQ(d.item(BusNode)->text(), "0/" + std::to_string(dialog.cameraRecord(0).nodeNumber));
        EXPECT_EQ(d.item(MaxSpeed)->text(), "S800");
        // The columns share the list's width: the resolution column takes what the others leave.
        int total = 0;
        for (int c = 0; c < 4; ++c) total += list->columnWidth(c);
        auto* view = qobject_cast<QTreeWidget*>(list->widget());
        // The frame is taken off on both sides: a list 400 pixels wide with a frame of 1 leaves
        // 398 for the four columns.
        EXPECT_EQ(total, view->width() - 2 * view->frameWidth());
        driver.click(d, 2);
    });
    EXPECT_EQ(dialog.doModal(), toolkit::Dialog::kCancel);
    // Row 0 was selected all the time, so the 0 comes from cancelling.
    EXPECT_EQ(dialog.selectedSerial(), 0u);
    EXPECT_EQ(dialog.enumerationResult(), 0u);
}

TEST_F(CameraSelection, SpeedBoxesOfferEverySpeedUpToTheCamerasMaximumWithTheMaximumSelected) {
    CCameraSelectionDlg dialog(&camera, 0, GuiFamilyVistrel, nullptr);
    driver.scriptModal([&](toolkit::Dialog& d) {
        // The first row's camera filled the boxes up to S800 when the dialog opened, so this also
        // shows that S800 is taken out again.
        ASSERT_TRUE(driver.clickListRow(d, CameraList, 1));  // the S400 camera
        EXPECT_EQ(d.item(MaxSpeed)->text(), "S400");
        for (int id : {AsyncSpeed, IsochSpeed}) {
            const toolkit::ComboBox& box = *d.combo(id);
            EXPECT_EQ(items(box), (std::vector<std::string>{"S100=1", "S200=2", "S400=4"})) << id;
            EXPECT_EQ(box.itemText(box.current()), "S400") << id;
        }
        // Going back must bring S800 in again, so the boxes have to be filled for each selection
        // and not just shortened.
        ASSERT_TRUE(driver.clickListRow(d, CameraList, 0));  // back to the S800 camera
        EXPECT_EQ(items(*d.combo(IsochSpeed)),
                  (std::vector<std::string>{"S100=1", "S200=2", "S400=4", "S800=8"}));
        driver.click(d, 2);
    });
    dialog.doModal();
}

TEST_F(CameraSelection, OkReturnsTheSelectedRowsSerialAndStoresBothSpeeds) {
    CCameraSelectionDlg dialog(&camera, 0, GuiFamilyVistrel, nullptr);
    driver.scriptModal([&](toolkit::Dialog& d) {
        ASSERT_TRUE(driver.clickListRow(d, CameraList, 1));
        const toolkit::ComboBox& async = *d.combo(AsyncSpeed);
        // Selecting row 1 has set both speeds to its maximum, 4. Choosing S200 changes only the
        // asynchronous one, so the context holds 2 and 4 even before OK.
        ASSERT_TRUE(driver.chooseComboItem(d, AsyncSpeed, async.find("S200")));
        // A box change goes to the context at once.
        EXPECT_EQ(speedsOf(camera).async, 2u);
        EXPECT_EQ(speedsOf(camera).isoch, 4u);
        driver.click(d, 1);
    });
    EXPECT_EQ(dialog.doModal(), toolkit::Dialog::kOk);
    EXPECT_EQ(dialog.selectedSerial(), 5678u);
    // The same values as before the click: OK must not put the maximum back.
    EXPECT_EQ(speedsOf(camera).async, 2u);
    EXPECT_EQ(speedsOf(camera).isoch, 4u);
}

TEST_F(CameraSelection, DoubleClickingARowConfirmsItLikeOk) {
    CCameraSelectionDlg dialog(&camera, 0, GuiFamilyVistrel, nullptr);
    driver.scriptModal([&](toolkit::Dialog& d) {
        toolkit::ListView* list = d.listView(CameraList);
        auto* view = qobject_cast<QTreeWidget*>(list->widget());
        const toolkit::Rect cell = list->cellRect(1, 0);
        // The cell rectangle counts from the list's corner, but the clicks go to its viewport,
        // which starts inside the frame and below any header, so the point is converted.
        const QPoint at = view->viewport()->mapFrom(
            view, QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        // No button is clicked in this script, so the double click alone has to end the dialog
        // with OK.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(dialog.doModal(), toolkit::Dialog::kOk);
    EXPECT_EQ(dialog.selectedSerial(), 5678u);
}

TEST_F(CameraSelection, CancelReturnsNoSerialButKeepsSpeedsChosenBefore) {
    CCameraSelectionDlg dialog(&camera, 0, GuiFamilyVistrel, nullptr);
    driver.scriptModal([&](toolkit::Dialog& d) {
        // The camera in row 0 starts with 8 for both speeds; S100 makes the isochronous one 1,
        // which gives the 8 and 1 expected after Cancel.
        ASSERT_TRUE(driver.chooseComboItem(d, IsochSpeed, d.combo(IsochSpeed)->find("S100")));
        driver.click(d, 2);
    });
    EXPECT_EQ(dialog.doModal(), toolkit::Dialog::kCancel);
    EXPECT_EQ(dialog.selectedSerial(), 0u);
    EXPECT_EQ(speedsOf(camera).async, 8u);
    EXPECT_EQ(speedsOf(camera).isoch, 1u);
}

TEST_F(CameraSelection, BusChangesWhileOpenRefillTheList) {
    CCameraSelectionDlg dialog(&camera, 0, GuiFamilyVistrel, nullptr);
    driver.scriptModal([&](toolkit::Dialog& d) {
        toolkit::ListView* list = d.listView(CameraList);
        ASSERT_TRUE(bus.unplug(1234));
        // The bus callback comes from another thread, so the list is still old right after
        // unplug() and has to be waited for.
        ASSERT_TRUE(drainUntil(driver, [&] { return list->rowCount() == 1; }));
        // The remaining camera moves up to row 0, and the count and the details must follow it:
        // its maximum is S400, not the S800 shown before.
        EXPECT_EQ(list->cell(0, 1), "5678");
        EXPECT_EQ(d.item(CameraCount)->text(), "1");
        EXPECT_EQ(d.item(MaxSpeed)->text(), "S400");
        ASSERT_TRUE(bus.replug(1234));
        ASSERT_TRUE(drainUntil(driver, [&] { return list->rowCount() == 2; }));
        EXPECT_EQ(d.item(CameraCount)->text(), "2");
        driver.click(d, 2);
    });
    dialog.doModal();
}

// Makes its own bus instead of using the fixture, because it needs the adapter as a third device.
// Both families run over the same bus, so a difference in the lists comes from the family alone.
TEST(CameraSelectionFamilies, SphericalFamilyListsOnlyItsOwnCameras) {
    sim::TestBus bus{{"colour-f7", 1234}, {"adapter", 81}, {"mono-fixed", 5678}};
    ZYNCameraContext camera;
    toolkit::TestDriver driver;
    for (std::uint32_t family : {GuiFamilyVistrel, GuiFamilySpherical}) {
        CCameraSelectionDlg dialog(&camera, 0, family, nullptr);
        std::vector<std::string> models;
        driver.scriptModal([&](toolkit::Dialog& d) {
            toolkit::ListView* list = d.listView(CameraList);
            // Collected here and compared after the dialog has closed, as the list goes with the
            // window.
            for (int r = 0; r < list->rowCount(); ++r) models.push_back(list->cell(r, 0));
            driver.click(d, 1);
        });
        dialog.doModal();
        if (family == GuiFamilySpherical) {
            // Compares the whole list, so one camera of the other kind slipping through would
            // fail.
            EXPECT_EQ(models, std::vector<std::string>{"Orbinax OBX-6C"});
            // The records must be filtered along with the rows: OK on row 0 has to give the serial
            // of record 0, not that of the first camera on the bus.
            EXPECT_EQ(dialog.selectedSerial(), dialog.cameraRecord(0).serialNumber);
            EXPECT_EQ(dialog.cameraRecord(0).cameraType, VistrelCameraTypeOrbinax);
        } else {
            // Three devices give five rows: the colour and mono cameras have one each, so the
            // adapter accounts for the other three.
            EXPECT_EQ(models.size(), 5u);
        }
    }
}

TEST(CameraSelectionEmptyBus, NoCamerasGiveSerialZeroAndEmptyDetails) {
    sim::TestBus bus{};
    ZYNCameraContext camera;
    toolkit::TestDriver driver;
    CCameraSelectionDlg dialog(&camera, 0, GuiFamilyVistrel, nullptr);
    driver.scriptModal([&](toolkit::Dialog& d) {
        EXPECT_EQ(d.listView(CameraList)->rowCount(), 0);
        EXPECT_EQ(d.item(CameraCount)->text(), "0");
        EXPECT_EQ(d.item(Sensor)->text(), "");
        EXPECT_EQ(d.combo(AsyncSpeed)->count(), 0);
        driver.click(d, ConfigureSelected);  // nothing to configure: no box, no window
        driver.click(d, 1);
    });
    // OK still counts as OK on an empty bus, so a caller has to look at the serial, where 0 means
    // no camera.
    EXPECT_EQ(dialog.doModal(), toolkit::Dialog::kOk);
    EXPECT_EQ(dialog.selectedSerial(), 0u);
    EXPECT_EQ(dialog.embeddedGui(), nullptr);
}

TEST_F(CameraSelection, CameraThatCannotBeInitialisedIsReportedAndTheDialogStays) {
    CCameraSelectionDlg dialog(&camera, 0, GuiFamilyVistrel, nullptr);
    driver.scriptModal([&](toolkit::Dialog& d) {
        ASSERT_TRUE(driver.clickListRow(d, CameraList, 1));
        // Gone before the dialog hears of it: the row is still there.
        ASSERT_TRUE(bus.unplug(5678));
        // Set up before the click because the error box opens during it; the question count right
        // after the click shows that.
        driver.answer(toolkit::Answer::Ok, "ERROR: Couldn't initialize with camera s/n: 5678");
        // Nothing drains the posted messages between the unplug and this click, so the dialog
        // still offers the missing camera.
        driver.click(d, ConfigureSelected);
        EXPECT_EQ(driver.questions().size(), 1u);
        EXPECT_TRUE(d.exists());
        driver.click(d, 2);
    });
    dialog.doModal();
    // A failed start must leave no GUI context behind.
    EXPECT_EQ(dialog.embeddedGui(), nullptr);
}

// Adds two views of the settings window: its state through the C call, and its title through the
// toolkit's list of live windows.
class EmbeddedSettings : public CameraSelection {
  protected:
    static std::uint32_t windowState(GuiContext gui) {
        // Starts at 0, so a call that fails without writing reads as a closed window.
        std::uint32_t shown = 0;
        zyncamguiGetSettingsWindowState(gui, &shown);
        return shown;
    }
    static std::string sheetTitle() {
        // Settings titles have the form "model (serial)", so the " (" picks them out. The first
        // match wins, and an empty result means that no settings window exists.
        for (toolkit::Window* w : toolkit::Window::liveWindows())
            if (w->title().find(" (") != std::string::npos && w->title() != "Select Camera")
                return w->title();
        return {};
    }
};

TEST_F(EmbeddedSettings, OpensTheSettingsWindowAndRebindsItToAnotherRow) {
    CCameraSelectionDlg dialog(&camera, 0, GuiFamilyVistrel, "/usr/share/doc/zyn/help");
    driver.scriptModal([&](toolkit::Dialog& d) {
        // Chosen before configuring, so the check for 2 further down shows that opening the
        // settings window keeps the speed.
        ASSERT_TRUE(driver.chooseComboItem(d, AsyncSpeed, d.combo(AsyncSpeed)->find("S200")));
        ASSERT_TRUE(driver.click(d, ConfigureSelected));
        GuiContext gui = dialog.embeddedGui();
        ASSERT_NE(gui, nullptr);
        EXPECT_EQ(windowState(gui), 1u);
        EXPECT_EQ(dialog.configuredSerial(), 1234u);
        EXPECT_EQ(sheetTitle(), "Brevanthium BRV-20S4C (1234)");
        EXPECT_EQ(speedsOf(camera).async, 2u);
        CameraInfo bound{};
        // Asks the context itself, not the dialog, which camera it is bound to.
        ASSERT_EQ(vistrelGetCameraInfo(&camera, &bound), 0u);
        EXPECT_EQ(bound.serialNumber, 1234u);

        ASSERT_TRUE(driver.clickListRow(d, CameraList, 1));
        // Changing the row alone does not rebind anything here; the second click on the button
        // does.
        ASSERT_TRUE(driver.click(d, ConfigureSelected));
        EXPECT_EQ(dialog.embeddedGui(), gui);  // the same GUI context, rebound
        EXPECT_EQ(windowState(gui), 1u);
        EXPECT_EQ(dialog.configuredSerial(), 5678u);
        EXPECT_EQ(sheetTitle(), "Tessaline TSL-03S2M (5678)");
        // The same struct is filled again, so serial 5678 can only come from the new binding.
        ASSERT_EQ(vistrelGetCameraInfo(&camera, &bound), 0u);
        EXPECT_EQ(bound.serialNumber, 5678u);

        // The same camera again leaves the open window as it is.
        ASSERT_TRUE(driver.click(d, ConfigureSelected));
        EXPECT_EQ(windowState(gui), 1u);
        driver.click(d, 1);
    });
    EXPECT_EQ(dialog.doModal(), toolkit::Dialog::kOk);
    EXPECT_EQ(dialog.selectedSerial(), 5678u);
    // The dialog's window took its settings window and GUI context with it.
    EXPECT_EQ(sheetTitle(), "");
}

// Both runs use one dialog object and the same camera. If serial 1234 were remembered from the
// first run, the second would take its new window for bound already, and the title would be
// missing.
TEST_F(EmbeddedSettings, ASecondRunOfTheSameDialogBindsItsNewSettingsWindowAgain) {
    CCameraSelectionDlg dialog(&camera, 0, GuiFamilyVistrel, nullptr);
    for (int run = 0; run < 2; ++run) {
        driver.scriptModal([&](toolkit::Dialog& d) {
            ASSERT_TRUE(driver.click(d, ConfigureSelected));
            EXPECT_EQ(sheetTitle(), "Brevanthium BRV-20S4C (1234)") << run;
            driver.click(d, 2);
        });
        EXPECT_EQ(dialog.doModal(), toolkit::Dialog::kCancel);
        // The context must be gone after each run, so the second one starts without it like the
        // first.
        EXPECT_EQ(dialog.embeddedGui(), nullptr);
    }
}

TEST_F(EmbeddedSettings, SettingsWindowClosesWhenItsCameraLeavesTheBus) {
    CCameraSelectionDlg dialog(&camera, 0, GuiFamilyVistrel, nullptr);
    driver.scriptModal([&](toolkit::Dialog& d) {
        ASSERT_TRUE(driver.clickListRow(d, CameraList, 1));
        ASSERT_TRUE(driver.click(d, ConfigureSelected));
        GuiContext gui = dialog.embeddedGui();
        ASSERT_EQ(windowState(gui), 1u);
        // Another camera going leaves it open.
        ASSERT_TRUE(bus.unplug(1234));
        // Waits until the dialog has taken in the first unplug; without this the check below would
        // look at the window before the change had any chance to close it.
        ASSERT_TRUE(drainUntil(driver, [&] { return d.listView(CameraList)->rowCount() == 1; }));
        EXPECT_EQ(windowState(gui), 1u);
        ASSERT_TRUE(bus.unplug(5678));
        ASSERT_TRUE(drainUntil(driver, [&] { return d.listView(CameraList)->rowCount() == 0; }));
        // The context is still asked after its window has closed: losing the camera closes the
        // window but keeps gui usable while the dialog runs.
        EXPECT_EQ(windowState(gui), 0u);
        EXPECT_EQ(d.item(CameraCount)->text(), "0");
        driver.click(d, 2);
    });
    EXPECT_EQ(dialog.doModal(), toolkit::Dialog::kCancel);
}

}  // namespace
