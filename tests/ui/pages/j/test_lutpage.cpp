// The Look Up Table page against simulated cameras: channel lists, switching, the identity reset, the
// text file round trip and its refusals, curve editing with the mouse, and the curve's guards.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/dialogs/dialogs.h"
#include "tests/ui/pages/j/pagefixture.h"
#include "ui/pages/lutdlgpage.h"
#include "ui/toolkit/combobox.h"

using namespace dialogs::lut;

namespace {

using Fixture = pagetest::PageOnCamera<CLUTDlgPage>;
// Mouse positions below are plotY() plus an offset that grows downwards, so y0 + H - 2 lies just
// above the plot's bottom edge, where low outputs are.
constexpr int H = LUTDisplay::kHeight;

// Makes a new directory on each call, so files of different tests cannot collide. An empty
// ZYN_TEST_TMP counts as unset. mkdtemp rewrites the six X characters in place, so it needs a
// writable, zero-terminated buffer rather than the string's own c_str().
std::string tempDir() {
    const char* base = std::getenv("ZYN_TEST_TMP");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lutpage-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp creates only the last path component, so a base named by the environment has to
    // exist first.
    if (base && *base) std::system((std::string("mkdir -p '") + base + "'").c_str());
    const char* made = mkdtemp(buffer.data());
    return made ? made : "/tmp";
}

void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the page is asked to open it.
    std::ofstream(path) << text;
}
std::string readFile(const std::string& path) {
    std::ostringstream out;
    // A file that cannot be opened yields an empty string, so the caller's comparison fails
    // instead of the helper.
    out << std::ifstream(path).rdbuf();
    return out.str();
}
// Reads the table through the camera API and not from the page, so a check on the result proves
// that a change reached the camera. The buffer is sized by page.entries(), so the page has to be
// open. EXPECT is used because ASSERT cannot return from a function with a result.
std::vector<std::uint32_t> channel(Fixture& f, std::uint32_t c) {
    std::vector<std::uint32_t> values(f.page.entries());
    EXPECT_EQ(vistrelGetLookUpTableChannel(f.ctx.get(), c, values.data()), 0u);
    return values;
}
// Builds the text file format: one "input,output" line per entry, inputs counted from 0 and lines
// ended by a bare \n. The page's tableText() ends its lines with \r\n, so the two cannot be
// compared directly.
std::string lines(std::uint32_t count, std::uint32_t (*output)(std::uint32_t)) {
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i)
        text += std::to_string(i) + "," + std::to_string(output(i)) + "\n";
    return text;
}

TEST(LutPage, ChannelsSwitchingAndLabels) {
    Fixture colour("colour-f7");  // three 10-bit channels of 1024 entries, off
    ASSERT_TRUE(colour.open());
    toolkit::ComboBox* list = colour.page.combo(Channel);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "Red");
    EXPECT_EQ(list->itemText(2), "Blue");
    EXPECT_TRUE(colour.page.disabled());
    EXPECT_FALSE(colour.control(ResetLinear).isEnabled());
    // The labels carry the number of inputs and of output levels: 1024 entries, and 2^10 = 1024
    // levels for 10-bit outputs.
    EXPECT_EQ(colour.text(InputRight), "1024");
    EXPECT_EQ(colour.text(OutputTop), "1024");
    ASSERT_TRUE(colour.driver.click(colour.page, OnOff));
    EXPECT_FALSE(colour.page.disabled());
    EXPECT_TRUE(colour.control(ResetLinear).isEnabled());
    // Nine characters cover "0,0\r\n" (five) and "1,1\r" (four), enough to show the identity and
    // the line ending.
    EXPECT_EQ(colour.page.tableText().substr(0, 9), "0,0\r\n1,1\r");
    bool present = false, on = false;
    std::uint32_t channels = 0, depth = 0, entries = 0;
    // Asks the camera itself, since the page's enabled controls would not prove that the switch
    // was written.
    ASSERT_EQ(vistrelQueryLookUpTable(colour.ctx.get(), &present, &channels, &on, &depth, &entries), 0u);
    EXPECT_TRUE(on);

    Fixture mono("mono-fixed");  // one table that cannot be switched
    ASSERT_TRUE(mono.open());
    ASSERT_EQ(mono.page.combo(Channel)->count(), 1);
    EXPECT_EQ(mono.page.combo(Channel)->itemText(0), "LUT 0");
    // The switch is greyed out, yet the page counts as enabled: a table that cannot be switched is
    // treated as on.
    EXPECT_FALSE(mono.control(OnOff).isEnabled());
    EXPECT_FALSE(mono.page.disabled());
}

TEST(LutPage, ResetToLinearGivesTheIdentity) {
    Fixture f("colour-f7");
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.driver.click(f.page, OnOff));
    // A constant table is put in through the API, so only a real write by the reset can bring the
    // identity back.
    std::vector<std::uint32_t> bent(1024, 7);
    ASSERT_EQ(vistrelSetLookUpTableChannel(f.ctx.get(), 0, bent.data()), 0u);
    ASSERT_TRUE(f.driver.click(f.page, ResetLinear));
    const auto values = channel(f, 0);
    for (std::uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(values[i], i) << i;
    EXPECT_EQ(channel(f, 1)[5], 5u);  // untouched channel still the power-up identity
}

TEST(LutPage, SavedFileLoadsBackOntoTheCamera) {
    Fixture f("mono-fixed");
    std::vector<std::uint32_t> curve(256);
    for (std::uint32_t i = 0; i < 256; ++i) curve[i] = 255 - i;
    // Stored before the page opens, so the descending values that Save writes can only have come
    // from the camera. Entry 0 is 255, which also sets the curve apart from the identity.
    ASSERT_EQ(vistrelSetLookUpTableChannel(f.ctx.get(), 0, curve.data()), 0u);
    ASSERT_TRUE(f.open());
    const std::string path = tempDir() + "/table.txt";
    // The file name is queued before the click, because the click itself brings up the file dialog
    // that consumes it.
    f.driver.answerFile(path);
    ASSERT_TRUE(f.driver.click(f.page, Save));
    const std::string saved = readFile(path);
    EXPECT_EQ(saved.substr(0, 14), "0,255\n1,254\n2,");
    EXPECT_EQ(saved, lines(256, [](std::uint32_t i) { return 255 - i; }));

    // Moves the camera away from the saved curve, entry 0 going from 255 to 0, so that Load has
    // something to restore.
    ASSERT_TRUE(f.driver.click(f.page, ResetLinear));
    EXPECT_EQ(channel(f, 0)[0], 0u);
    f.driver.answerFile(path);
    ASSERT_TRUE(f.driver.click(f.page, Load));
    EXPECT_EQ(channel(f, 0), curve);
    // Neither saving nor loading brought up a message box.
    EXPECT_TRUE(f.driver.questions().empty());
}

TEST(LutPage, MalformedFilesAreRefusedAndChangeNothing) {
    Fixture f("mono-fixed");  // 8-bit outputs, 256 entries
    ASSERT_TRUE(f.open());
    const std::string dir = tempDir();
    // message is a fragment of the expected box text, not necessarily the whole of it.
    struct Case {
        std::string name, text, message;
    };
    const Case cases[] = {
        {"gap.txt", "0,0\n1,1\n2,2\n5,10\n",
         "contained an invalid entry.\nAt line 3: 5,10\n\nValid range for inputs are (0-256)"},
        {"short.txt", lines(255, [](std::uint32_t i) { return i; }),
         "was incomplete.\nIt had 255 of the 256 required entries\nAborting load."},
        {"high.txt", "0,0\n1,256\n", "At line 1: 1,256\n\nValid range for results are (0-256)"},
        // Numbers beyond 32 bits and negatives are out of range, not wrapped into it.
        {"wrap.txt", "4294967296,5\n", "At line 0: 4294967296,5\n\nValid range for inputs are (0-256)"},
        {"negative.txt", "0,-4294967295\n", "At line 0: 0,-4294967295\n\nValid range for results are (0-256)"},
    };
    for (const Case& c : cases) {
        writeFile(dir + "/" + c.name, c.text);
        const std::string before = f.page.tableText();
        // Leaves only the accesses made by Load in the log; reads are allowed below, writes are
        // not.
        f.camera().clearAccessLog();
        f.driver.answerFile(dir + "/" + c.name);
        f.driver.answer(toolkit::Answer::Ok, c.message);
        ASSERT_TRUE(f.driver.click(f.page, Load));
        EXPECT_EQ(f.page.tableText(), before) << c.name;
        for (const sim::Access& a : f.camera().accessLog()) EXPECT_FALSE(a.write) << c.name;
    }
    // A path that does not exist gets its own message, separate from the format errors.
    f.driver.answerFile(dir + "/missing.txt");
    f.driver.answer(toolkit::Answer::Ok, "could not be found.\nAborting load.");
    ASSERT_TRUE(f.driver.click(f.page, Load));
}

TEST(LutPage, CurveEditingWithTheMouse) {
    Fixture f("mono-fixed");
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.driver.click(f.page, ResetLinear));
    const int x0 = f.page.plotX(), y0 = f.page.plotY();
    const std::size_t before = f.page.display().points().size();
    using Kind = toolkit::MouseEvent::Kind;
    using Button = toolkit::MouseEvent::Button;
    // A new free point, pulled to the top: the table rises there.
    f.driver.mouse(f.page, Kind::Down, x0 + 125, y0 + 100);
    // The press has already created the point; this move drags it while the button is held.
    f.driver.mouse(f.page, Kind::Move, x0 + 125, y0 + 20);
    f.driver.mouse(f.page, Kind::Up, x0 + 125, y0 + 20);
    EXPECT_EQ(f.page.display().points().size(), before + 1);
    // The identity gives 128 at entry 128, so a value above 200 shows that the lifted curve was
    // sent to the camera.
    EXPECT_GT(channel(f, 0)[128], 200u);
    // A right click removes it again.
    f.driver.mouse(f.page, Kind::Down, x0 + 125, y0 + 20, Button::Right);
    EXPECT_EQ(f.page.display().points().size(), before);
    // A right click on a fixed end point does nothing.
    f.driver.mouse(f.page, Kind::Down, x0 + 1, y0 + H - 2, Button::Right);
    EXPECT_EQ(f.page.display().points().size(), before);
    // A free point dragged out of the plot is deleted.
    f.driver.mouse(f.page, Kind::Down, x0 + 60, y0 + 60);
    // Checked before the drag, because the final count alone would also fit a press that added
    // nothing.
    EXPECT_EQ(f.page.display().points().size(), before + 1);
    f.driver.mouse(f.page, Kind::Move, x0 + 60, y0 + H + 40);
    f.driver.mouse(f.page, Kind::Up, x0 + 60, y0 + H + 40);
    EXPECT_EQ(f.page.display().points().size(), before);
    // A fixed end point only moves up and down.
    f.driver.mouse(f.page, Kind::Down, x0 + 3, y0 + H - 4);
    // The press landed a few pixels from the corner and still took hold of the end point instead
    // of adding a new one.
    f.driver.mouse(f.page, Kind::Move, x0 + 80, y0 + 200);
    f.driver.mouse(f.page, Kind::Up, x0 + 80, y0 + 200);
    // The sideways part of the drag, to 80, is dropped, while the vertical part, to 200, is kept.
    EXPECT_EQ(f.page.display().points().front().x, 0);
    EXPECT_EQ(f.page.display().points().front().y, 200);
    EXPECT_TRUE(f.page.display().points().front().fixed);
    EXPECT_GT(channel(f, 0)[0], 50u);
}

TEST(LutPage, ClicksDoNothingWhileTheTableIsOff) {
    Fixture f("colour-f7");
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.page.disabled());
    // Opening the page reads the camera, so the log is emptied first; after the click not even a
    // read may appear.
    f.camera().clearAccessLog();
    f.driver.mouse(f.page, toolkit::MouseEvent::Kind::Down, f.page.plotX() + 100, f.page.plotY() + 100);
    EXPECT_EQ(f.page.display().points().size(), 2u);
    EXPECT_TRUE(f.camera().accessLog().empty());
}

TEST(LutDisplay, GuardsAgainstEmptyTablesNoLevelsAndPointsAtOneX) {
    LUTDisplay d;
    // The fallback "x" tells a missing result from an empty text: zero entries must give a text,
    // and that text is empty.
    EXPECT_EQ(d.toText(0, 256).value_or("x"), "");
    const std::string flat = d.toText(4, 1.0).value_or("");  // bit depth 0: one level
    EXPECT_EQ(flat, "0,0\r\n1,0\r\n2,0\r\n3,0\r\n");
    // Empty text with zero entries and levels must still leave the two end points, which the drags
    // below build on.
    d.fromText("", 0, 0);
    EXPECT_EQ(d.points().size(), 2u);
    ASSERT_TRUE(d.beginDrag(100, 50));
    d.endDrag(100, 50);
    // Two points at x = 100 make a vertical piece of curve, where a slope taken between them would
    // divide by zero. With the two end points this makes four.
    ASSERT_TRUE(d.beginDrag(100, 250));  // far enough from the first: another point at the same x
    d.endDrag(100, 250);
    ASSERT_EQ(d.points().size(), 4u);
    const std::string text = d.toText(1024, 1024).value_or("");
    ASSERT_FALSE(text.empty());
    unsigned i = 0, v = 0;
    int used = 0;
    // %n stores how many characters were consumed and is not counted in the result, so 2 means
    // that both numbers were read and at can step to the next line. An output that is not a number
    // would stop the loop early and leave i short of 1023.
    for (const char* at = text.c_str(); std::sscanf(at, "%u,%u\r\n%n", &i, &v, &used) == 2; at += used) {
        EXPECT_LT(v, 1024u);
    }
    EXPECT_EQ(i, 1023u);
}

}  // namespace

namespace {

TEST(LutPage, PlotIsPaintedOnlyWhileTheTableIsOn) {
    Fixture f("colour-f7");
    ASSERT_TRUE(f.open());
    const int x0 = f.page.plotX(), y0 = f.page.plotY();
    // The black grid line at the plot's middle row.
    auto gridDark = [&](const toolkit::Image& shot) {
        int dark = 0;
        // Starts and stops ten pixels inside the plot, so that its side edges are not counted.
        for (int x = 10; x < LUTDisplay::kWidth - 10; ++x) {
            if (toolkit::Colour::red(shot.pixel(x0 + x, y0 + H / 2)) < 60) ++dark;
        }
        return dark;
    };
    // The limits 20 and 100 leave a wide gap, so a few stray dark pixels cannot pass for the grid
    // line.
    EXPECT_LT(gridDark(f.driver.render(f.page)), 20);
    ASSERT_TRUE(f.driver.click(f.page, OnOff));
    EXPECT_GT(gridDark(f.driver.render(f.page)), 100);
}

}  // namespace

namespace {

TEST(LutPage, ControlAllChannelsWritesEveryChannel) {
    Fixture f("colour-f7");
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.driver.click(f.page, OnOff));
    // With 9 in each entry, a channel the reset skipped would still give 9 at entry 700 instead of
    // 700.
    std::vector<std::uint32_t> bent(1024, 9);
    for (std::uint32_t c = 0; c < 3; ++c)
        ASSERT_EQ(vistrelSetLookUpTableChannel(f.ctx.get(), c, bent.data()), 0u);
    ASSERT_TRUE(f.driver.click(f.page, AllChannels));
    // While the reset goes to the three channels together, choosing a single one is disabled.
    EXPECT_FALSE(f.control(Channel).isEnabled());
    ASSERT_TRUE(f.driver.click(f.page, ResetLinear));
    for (std::uint32_t c = 0; c < 3; ++c) EXPECT_EQ(channel(f, c)[700], 700u) << c;
    ASSERT_TRUE(f.driver.click(f.page, AllChannels));
    EXPECT_TRUE(f.control(Channel).isEnabled());
    ASSERT_TRUE(f.driver.chooseComboItem(f.page, Channel, 2));
    // Bends the three channels again, so the 9 left in channel 0 shows that the reset touched only
    // the chosen channel 2.
    for (std::uint32_t c = 0; c < 3; ++c)
        ASSERT_EQ(vistrelSetLookUpTableChannel(f.ctx.get(), c, bent.data()), 0u);
    ASSERT_TRUE(f.driver.click(f.page, ResetLinear));
    EXPECT_EQ(channel(f, 2)[700], 700u);
    EXPECT_EQ(channel(f, 0)[700], 9u);
}

}  // namespace
