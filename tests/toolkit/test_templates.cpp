// Windows built from templates: ids, kinds, captions and places in dialog units; data exchange.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <typeinfo>

#include "recorder.h"
#include "testdialogs.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dataexchange.h"
#include "ui/toolkit/guienvironment.h"
#include "ui/toolkit/slider.h"
#include "ui/toolkit/tabcontrol.h"
#include "ui/toolkit/testdriver.h"
#include "ui/toolkit/windowhandle.h"

using namespace toolkit;
namespace td = testdialogs;

// Most of these tests build a real window from a template, drive it through TestDriver, and
// compare the toolkit's view of it with the underlying Qt widgets. The GUI environment is
// registered during static initialisation, so its set-up runs before the first test.
// TemplateWindow creates and shows a fresh Recorder window for each of its tests. Recorder logs
// input and commands as strings, and take() hands over the log and empties it, so a comparison
// covers just what happened since the previous take().
static auto* const gGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

TEST(DialogUnits, MapWithQuarterWidthAndEighthHeightRounded) {
    // Pixels are x * 7 / 4 and y * 15 / 8, rounded to nearest: x = 10 gives 17.5 and so 18, y = 10
    // gives 18.75 and so 19, and y = 150 gives 281.25 and so 281.
    const DialogUnits units(7, 15);
    struct Case {
        int x, y, px, py;
    } cases[] = {{0, 0, 0, 0},     {4, 8, 7, 15},        {1, 1, 2, 2},
                 {10, 10, 18, 19}, {200, 150, 350, 281}, {-4, -8, -7, -15}};
    for (const Case& c : cases) {
        EXPECT_EQ(units.toPixelsX(c.x), c.px) << c.x;
        EXPECT_EQ(units.toPixelsY(c.y), c.py) << c.y;
    }
    // Each edge is converted as a position: 4 and 8 across give 7 and 14, 8 and 16 down give 15
    // and 30.
    EXPECT_EQ(units.toPixels(Rect{4, 8, 8, 16}), (Rect{7, 15, 14, 30}));
}

TEST(DialogUnits, BaseUnitsComeFromTheDialogFont) {
    const DialogUnits small = DialogUnits::forFont({"DejaVu Sans", 8});
    const DialogUnits large = DialogUnits::forFont({"DejaVu Sans", 16});
    // Font metrics vary between systems, so only plausible ranges and the order of sizes are
    // checked.
    EXPECT_GE(small.baseX(), 4);
    EXPECT_LE(small.baseX(), 12);
    EXPECT_GT(small.baseY(), small.baseX());
    EXPECT_GT(large.baseX(), small.baseX());
    EXPECT_GT(large.baseY(), small.baseY());
}

class TemplateWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so the tests can rely on an
        // existing window.
        ASSERT_TRUE(window.create());
        window.show();
        driver.drain();
    }
    // Comes before the window, so it is still alive while the window is destroyed.
    TestDriver driver;
    Recorder window{td::kAllKinds};
};

TEST_F(TemplateWindow, EveryControlSitsAtItsTemplateRectangleInPixels) {
    EXPECT_EQ(window.clientRect(),
              (Rect{0, 0, window.dialogUnits().toPixelsX(200), window.dialogUnits().toPixelsY(150)}));
    for (const ControlTemplate& t : td::kAllKinds.controls) {
        // item() finds nothing for an id such as -1, so controls without a positive id can't be
        // looked up and are left out.
        if (t.id <= 0) continue;
        Control* c = window.item(t.id);
        ASSERT_NE(c, nullptr) << t.id;
        EXPECT_EQ(c->rect(), window.mapDialogRect(t.rect)) << t.id;
        EXPECT_EQ(c->kind(), t.kind) << t.id;
    }
}

TEST_F(TemplateWindow, EachKindIsTheMatchingWidget) {
    // Compares the exact dynamic type, so a subclass would fail. The qobject_cast checks below
    // also accept derived widgets.
    auto is = [&](int id, const std::type_info& type) {
        QWidget* w = window.item(id)->widget();
        return typeid(*w) == type;
    };
    EXPECT_TRUE(is(td::Ok, typeid(QPushButton)));
    EXPECT_TRUE(qobject_cast<QPushButton*>(window.item(td::Ok)->widget())->isDefault());
    EXPECT_FALSE(qobject_cast<QPushButton*>(window.item(td::Bitmap)->widget())->icon().isNull());
    EXPECT_TRUE(is(td::Auto, typeid(QCheckBox)));
    EXPECT_TRUE(qobject_cast<QPushButton*>(window.item(td::OnePush)->widget())->isCheckable());
    EXPECT_TRUE(is(td::Mono, typeid(QRadioButton)));
    EXPECT_NE(qobject_cast<QGroupBox*>(window.item(td::Group)->widget()), nullptr);
    EXPECT_TRUE(is(td::Label, typeid(QLabel)));
    EXPECT_TRUE(is(td::Value, typeid(QLineEdit)));
    EXPECT_TRUE(qobject_cast<QLineEdit*>(window.item(td::ReadOnlyValue)->widget())->isReadOnly());
    EXPECT_TRUE(is(td::Notes, typeid(QPlainTextEdit)));
    EXPECT_TRUE(is(td::Level, typeid(QSlider)));
    EXPECT_FALSE(qobject_cast<QComboBox*>(window.item(td::Channel)->widget())->isEditable());
    EXPECT_TRUE(qobject_cast<QComboBox*>(window.item(td::Fruit)->widget())->isEditable());
    // The list and the tree both use a QTreeWidget, so the widget type alone can't tell them
    // apart; the control's kind does.
    EXPECT_TRUE(is(td::Events, typeid(QTreeWidget)));
    EXPECT_TRUE(is(td::Pages, typeid(QTreeWidget)));
    EXPECT_TRUE(is(td::Progress, typeid(QProgressBar)));
    EXPECT_TRUE(is(td::Tabs, typeid(QTabBar)));
    EXPECT_NE(qobject_cast<QFrame*>(window.item(td::Plot)->widget()), nullptr);
}

TEST_F(TemplateWindow, CaptionsItemsAndTooltipsComeFromTheTemplate) {
    EXPECT_EQ(window.title(), "All Kinds");
    EXPECT_EQ(window.item(td::Ok)->text(), "OK");
    EXPECT_EQ(window.item(td::Group)->text(), "Settings");
    EXPECT_EQ(window.item(td::Label)->text(), "Brightness");
    EXPECT_EQ(window.item(td::ReadOnlyValue)->text(), "n/a");
    EXPECT_EQ(window.item(td::Auto)->tooltip(), "Toggle auto brightness");
    EXPECT_EQ(window.item(td::Auto)->widget()->toolTip().toStdString(), "Toggle auto brightness");
    ComboBox* channel = window.combo(td::Channel);
    ASSERT_EQ(channel->count(), 3);
    EXPECT_EQ(channel->itemText(0), "Default");
    // The template fills in the items but selects none of them.
    EXPECT_EQ(channel->current(), -1);
    ComboBox* fruit = window.combo(td::Fruit);
    EXPECT_EQ(fruit->itemText(0), "Apple");
    EXPECT_EQ(fruit->itemText(1), "fig");
    EXPECT_EQ(fruit->itemText(2), "pear");
    // The box keeps its items sorted: "banana" goes between "Apple" and "fig", and addItem()
    // returns that position, 1, rather than the end of the list.
    EXPECT_EQ(fruit->addItem("banana", 42), 1);
    EXPECT_EQ(fruit->itemData(1), 42u);
    EXPECT_EQ(window.tabs(td::Tabs)->count(), 2);
    EXPECT_EQ(window.tabs(td::Tabs)->tabText(1), "Row/Col");
}

TEST_F(TemplateWindow, AbsentIdsAndWrongKindsGiveNull) {
    EXPECT_EQ(window.item(4711), nullptr);
    EXPECT_EQ(window.item(-1), nullptr);
    EXPECT_EQ(window.slider(td::Value), nullptr);
    EXPECT_NE(window.slider(td::Level), nullptr);
    // Pages is a tree. Asking for it as a list gives null, although both have the same widget
    // type.
    EXPECT_EQ(window.listView(td::Pages), nullptr);
    window.destroy();
    EXPECT_FALSE(window.exists());
    EXPECT_EQ(window.item(td::Ok), nullptr);
}

TEST_F(TemplateWindow, DestroyAndCreateAgainRunsTheHooksEachTime) {
    window.destroy();
    // A second destroy() does nothing, which is why destroys is 1 below. inits is 2 because
    // SetUp() already created the window once.
    window.destroy();
    ASSERT_TRUE(window.create());
    EXPECT_EQ(window.inits, 2);
    EXPECT_EQ(window.destroys, 1);
    EXPECT_NE(window.item(td::Ok), nullptr);
}

TEST_F(TemplateWindow, HandlesResolveWhileTheWindowExistsAndNeverAfter) {
    const WindowHandle::Value handle = window.handle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(WindowHandle::resolve(handle), window.widget());
    // A handle must survive the round trip through its opaque form unchanged.
    EXPECT_EQ(WindowHandle::fromOpaque(WindowHandle::toOpaque(handle)), handle);
    window.destroy();
    // Lets pending events run before the old handle is tried.
    driver.drain();
    EXPECT_EQ(WindowHandle::resolve(handle), nullptr);
    ASSERT_TRUE(window.create());
    // The new window gets a different handle, so one kept from before can't reach the window that
    // took its place.
    EXPECT_NE(window.handle(), handle);
    EXPECT_EQ(WindowHandle::resolve(handle), nullptr);
    EXPECT_EQ(WindowHandle::resolve(12345), nullptr);
}

TEST_F(TemplateWindow, AButtonBecomesACheckBoxOrRadioAtRunTime) {
    Control* cancel = window.item(td::Cancel);
    // Changing the kind replaces the Qt widget while the Control object stays, so cancel remains
    // valid but widget() has to be fetched again. Place, text and tooltip must carry over to the
    // new widget.
    const Rect place = cancel->rect();
    cancel->setTooltip("Stop");
    cancel->setEnabled(true);
    ASSERT_TRUE(cancel->setButtonKind(ControlKind::CheckBox));
    EXPECT_NE(qobject_cast<QCheckBox*>(cancel->widget()), nullptr);
    EXPECT_EQ(cancel->rect(), place);
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_EQ(cancel->widget()->toolTip().toStdString(), "Stop");
    // Empties the log so that the comparison below sees the click alone.
    window.take();
    ASSERT_TRUE(driver.click(window, td::Cancel));
    EXPECT_TRUE(cancel->isChecked());
    EXPECT_EQ(window.take(), std::vector<std::string>{"Clicked 2"});
    ASSERT_TRUE(cancel->setButtonKind(ControlKind::RadioButton));
    EXPECT_NE(qobject_cast<QRadioButton*>(cancel->widget()), nullptr);
    // Only buttons can change kind this way; a label refuses.
    EXPECT_FALSE(window.item(td::Label)->setButtonKind(ControlKind::CheckBox));
}

TEST_F(TemplateWindow, MouseClicksReachTheWindowThroughLabelsButNotThroughButtons) {
    const Rect label = window.item(td::Label)->rect();
    driver.clickAt(window, label.left + 2, label.top + 2);
    // An area in dialog units that is expected to hold no control, so the click lands on the
    // window itself.
    const Rect empty{window.mapDialogRect({60, 128, 80, 136})};
    driver.clickAt(window, empty.left, empty.top);
    const Rect ok = window.item(td::Ok)->rect();
    driver.clickAt(window, ok.left + 3, ok.top + 3);
    const std::string at1 = std::to_string(label.left + 2) + "," + std::to_string(label.top + 2);
    const std::string at2 = std::to_string(empty.left) + "," + std::to_string(empty.top);
    // The label and the empty area each give a Down and an Up in the window's client coordinates.
    // The button keeps its mouse events and yields only its command.
    EXPECT_EQ(window.take(), (std::vector<std::string>{"Down " + at1, "Up " + at1, "Down " + at2, "Up " + at2,
                                                       "Clicked 1"}));
}

TEST_F(TemplateWindow, RenderedWindowShowsItsOwnPaintingAndSavesAsPng) {
    window.background = Colour::rgb(0, 128, 255);
    window.invalidate();
    const Image picture = driver.render(window);
    ASSERT_EQ(picture.width(), window.clientRect().width());
    const Rect empty = window.mapDialogRect({60, 128, 80, 136});
    // One pixel in from the corner keeps the sample clear of rounding at the edge.
    EXPECT_EQ(picture.pixel(empty.left + 1, empty.top + 1), Colour::rgb(0, 128, 255));
    const Rect plot = window.item(td::Plot)->rect();  // owner-drawn: its window paints it inside the frame
    // The centre is sampled to stay away from the frame around the plot.
    EXPECT_EQ(picture.pixel(plot.left + plot.width() / 2, plot.top + plot.height() / 2),
              Colour::rgb(255, 0, 0));
    EXPECT_NE(std::find(window.drawnItems.begin(), window.drawnItems.end(), td::Plot),
              window.drawnItems.end());
    const char* tmp = std::getenv("ZYN_TEST_TMP");
    // ZYN_TEST_TMP picks the output directory, with /tmp as the fallback. An existing directory is
    // no error for create_directories().
    const std::string dir = tmp ? tmp : "/tmp";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(driver.savePng(window, dir + "/allkinds.png"));
    EXPECT_EQ(Image::load(dir + "/allkinds.png").width(), picture.width());
}

// Data exchange reads leniently and never complains.
class Exchanger : public Recorder {
  public:
    using Recorder::Recorder;
    std::string text;
    // Starts at a value that none of the cases expects, so an exchange that skipped the field
    // would show up.
    int number = -5;
    std::uint32_t hex = 0;
    double real = 0;
    bool autoOn = false;
    int colourMode = -1;
    int channel = -1;
    int level = 0;

  protected:
    // The same list serves both directions: updateData(true) reads the controls into the fields
    // and updateData(false) writes the fields back.
    void doDataExchange(DataExchange& dx) override {
        dx.text(td::Value, text);
        dx.integer(td::Digits, number);
        dx.unsignedInteger(td::Notes, hex);
        dx.real(td::ReadOnlyValue, real);
        dx.check(td::Auto, autoOn);
        // Names the first radio button of the group and exchanges the index of the checked one:
        // Mono is 0 and Colour is 1.
        dx.radio(td::Mono, colourMode);
        dx.comboIndex(td::Channel, channel);
        dx.sliderPosition(td::Level, level);
        int untouched = 7;
        // No control has this id. The exchange must pass over it, and updateData() still returns
        // true.
        dx.integer(4711, untouched);
    }
};

TEST(DataExchange, ReadsControlsLenientlyAndWritesThemBack) {
    TestDriver driver;
    Exchanger w{td::kAllKinds};
    ASSERT_TRUE(w.create());
    // Leading blanks are skipped and reading stops at the first character that doesn't fit:
    // "12abc" gives 12 and "17 apples" gives 17. Text without a usable number gives 0, as "zz" and
    // a bare "0x" do, while "0x1F" is read as hexadecimal 31.
    struct Case {
        std::string digits;
        int number;
        std::string notes;
        std::uint32_t hex;
    } cases[] = {
        {"12abc", 12, "0x1F", 31}, {"", 0, "zz", 0}, {"  42", 42, "17 apples", 17}, {"-3", -3, "0x", 0}};
    for (const Case& c : cases) {
        w.item(td::Digits)->setText(c.digits);
        w.item(td::Notes)->setText(c.notes);
        ASSERT_TRUE(w.updateData(true));
        EXPECT_EQ(w.number, c.number) << c.digits;
        EXPECT_EQ(w.hex, c.hex) << c.notes;
    }
    w.item(td::Value)->setText("hello");
    w.item(td::ReadOnlyValue)->setText("2.5 ms");
    w.item(td::Colour)->setChecked(true);
    w.combo(td::Channel)->setCurrent(2);
    // The range is set first so that 640 lies inside it when the position follows.
    w.slider(td::Level)->setRange(0, 1000);
    w.slider(td::Level)->setPosition(640);
    driver.click(w, td::Auto);
    ASSERT_TRUE(w.updateData(true));
    EXPECT_EQ(w.text, "hello");
    EXPECT_DOUBLE_EQ(w.real, 2.5);
    EXPECT_TRUE(w.autoOn);
    EXPECT_EQ(w.colourMode, 1);
    EXPECT_EQ(w.channel, 2);
    EXPECT_EQ(w.level, 640);

    w.number = 99;
    w.colourMode = 0;
    w.autoOn = false;
    ASSERT_TRUE(w.updateData(false));
    EXPECT_EQ(w.item(td::Digits)->text(), "99");
    // Writing index 0 must check Mono and also clear Colour, which was checked above.
    EXPECT_TRUE(w.item(td::Mono)->isChecked());
    EXPECT_FALSE(w.item(td::Colour)->isChecked());
    EXPECT_FALSE(w.item(td::Auto)->isChecked());
    // Malformed text must not have raised a message to the user.
    EXPECT_TRUE(driver.questions().empty());
}

TEST_F(TemplateWindow, AWindowMayDestroyItselfFromItsOwnButtonHandler) {
    window.route(td::Ok, Notify::Clicked, [this](const Command&) { window.destroy(); });
    // This handler replaces the very widget whose click is being delivered, so the old widget has
    // to outlive the handler.
    window.route(td::Cancel, Notify::Clicked,
                 [this](const Command&) { window.item(td::Cancel)->setButtonKind(ControlKind::CheckBox); });
    // Cancel is clicked first because the Ok handler destroys the window and its controls with it.
    ASSERT_TRUE(driver.click(window, td::Cancel));
    EXPECT_NE(qobject_cast<QCheckBox*>(window.item(td::Cancel)->widget()), nullptr);
    ASSERT_TRUE(driver.click(window, td::Ok));
    // The window counts as gone at once, although its Qt widget is still waiting to be deleted.
    EXPECT_FALSE(window.exists());
    EXPECT_EQ(window.destroys, 1);
    driver.drain();  // the widget goes once the click is over
    EXPECT_TRUE(Window::liveWindows().empty());
}

TEST_F(TemplateWindow, ChildWindowsGoFirstAndSeeTheirControlsInOnDestroy) {
    struct Child : Recorder {
        using Recorder::Recorder;
        bool hadControl = false;
        void onDestroy() override {
            // The base hook must still run, since it keeps the destroys count checked below.
            Recorder::onDestroy();
            // Records whether controls can still be looked up from inside the hook, before the
            // child's window is torn down.
            hadControl = item(5) != nullptr;
        }
    } child{td::kSmallPage};
    ASSERT_TRUE(child.create(&window, true));
    child.setClientRect({10, 20, 110, 80});
    // The client rectangle gives exclusive edges while QRect takes a width and height: 110 - 10 is
    // 100 and 80 - 20 is 60.
    EXPECT_EQ(child.widget()->geometry(), QRect(10, 20, 100, 60));
    EXPECT_EQ(child.windowRect().width(), 100);
    window.destroy();
    EXPECT_FALSE(child.exists());
    EXPECT_EQ(child.destroys, 1);
    EXPECT_TRUE(child.hadControl);
}

TEST(HostWindows, AWindowOverAHostWindowGoesQuietlyWhenTheHostClosesIt) {
    TestDriver driver;
    // A plain Qt widget stands in for the host, so the toolkit has no Window object for it.
    auto host = std::make_unique<QWidget>();
    const WindowHandle::Value hostHandle = WindowHandle::of(host.get());
    Recorder over{td::kSmallPage};
    EXPECT_FALSE(over.createOver(hostHandle + 2));  // no such host window
    ASSERT_TRUE(over.createOver(hostHandle));
    EXPECT_EQ(over.widget()->parentWidget(), host.get());
    // Has the host as its parent but is still a top-level window, not a child drawn inside it.
    EXPECT_TRUE(over.widget()->isWindow());
    // Started so that the test can show that the timer stops when the host takes the window away.
    over.setTimer(1, 10);
    host.reset();  // the host deletes its window, and with it ours
    EXPECT_FALSE(over.exists());
    // Qt deletes the widget along with its parent, so the window is dropped without its
    // onDestroy() hook being run.
    EXPECT_EQ(over.destroys, 0);
    EXPECT_EQ(driver.clock().running(), 0);
    EXPECT_EQ(WindowHandle::resolve(hostHandle), nullptr);
    // Posting to a window that is gone reports false.
    EXPECT_FALSE(over.postMessage(1));
}

TEST_F(TemplateWindow, WithTheMouseCapturedEveryMouseEventGoesToTheWindow) {
    const Rect ok = window.item(td::Ok)->rect();
    // While captured, a click over the button reaches the window as Down and Up and triggers no
    // command. After the release, the same click gives only the button's command.
    window.setCapture();
    EXPECT_TRUE(window.hasCapture());
    driver.clickAt(window, ok.left + 3, ok.top + 3);
    window.releaseCapture();
    EXPECT_FALSE(window.hasCapture());
    driver.clickAt(window, ok.left + 3, ok.top + 3);
    const std::string at = std::to_string(ok.left + 3) + "," + std::to_string(ok.top + 3);
    EXPECT_EQ(window.take(), (std::vector<std::string>{"Down " + at, "Up " + at, "Clicked 1"}));
}
