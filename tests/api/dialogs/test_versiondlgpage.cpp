// The Info/Support page bound through the GUI context to simulated cameras: camera information of
// plain and multi-unit cameras, the software information with the C1E state, and the support
// buttons with the per-user registry overrides of their addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <zyn/zynvistrelgui.h>

#include "api/vistrelgui.h"
#include "core/zyncameracontext.h"
#include "os/registry.h"
#include "resources/dialogs/dialogs.h"
#include "sim/driver/processorregisters.h"
#include "sim/driver/testbus.h"
#include "ui/pages/versiondlgpage.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/guienvironment.h"
#include "ui/toolkit/services.h"
#include "ui/toolkit/shell.h"
#include "ui/toolkit/testdriver.h"

// Checks the page's texts and buttons against values read straight from the camera library or
// built into the page class. The fixture gives each test a GUI context and a registry file of its
// own; open() then initialises a camera by serial number, binds it to the context and creates the
// page's window, and tests call it before they touch the page. Texts are compared as the page
// composes them and, in places, as its edits show them. Clicks go through the test driver, which
// records opened addresses and message boxes. The GUI environment is registered here, during
// static initialisation, so it is set up before the first test.
static auto* const gGui = ::testing::AddGlobalTestEnvironment(new toolkit::GuiEnvironment);

namespace {

using namespace dialogs::versionpage;

// The desktop refusing everything it is asked to open.
class RefusingShell : public toolkit::ShellService {
  public:
    bool openUrl(const std::string&) override { return false; }
    bool openHelp(const std::string&) override { return false; }
    bool openDeviceTool() override { return false; }
};

class InfoPage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(zyncamguiCreateContext(&handle), 0u);
        const char* base = std::getenv("ZYN_TEST_TMP");
        const auto dir = std::filesystem::path(base ? base : "/tmp") / "versiondlgpage";
        std::filesystem::create_directories(dir);
        // The file is named after the running test and removed first, so overrides from another
        // test or an earlier run cannot leak in. The variable has to be set before the first
        // registry access of the test.
        registryFile_ =
            dir / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".reg");
        std::filesystem::remove(registryFile_);
        ::setenv("ZYN_REGISTRY_USER", registryFile_.c_str(), 1);
    }
    void TearDown() override {
        // The page is reached through the context, so its window has to go before the context
        // does.
        page().destroy();
        zyncamguiDestroyContext(handle);
        ::unsetenv("ZYN_REGISTRY_USER");
    }

    // Binds the camera with this serial number and makes the page's window.
    CVersionDlgPage& open(std::uint32_t serial, ZYNCameraContext* context = nullptr) {
        // Failures here are only EXPECTs, because a fatal assertion cannot be used in a function
        // that returns a value. A test therefore goes on with the page even when binding failed.
        if (!context) context = &camera;
        EXPECT_EQ(vistrelInitializeFromSerialNumber(context, serial), 0u);
        EXPECT_EQ(zyncamguiInitializeSettingsDialog(handle, context), 0u);
        EXPECT_TRUE(page().create());
        return page();
    }
    // The handle is cast back to the object behind it, so gui() and page() work only between SetUp
    // and the destruction of the context in TearDown.
    VistrelGUI& gui() { return *static_cast<VistrelGUI*>(handle); }
    CVersionDlgPage& page() { return gui().versionPage(); }
    std::string cameraText() { return page().item(CameraInformation)->text(); }
    std::string softwareText() { return page().item(SoftwareInformation)->text(); }
    // A fatal failure in here leaves only this helper, not the calling test. The tests write their
    // overrides before open(), so that the page finds them whenever it reads them.
    static void setOverride(const char* name, const char* value) {
        ASSERT_EQ(os::Registry::setString(os::Hive::CurrentUser, CVersionDlgPage::kRegistryKey, name, value),
                  0u);
    }

    // The adapter entry brings in more than one camera: the tests open serial 82, which is not
    // listed here, and reach it at index 3, beyond the three entries.
    sim::TestBus bus{{"colour-f7", 1234}, {"mono-fixed", 5678}, {"adapter", 81}};
    ZYNCameraContext camera;
    ZYNCameraContext spherical{VistrelContextKindSpherical};  // the multi-unit cameras need their kind
    GuiContext handle = nullptr;                              // bound as hosts bind it, through the exports
    toolkit::TestDriver driver;
    std::filesystem::path registryFile_;
};

// The edits keep the page's "\r\n" line ends or show them as "\n"; compare in the page's form.
std::string crlf(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line end that is already complete is left alone, so "a\nb\r\n" becomes "a\r\nb\r\n"
        // and a second pass changes nothing. The test for index 0 comes first because there is no
        // character before it to look at.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

TEST_F(InfoPage, PlainCameraShowsFirmwareIdentityAndBusPosition) {
    open(1234);
    CameraInfo info{};
    ASSERT_EQ(vistrelGetCameraInfo(&camera, &info), 0u);
    // The expected text spells this version out as "1.31", so the test stops here if the simulated
    // camera reports another one.
    ASSERT_EQ(info.dcamVersion, 131u);
    char position[64];
    // Both numbers are padded to two digits: bus 0 and node 1 give "Bus 00, Node 01".
    std::snprintf(position, sizeof position, "1394 Bus Position: Bus %02d, Node %02u\r\n", info.busIndex,
                  info.nodeNumber);
    const std::string expected = std::string("Firmware version: ") + vistrelGetFirmwareVersionText(&camera) +
                                 "\r\nFirmware Build Time: " + vistrelGetFirmwareBuildTimeText(&camera) +
                                 " UTC\r\nModel:\tBrevanthium BRV-20S4C\r\nVendor:\t" + info.vendorName +
                                 "\r\nSensor:\t" + info.sensorDescription +
                                 "\r\nSerial:\t1234\r\nDCAM Version: 1.31\r\n" + position;
    EXPECT_EQ(page().cameraInformation(), expected);
    EXPECT_EQ(crlf(cameraText()), expected);
    // A topic set on the page takes precedence; the page's own help name counts only when that
    // topic is empty.
    EXPECT_EQ(page().helpTopic().empty() ? std::string(page().getHelpPageName()) : page().helpTopic(),
              "/Info and Support.html");
}

TEST_F(InfoPage, UnitCameraShowsBaseAndHeadUnits) {
    open(82, &spherical);  // the adapter's Orbinax
    const std::string text = page().cameraInformation();
    // Position 0 means the text has to begin with these lines, not merely contain them.
    EXPECT_EQ(
        text.find(std::string("Base Unit Firmware version: ") + vistrelGetFirmwareVersionText(&spherical) +
                  "\r\nHead Unit Firmware version: 1.1.0.2\r\nFirmware Build Time: "),
        0u)
        << text;
    EXPECT_NE(text.find("\r\nBase Unit Serial Number: 1000082\r\nHead Unit Serial Number: 82\r\n"
                        "Model string: Orbinax OBX-6C\r\nVendor string: "),
              std::string::npos)
        << text;
}

TEST_F(InfoPage, UnitCameraWhoseRegistersCannotBeReadShowsUnknownAndZero) {
    open(82, &spherical);
    sim::RequestFaults faults;
    faults.refuseAll = os::status::GenFailure;
    // The faults start after open(), so binding succeeds and only the reads made while composing
    // the text fail. They are lifted before the checks, so that teardown meets a working camera.
    bus.camera(3).setFaults(faults);
    const std::string text = page().cameraInformation();
    bus.camera(3).setFaults({});
    EXPECT_NE(text.find("Head Unit Firmware version: Unknown\r\nFirmware Build Time: "), std::string::npos)
        << text;
    EXPECT_NE(text.find("Base Unit Serial Number: 0\r\n"), std::string::npos) << text;
}

TEST_F(InfoPage, SoftwareInformationIsTheModuleReportAndTheC1EState) {
    open(5678);
    const std::string report = gui().moduleReport();
    EXPECT_NE(report.find("Driver: "), std::string::npos);
    sim::ProcessorRegisters& cpu = bus.driver().processorRegisters();
    // hardware_concurrency() may return 0 when the count is unknown; at least one processor is
    // written then.
    const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    for (bool enabled : {true, false}) {
        const std::uint64_t value =
            sim::ProcessorRegisters::kMiscEnableDefault & ~sim::ProcessorRegisters::kEnhancedHaltBit;
        // Each processor gets the same value, so the result does not depend on which of them the
        // page asks about.
        for (unsigned c = 0; c < cpus; ++c)
            cpu.write(static_cast<int>(c), VISTREL_PROCESSOR_REGISTER_MISC_ENABLE,
                      enabled ? value | sim::ProcessorRegisters::kEnhancedHaltBit : value);
        const std::string text = page().softwareInformation();
        // This is a prefix test, and it is fatal because substr() below would throw if the text
        // were shorter than the report.
        ASSERT_EQ(text.rfind(report, 0), 0u) << text;
        EXPECT_EQ(text.substr(report.size()), enabled ? "C1E Status:\t Enabled" : "C1E Status:\t Disabled");
    }
    // Only the report part of the edit is compared, since the loop has changed the C1E state after
    // the window was made.
    EXPECT_EQ(crlf(softwareText()).rfind(report, 0), 0u);
}

TEST_F(InfoPage, FailedC1ERequestGivesTheUnavailableText) {
    open(5678);
    ZYNCameraContext unbound;  // no camera bound: the request is refused
    // Binding again after open() swaps the camera under an existing window, so the refused request
    // comes from the unbound context while the report part can still be composed.
    page().bindCamera(&unbound, &gui().propertyManager(), &gui());
    const std::string text = page().softwareInformation();
    EXPECT_NE(text.find("C1E Status:\t Unable to get C1E status. It may not be available."),
              std::string::npos)
        << text;
}

TEST_F(InfoPage, ButtonsOpenTheBuiltInAddressesWithoutOverrides) {
    open(1234);
    ASSERT_TRUE(driver.click(page(), KnowledgeBase));
    ASSERT_TRUE(driver.click(page(), SupportTicket));
    ASSERT_TRUE(driver.click(page(), Download));
    ASSERT_TRUE(driver.click(page(), DeviceManager));
    // The addresses are expected in click order. The device manager click adds none to the list;
    // it is counted separately below.
    EXPECT_EQ(driver.openedUrls(), (std::vector<std::string>{CVersionDlgPage::defaultKnowledgeBaseUrl(),
                                                             CVersionDlgPage::defaultSupportUrl(),
                                                             CVersionDlgPage::defaultDownloadUrl()}));
    EXPECT_EQ(driver.deviceToolOpened(), 1);
    EXPECT_EQ(CVersionDlgPage::defaultSupportUrl().rfind("file://", 0), 0u);
}

TEST_F(InfoPage, SupportOverrideReplacesOnlyTheSupportTicketAddress) {
    setOverride("SupportURLOverride", "https://support.example.org/ticket");
    open(1234);
    ASSERT_TRUE(driver.click(page(), SupportTicket));
    ASSERT_TRUE(driver.click(page(), KnowledgeBase));
    ASSERT_TRUE(driver.click(page(), Download));
    EXPECT_EQ(driver.openedUrls(), (std::vector<std::string>{"https://support.example.org/ticket",
                                                             CVersionDlgPage::defaultKnowledgeBaseUrl(),
                                                             CVersionDlgPage::defaultDownloadUrl()}));
}

TEST_F(InfoPage, EveryOverrideIsReadAndLongValuesKeepTheirFirst255Bytes) {
    setOverride("DownloadURLOverride", "https://example.org/downloads");
    // A value of 300 bytes is cut to 255 rather than rejected, so the built-in address does not
    // come back.
    setOverride("KnowledgeBaseURLOverride", std::string(300, 'k').c_str());
    open(1234);
    EXPECT_EQ(page().downloadUrl(), "https://example.org/downloads");
    EXPECT_EQ(page().knowledgeBaseUrl(), std::string(255, 'k'));
    EXPECT_EQ(page().supportUrl(), CVersionDlgPage::defaultSupportUrl());
}

TEST_F(InfoPage, ShellFailuresAreReportedWithTheirMessages) {
    open(1234);
    RefusingShell refusing;
    // The refusing shell is a local object, so the driver has to be put back before the test can
    // return. That is why no fatal assertion stands between the two calls, and the first one
    // follows the restore.
    toolkit::Services::setShell(&refusing);
    // The answers are queued before the clicks, in click order, because each failure opens a
    // message box that waits for one.
    driver.answer(toolkit::Answer::Ok, "Failed to open " + CVersionDlgPage::defaultDownloadUrl());
    driver.answer(toolkit::Answer::Ok, "Failed to open Device Manager");
    driver.click(page(), Download);
    driver.click(page(), DeviceManager);
    toolkit::Services::setShell(&driver);
    ASSERT_EQ(driver.questions().size(), 2u);
    EXPECT_EQ(driver.questions()[0].text, "Failed to open " + CVersionDlgPage::defaultDownloadUrl());
    EXPECT_EQ(driver.questions()[0].icon, toolkit::Icon::Warning);
    // Where to look instead, when no device viewer is there to open.
    EXPECT_EQ(driver.questions()[1].text.rfind("Failed to open Device Manager", 0), 0u);
    EXPECT_NE(driver.questions()[1].text.find("/sys/bus/firewire/devices"), std::string::npos);
}

TEST_F(InfoPage, EveryPageOfTheSettingsWindowAndEverySupportAddressHasItsHelpPage) {
    open(1234);
    const std::filesystem::path help = ZYN_HELP_SOURCE_DIR;
    // With no entries the loop below would pass without checking anything.
    ASSERT_FALSE(gui().settingsSheet().pageEntries().empty());
    for (const auto& entry : gui().settingsSheet().pageEntries()) {
        const char* topic = entry.page->getHelpPageName();
        ASSERT_NE(topic, nullptr) << entry.page->runtimeClassName();
        // The leading slash has to go: appending "/Info and Support.html" to a path would replace
        // the help directory instead of extending it.
        EXPECT_TRUE(std::filesystem::exists(help / std::string(topic).substr(1))) << topic;
    }
    const std::string installed = std::string("file://") + ZYN_HELP_DIR + "/";
    for (const std::string& url :
         {CVersionDlgPage::defaultDownloadUrl(), CVersionDlgPage::defaultSupportUrl(),
          CVersionDlgPage::defaultKnowledgeBaseUrl()}) {
        ASSERT_EQ(url.rfind(installed, 0), 0u) << url;
        // The installed prefix is cut off and the remaining file name is looked up in the source
        // directory, so the help need not be installed for the test to pass.
        EXPECT_TRUE(std::filesystem::exists(help / url.substr(installed.size()))) << url;
    }
}

}  // namespace
