// The module report (host program, family libraries, driver) and the version information dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <zyn/zynvistrelgui.h>

#include "api/dialogs/modulereport.h"
#include "api/dialogs/versioninfodlg.h"
#include "api/dialogs/zynmoduleversion.h"
#include "core/zyncameracontext.h"
#include "os/moduleversion.h"
#include "resources/dialogs/dialogs.h"
#include "sim/driver/testbus.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/guienvironment.h"
#include "ui/toolkit/testdriver.h"

// Checks version reading from the bottom up: first single files, then the report that lists one
// line per module, then the dialog that shows such a text. The expected "-1.-1.-1.-001" recurs
// because files without a version record, and files that are not found, give -1 for each part.
// Report tests compare whole strings, so order, tabs and line ends count. The dialog test collects
// text, position and picture inside the modal script, while the window exists, and checks them
// after it has closed.
static auto* const gGui = ::testing::AddGlobalTestEnvironment(new toolkit::GuiEnvironment);

namespace {

std::filesystem::path scratch(const std::string& name) {
    const char* base = std::getenv("ZYN_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "versioninfo";
    std::filesystem::create_directories(dir);
    return dir / name;
}

TEST(ModuleVersion, RecordPartsAreFormattedWithAFourDigitRevision) {
    const auto file = scratch("versioned.bin");
    // The record follows 100 zero bytes, so it has to be searched for rather than read at the
    // start. Its marker is written in two pieces, so that this program's own binary does not hold
    // it whole; the host line tested below relies on that. The temporary stream closes at the end
    // of the statement, which puts the data on disk before it is read.
    std::ofstream(file, std::ios::binary) << std::string(100, '\0') << "ZYN"
                                          << "VERSION:2.10.7.31" << '\0';
    ZYNModuleVersion version(file.string());
    EXPECT_EQ(version.major(), 2);
    EXPECT_EQ(version.revision(), 31);
    // The last part is padded to four characters: 31 becomes "0031", and by the same rule -1
    // becomes "-001".
    EXPECT_STREQ(version.text(), "2.10.7.0031");
}

TEST(ModuleVersion, FilesWithoutARecordAndMissingFilesReadAsMinusOnes) {
    const auto file = scratch("plain.bin");
    std::ofstream(file, std::ios::binary) << "no record here";
    EXPECT_STREQ(ZYNModuleVersion(file.string()).text(), "-1.-1.-1.-001");
    EXPECT_STREQ(ZYNModuleVersion("libzynnosuchlibrary.so").text(), "-1.-1.-1.-001");
    EXPECT_STREQ(ZYNModuleVersion().text(), "-1.-1.-1.-001");
}

TEST(ModuleReport, HostWithoutVersionRecordIsListedWithItsPathAndMinusOnes) {
    // Test programs carry no version record.
    const std::string program = os::programPath();
    ASSERT_FALSE(program.empty());
    const std::string report = ModuleReport::compose(GuiFamilyNone, nullptr);
    EXPECT_EQ(report, "Command line: " + program + " -1.-1.-1.-001\r\n");
}

TEST(ModuleReport, EachFamilyListsItsLibrariesInOrder) {
    struct Row {
        std::uint32_t family;
        std::string libraries;
    };
    // Family 77 is not a known one; it gives the same result as no family, the host line alone.
    const Row rows[] = {
        {GuiFamilyVistrel, "libzynvistrel.so\t-1.-1.-1.-001\r\nlibzynvistrelgui.so\t-1.-1.-1.-001\r\n"},
        {GuiFamilyStereo,
         "libtrivantel.so\t-1.-1.-1.-001\r\nlibtrivantelgui.so\t-1.-1.-1.-001\r\nlibstervano.so\t-1.-1.-1.-"
         "001\r\n"},
        {GuiFamilySpherical, "liborbinax.so\t-1.-1.-1.-001\r\nliborbinaxgui.so\t-1.-1.-1.-001\r\n"},
        {GuiFamilyNone, ""},
        {77, ""},
    };
    const std::string host = ModuleReport::commandLine(os::programPath());
    for (const Row& r : rows)
        EXPECT_EQ(ModuleReport::compose(r.family, nullptr), host + r.libraries) << r.family;
}

TEST(ModuleReport, DriverLineOnlyForAnInitialisedContext) {
    sim::TestBus bus{{"colour-f7", 1234}, {"mono-fixed", 5678}};
    ZYNCameraContext camera;
    // A context that is not null but has no camera yet adds no driver line, just as a null one
    // would.
    EXPECT_EQ(ModuleReport::compose(GuiFamilyNone, &camera).find("Driver:"), std::string::npos);

    ASSERT_EQ(vistrelInitializeFromSerialNumber(&camera, 5678), 0u);
    const char* name = vistrelGetDriverName(&camera);
    const char* version = vistrelGetDriverVersion(&camera);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(version, nullptr);
    const std::string report = ModuleReport::compose(GuiFamilyNone, &camera);
    const std::string line = std::string("Driver: ") + name + "\t" + version + "\r\n";
    // The size is checked first because the subtraction below is unsigned and would wrap if the
    // report were shorter than the line. Comparing the tail shows that the driver comes last.
    ASSERT_GE(report.size(), line.size());
    EXPECT_EQ(report.substr(report.size() - line.size()), line);
}

TEST(ModuleReport, ExtraTextComesFirstWithAnEmptyLine) {
    EXPECT_EQ(ModuleReport::withExtraText("abc", "report\r\n"), "abc\r\n\r\nreport\r\n");
    EXPECT_EQ(ModuleReport::withExtraText(nullptr, "report\r\n"), "report\r\n");
}

TEST(VersionInfoDialog, ShowsItsTextAndThePictureStrip) {
    toolkit::TestDriver driver;
    CVersionInfoDlg dialog;
    dialog.setText("abc\r\n\r\nCommand line: /bin/host 1.0.0.0000\r\n");
    std::string shown;
    toolkit::Rect picture;
    toolkit::Image image;
    driver.scriptModal([&](toolkit::Dialog& d) {
        EXPECT_EQ(d.title(), "ZYN Version Info");
        shown = driver.control(d, dialogs::versioninfo::Text)->text();
        // If the strip is missing, the rectangle keeps its default value and the comparison after
        // the dialog fails, instead of the script using a null pointer.
        if (toolkit::Control* strip = d.item(dialogs::versioninfo::Picture)) picture = strip->rect();
        image = driver.render(d);
        driver.click(d, 1);
    });
    EXPECT_EQ(dialog.doModal(), toolkit::Dialog::kOk);
    // The edit shows line ends as the platform's, so compare the lines.
    EXPECT_NE(shown.find("abc"), std::string::npos);
    EXPECT_EQ(shown.find("abc"), 0u);
    EXPECT_NE(shown.find("Command line: /bin/host 1.0.0.0000"), std::string::npos);
    EXPECT_EQ(picture, (toolkit::Rect{10, 10, 113, 360}));
    // The strip's teal lens sits in its upper part; the dialog's face is grey.
    ASSERT_FALSE(image.isNull());
    ASSERT_GE(image.height(), 360);
    // The offsets count from the strip's corner at (10, 10), so the sampled pixel is (61, 80).
    // Grey has equal channels, so the margin of 60 fails if the bare dialog face shows there.
    const toolkit::ColourRef lens = image.pixel(10 + 51, 10 + 70);
    EXPECT_GT(toolkit::Colour::green(lens), toolkit::Colour::red(lens) + 60);
}

}  // namespace
