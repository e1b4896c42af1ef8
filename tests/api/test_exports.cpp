// The thirteen exports and their codes, over a GUI context bound to a simulated camera.
#include <gtest/gtest.h>

#include <QWidget>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include <zyn/zynvistrelgui.h>

#include "api/vistrelgui.h"
#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "sim/driver/testbus.h"
#include "ui/toolkit/dialog.h"
#include "ui/toolkit/guienvironment.h"
#include "ui/toolkit/testdriver.h"

namespace {

// The static initialiser registers the environment before main starts running tests, as GoogleTest
// requires. GoogleTest then owns the object and deletes it, so nothing here may.
auto* const gGui = ::testing::AddGlobalTestEnvironment(new toolkit::GuiEnvironment);

// Several of these calls also pass a null camera, parent or out pointer, which a live context
// answers with 3. Getting 4 shows that the context is checked before the other arguments. Only the
// create call has no context to check, so its null out pointer gives 3.
TEST(Exports, NullContextGives4AndNullOutPointer3) {
    EXPECT_EQ(zyncamguiCreateContext(nullptr), 3u);
    std::uint32_t u = 0;
    std::intptr_t r = 0;
    ImageRecord image{};
    EXPECT_EQ(zyncamguiDestroyContext(nullptr), 4u);
    EXPECT_EQ(zyncamguiShowCameraSelectionModal(nullptr, nullptr, &u, &r), 4u);
    EXPECT_EQ(zyncamguiCreateSettingsDialog(nullptr, 0, nullptr), 4u);
    EXPECT_EQ(zyncamguiInitializeSettingsDialog(nullptr, nullptr), 4u);
    EXPECT_EQ(zyncamguiToggleSettingsWindowState(nullptr, nullptr), 4u);
    EXPECT_EQ(zyncamguiGetSettingsWindowState(nullptr, &u), 4u);
    EXPECT_EQ(zyncamguiSetSettingsWindowHelpPrefix(nullptr, "x"), 4u);
    EXPECT_EQ(zyncamguiShowInfoDlg(nullptr, nullptr, nullptr, nullptr), 4u);
    EXPECT_EQ(zyncamguiCreateGraphWindow(nullptr), 4u);
    EXPECT_EQ(zyncamguiToggleGraphWindowState(nullptr, nullptr), 4u);
    EXPECT_EQ(zyncamguiUpdateGraphWindowImage(nullptr, nullptr, &image), 4u);
    EXPECT_EQ(zyncamguiGetGraphWindowState(nullptr, &u), 4u);
}

// A context that has been destroyed is refused by every export as a null one is, the graph window's
// image intake (which runs on the caller's thread) included.
TEST(Exports, ADestroyedContextGives4) {
    // Destroying takes the handle by value, so gui still holds its old value afterwards. The 4s
    // below therefore depend on the library knowing that the context is gone, not on a plain null
    // test.
    GuiContext gui = nullptr;
    ASSERT_EQ(zyncamguiCreateContext(&gui), 0u);
    ASSERT_EQ(zyncamguiDestroyContext(gui), 0u);
    std::uint32_t u = 0;
    std::intptr_t r = 0;
    GuiWindowHandle parent = nullptr;
    std::uint8_t pixel = 0;
    ImageRecord image{};
    // A complete frame of one row, one column and a one-byte stride over one real pixel, so a
    // refusal can only be about the context and not the image.
    image.rows = image.columns = image.rowIncrement = 1;
    image.data = &pixel;
    image.pixelFormat = PixelFormatMono8;
    EXPECT_EQ(zyncamguiDestroyContext(gui), 4u);
    EXPECT_EQ(zyncamguiShowCameraSelectionModal(gui, nullptr, &u, &r), 4u);
    EXPECT_EQ(zyncamguiCreateSettingsDialog(gui, 0, nullptr), 4u);
    EXPECT_EQ(zyncamguiGetSettingsWindowState(gui, &u), 4u);
    EXPECT_EQ(zyncamguiSetSettingsWindowHelpPrefix(gui, "x"), 4u);
    EXPECT_EQ(zyncamguiCreateGraphWindow(gui), 4u);
    EXPECT_EQ(zyncamguiUpdateGraphWindowImage(gui, nullptr, &image), 4u);
    EXPECT_EQ(zyncamguiGetGraphWindowState(gui, &u), 4u);
    EXPECT_EQ(zyncamguiAttachNativeWindow(gui, ZYN_GUI_NO_OWNER, &parent), 4u);
    EXPECT_EQ(zyncamguiEndModal(gui, 2), 4u);
}

// Thirteen titles, compared as a set: a missing, extra or renamed page fails, but the order in
// which pages are filed is not checked.
const std::set<std::string> kFamilyPages = {
    "General Settings", "Format/Frame Rate",    "Info/Support",   "White Balance/Color", "Advanced Features",
    "Custom Image / Fmt 7", "GPIO/Trigger",    "Look Up Table",  "Memory Storage",      "Registers",
    "Message Logging",  "Phy Registers",        "Topology"};

// Members are built in this order and destroyed in reverse, after TearDown. The bus is thus there
// before both camera contexts and outlives them, and the GUI context is destroyed while the camera
// and the host widget it was given still exist.
struct Bound : ::testing::Test {
    sim::TestBus bus{{"colour-f7", 1234}, {"mono-fixed", 77}};
    ZYNCameraContext ctx;
    // Never initialised with a camera: a valid pointer whose identity cannot be read.
    ZYNCameraContext unbound;
    toolkit::TestDriver driver;
    QWidget host;
    GuiContext gui = nullptr;

    // The order matters: the bus is refreshed before the camera is looked up by serial number. A
    // failed ASSERT here skips the test body, but TearDown still runs, and with gui still null it
    // adds a failure of its own (4 instead of 0).
    void SetUp() override {
        ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
        ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
        ASSERT_EQ(zyncamguiCreateContext(&gui), 0u);
        ASSERT_NE(gui, nullptr);
    }
    // Each test must leave a live context in gui; one that destroys it has to create another
    // before it ends.
    void TearDown() override { EXPECT_EQ(zyncamguiDestroyContext(gui), 0u); }
    // Reaches the object behind the opaque handle, for state the C exports do not return. The cast
    // is unchecked, so it holds only while gui is a live context.
    VistrelGUI& context() { return *static_cast<VistrelGUI*>(gui); }
    std::set<std::string> pageTitles() {
        std::set<std::string> titles;
        // A set would silently swallow a page filed twice, so the result of each insert is checked
        // as well.
        for (const auto& e : context().settingsSheet().pageEntries()) EXPECT_TRUE(titles.insert(e.title).second) << e.title;
        return titles;
    }
    std::uint32_t settingsShown() {
        // Starts at 7, which is neither closed (0) nor open (1), so a call that reports success
        // without writing is noticed.
        std::uint32_t shown = 7;
        EXPECT_EQ(zyncamguiGetSettingsWindowState(gui, &shown), 0u);
        return shown;
    }
};

TEST_F(Bound, NewContextServesThisFamilyWithNothingBoundOrOpen) {
    EXPECT_EQ(context().family(), static_cast<std::uint32_t>(GuiFamilyVistrel));
    EXPECT_EQ(context().camera(), nullptr);
    EXPECT_EQ(settingsShown(), 0u);
    EXPECT_EQ(context().settingsSheet().pageCount(), 0);
}

TEST_F(Bound, SettingsDialogTakesTheCameraAsThirdArgumentAndTitlesTheSheet) {
    // The second argument carries a usable address here, yet the null third still gives 3: the
    // second is not taken as a substitute camera.
    EXPECT_EQ(zyncamguiCreateSettingsDialog(gui, reinterpret_cast<intptr_t>(&unbound), nullptr), 3u);
    EXPECT_EQ(zyncamguiCreateSettingsDialog(gui, 0, &ctx), 0u);
    EXPECT_EQ(context().camera(), &ctx);
    EXPECT_EQ(context().settingsSheet().title(), "Brevanthium BRV-20S4C (1234)");
    // Every page of the family is filed, each once, the PHY page too (the camera has the maker's 1394b
    // driver); a rebind files the same set again.
    const int pages = context().settingsSheet().pageCount();
    EXPECT_EQ(pageTitles(), kFamilyPages);
    // The refresh timers: each page that refreshes has its own id; the others have none.
    const std::map<std::string, std::uint32_t> timers = {{"General Settings", 1}, {"White Balance/Color", 2},
                                                         {"Look Up Table", 2},    {"GPIO/Trigger", 3},
                                                         {"Topology", 5},         {"Memory Storage", 7},
                                                         {"Advanced Features", 8}};
    for (const auto& e : context().settingsSheet().pageEntries()) {
        // A page absent from the map must report 0. Two pages share id 2, so an id alone does not
        // identify a page.
        const auto it = timers.find(e.title);
        EXPECT_EQ(e.page->timerId(), it == timers.end() ? 0u : it->second) << e.title;
    }
    EXPECT_EQ(context().propertyManager().camera(), &ctx);
    EXPECT_EQ(context().generalPage().camera(), &ctx);
    EXPECT_EQ(context().generalPage().gui(), &context());
    // Binding again rebuilds the same page set.
    EXPECT_EQ(zyncamguiInitializeSettingsDialog(gui, &ctx), 0u);
    // Equal counts show that a rebind replaces the pages; appending them would double the number.
    EXPECT_EQ(context().settingsSheet().pageCount(), pages);
    EXPECT_EQ(context().settingsSheet().pageEntries().size(), static_cast<std::size_t>(pages));
    EXPECT_EQ(zyncamguiInitializeSettingsDialog(gui, nullptr), 3u);
}

// The PHY Registers page joins with the maker's 1394b driver only, whatever the letter case of its name.
TEST_F(Bound, PhyPageJoinsOnlyWithTheMakers1394bDriverInAnyLetterCase) {
    // The whole name has to match apart from letter case: the ".old" row rules out a prefix match,
    // and the row without the "b" a looser one.
    const struct {
        const char* driver;
        bool phyPage;
    } cases[] = {{"zyn1394b.sys", true}, {"ZYN1394B.SYS", true}, {"Zyn1394B.Sys", true},
                 {"zyn1394.sys", false}, {"zyn1394b.sys.old", false}, {"", false}};
    for (const auto& c : cases) {
        // The name is changed before each bind because the page set is chosen while binding. One
        // context serves all rows, so the fourth also shows that a rebind drops a page the third
        // had filed.
        ctx.usableCamera()->driverInfo().ntmpDriver = c.driver;
        ASSERT_EQ(zyncamguiInitializeSettingsDialog(gui, &ctx), 0u) << c.driver;
        const std::set<std::string> titles = pageTitles();
        EXPECT_EQ(titles.count("Phy Registers"), c.phyPage ? 1u : 0u) << c.driver;
        // Only the PHY page may go: 13 titles with the driver, 12 without.
        EXPECT_EQ(titles.size(), kFamilyPages.size() - (c.phyPage ? 0 : 1)) << c.driver;
    }
}

TEST_F(Bound, UnreadableIdentityGives6AndKeepsTheBoundCamera) {
    ASSERT_EQ(zyncamguiInitializeSettingsDialog(gui, &ctx), 0u);
    const int pages = context().settingsSheet().pageCount();
    // The failed bind must change nothing: the camera, its stored identity and the pages all stay
    // those of the earlier bind.
    EXPECT_EQ(zyncamguiInitializeSettingsDialog(gui, &unbound), 6u);
    EXPECT_EQ(context().camera(), &ctx);
    EXPECT_EQ(context().cameraInfo().serialNumber, 1234u);
    EXPECT_EQ(context().settingsSheet().pageCount(), pages);
}

TEST_F(Bound, SettingsWindowToggles) {
    ASSERT_EQ(zyncamguiInitializeSettingsDialog(gui, &ctx), 0u);
    EXPECT_EQ(zyncamguiToggleSettingsWindowState(gui, nullptr), 3u);  // closed: a parent is needed
    EXPECT_EQ(settingsShown(), 0u);
    EXPECT_EQ(zyncamguiToggleSettingsWindowState(gui, &host), 0u);
    EXPECT_EQ(settingsShown(), 1u);
    // The page exists as a window only while the sheet is open; its object can still be reached
    // after closing, as the check after the next toggle does.
    EXPECT_TRUE(context().generalPage().exists());
    EXPECT_EQ(zyncamguiToggleSettingsWindowState(gui, nullptr), 0u);  // open: the parent is not used
    EXPECT_EQ(settingsShown(), 0u);
    EXPECT_FALSE(context().generalPage().exists());
    // Reopening needs no new bind.
    EXPECT_EQ(zyncamguiToggleSettingsWindowState(gui, &host), 0u);
    EXPECT_EQ(settingsShown(), 1u);
}

TEST_F(Bound, NullOutPointersGive3) {
    EXPECT_EQ(zyncamguiGetSettingsWindowState(gui, nullptr), 3u);
    EXPECT_EQ(zyncamguiGetGraphWindowState(gui, nullptr), 3u);
    // The 9s show that a refused call leaves the other out argument untouched. No modal answer is
    // scripted, so the refusal has to come before any dialog runs.
    std::uint32_t serial = 9;
    std::intptr_t result = 9;
    EXPECT_EQ(zyncamguiShowCameraSelectionModal(gui, &ctx, nullptr, &result), 3u);
    EXPECT_EQ(zyncamguiShowCameraSelectionModal(gui, &ctx, &serial, nullptr), 3u);
    EXPECT_EQ(serial, 9u);
    EXPECT_EQ(result, 9);
}

TEST_F(Bound, InfoDialogNeedsACameraAndRemembersIt) {
    EXPECT_EQ(zyncamguiShowInfoDlg(gui, nullptr, &host, "extra"), 3u);
    // Scripted before the call, because the dialog is modal and the export returns only once
    // something ends it.
    driver.scriptModal([](toolkit::Dialog& d) { d.end(toolkit::Dialog::kOk); });
    EXPECT_EQ(zyncamguiShowInfoDlg(gui, &ctx, &host, nullptr), 0u);
    EXPECT_EQ(context().camera(), &ctx);
}

TEST_F(Bound, HelpPrefixIsCopied) {
    char prefix[] = "/opt/help";
    EXPECT_EQ(zyncamguiSetSettingsWindowHelpPrefix(gui, prefix), 0u);
    // Overwrites the caller's buffer to expose a stored pointer. The new text needs 9 bytes with
    // its terminator and the array has 10.
    std::strcpy(prefix, "/changed");
    EXPECT_STREQ(context().GetSettingsWindowHelpPrefix(), "/opt/help");
    // Null is accepted and clears the prefix, so the getter returns null and not an empty string.
    EXPECT_EQ(zyncamguiSetSettingsWindowHelpPrefix(gui, nullptr), 0u);
    EXPECT_EQ(context().GetSettingsWindowHelpPrefix(), nullptr);
}

TEST_F(Bound, GraphWindowExports) {
    EXPECT_EQ(zyncamguiCreateGraphWindow(gui), 0u);
    std::uint32_t shown = 7;
    EXPECT_EQ(zyncamguiGetGraphWindowState(gui, &shown), 0u);
    // Creating the graph window does not show it; the first successful toggle does.
    EXPECT_EQ(shown, 0u);
    EXPECT_EQ(zyncamguiToggleGraphWindowState(gui, nullptr), 3u);
    EXPECT_EQ(zyncamguiToggleGraphWindowState(gui, &host), 0u);
    EXPECT_EQ(zyncamguiGetGraphWindowState(gui, &shown), 0u);
    EXPECT_EQ(shown, 1u);
    EXPECT_EQ(zyncamguiUpdateGraphWindowImage(gui, &ctx, nullptr), 3u);
    EXPECT_EQ(zyncamguiToggleGraphWindowState(gui, &host), 0u);
    EXPECT_EQ(zyncamguiGetGraphWindowState(gui, &shown), 0u);
    EXPECT_EQ(shown, 0u);
}

TEST_F(Bound, DestroyingTheContextWithItsWindowsOpenClosesThem) {
    ASSERT_EQ(zyncamguiInitializeSettingsDialog(gui, &ctx), 0u);
    ASSERT_EQ(zyncamguiToggleSettingsWindowState(gui, &host), 0u);
    ASSERT_EQ(zyncamguiCreateGraphWindow(gui), 0u);
    ASSERT_EQ(zyncamguiToggleGraphWindowState(gui, &host), 0u);
    // Counted while both are open, so the empty list after the destroy cannot pass merely because
    // nothing was ever shown. The bound is a minimum, leaving room for further windows inside
    // those two.
    const std::size_t open = toolkit::Window::liveWindows().size();
    EXPECT_GE(open, 2u);
    EXPECT_EQ(zyncamguiDestroyContext(gui), 0u);
    EXPECT_TRUE(toolkit::Window::liveWindows().empty());
    ASSERT_EQ(zyncamguiCreateContext(&gui), 0u);  // for TearDown
}

}  // namespace
