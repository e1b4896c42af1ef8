// The notification rules: what the user does notifies the window; code setting controls notifies only
// for edits whose text really changes.
#include <gtest/gtest.h>

#include <functional>

#include "recorder.h"
#include "testdialogs.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/slider.h"
#include "ui/toolkit/tabcontrol.h"
#include "ui/toolkit/testdriver.h"
#include "ui/toolkit/treeview.h"

using namespace toolkit;
namespace td = testdialogs;
using Log = std::vector<std::string>;

// Separates two sources of change, calls made by code and actions made by the user, and checks
// which of them reach the window. The two large tests are tables: each row names an action and the
// exact log it must leave, and a loop runs the rows in order on one window. State therefore
// carries over from row to row, and some rows depend on it. The remaining tests cover radio
// groups, controls that refuse input, and handlers registered by id and code.
class Notifications : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(window.create());
        window.show();
        window.slider(td::Level)->setRange(0, 100);
        window.listView(td::Events)->insertColumn(0, "Event", 60);
        window.listView(td::Events)->insertRow(0, "RESET");
        window.listView(td::Events)->insertRow(1, "IMAGE");
        TreeView* tree = window.tree(td::Pages);
        simple = tree->insertItem("Simple");
        general = tree->insertItem("General Settings", simple);
        tree->expand(simple);
        // Filling the controls may leave events pending; they are delivered and thrown away here
        // so that each test begins with an empty log.
        driver.drain();
        window.take();
    }
    TestDriver driver;
    Recorder window{td::kAllKinds};
    TreeView::Item simple = 0;
    TreeView::Item general = 0;
};

TEST_F(Notifications, CodeSettingControlsFiresOnlyForChangedEditText) {
    struct Case {
        const char* what;
        std::function<void(Window&)> act;
        Log expected;
    };
    // A local copy, so the tree row's lambda can capture the item by value instead of the fixture.
    const TreeView::Item item = general;
    // The order counts. The second row sets the "12" left by the first, so nothing changes and
    // nothing is told. The slider is at 40 when its range becomes 50 to 60, which forces the value
    // to move, still silently.
    const Case cases[] = {
        {"edit text", [](Window& w) { w.item(td::Value)->setText("12"); }, {"Changed 17"}},
        {"identical edit text", [](Window& w) { w.item(td::Value)->setText("12"); }, {}},
        {"multi-line text", [](Window& w) { w.item(td::Notes)->setText("a\nb"); }, {"Changed 20"}},
        {"read-only edit text",
         [](Window& w) { w.item(td::ReadOnlyValue)->setText("3.00 ms"); },
         {"Changed 18"}},
        {"slider position", [](Window& w) { w.slider(td::Level)->setPosition(40); }, {}},
        {"slider range that moves the value", [](Window& w) { w.slider(td::Level)->setRange(50, 60); }, {}},
        {"combo selection", [](Window& w) { w.combo(td::Channel)->setCurrent(1); }, {}},
        {"combo items", [](Window& w) { w.combo(td::Channel)->addItem("3"); }, {}},
        {"check box", [](Window& w) { w.item(td::Auto)->setChecked(true); }, {}},
        {"push-like check box", [](Window& w) { w.item(td::OnePush)->setChecked(true); }, {}},
        {"radio button", [](Window& w) { w.item(td::Colour)->setChecked(true); }, {}},
        {"list selection", [](Window& w) { w.listView(td::Events)->setSelected(1, true); }, {}},
        {"tree selection", [item](Window& w) { w.tree(td::Pages)->select(item); }, {}},
        {"tab", [](Window& w) { w.tabs(td::Tabs)->setCurrent(1); }, {}},
        {"label and button captions",
         [](Window& w) {
             w.item(td::Label)->setText("Gain");
             w.item(td::Ok)->setText("Close");
         },
         {}},
    };
    for (const Case& c : cases) {
        c.act(window);
        // Late notifications must arrive before the comparison; otherwise they would be charged to
        // the next row.
        driver.drain();
        EXPECT_EQ(window.take(), c.expected) << c.what;
    }
}

TEST_F(Notifications, TheUsersActionsFireTheirNotifications) {
    // With focus changes logged, the exact comparison also shows that none occur in these rows
    // except the KillFocus on leaving the field.
    window.logFocus = true;
    struct Case {
        const char* what;
        std::function<bool(TestDriver&, Window&)> act;
        Log expected;
    };
    // Typing notifies once for each character, so "42" gives two Changed entries. A tab click
    // tells SelectionChanging before SelectionChanged, both with the index of the new tab.
    const Case cases[] = {
        {"check box click", [](TestDriver& d, Window& w) { return d.click(w, td::Auto); }, {"Clicked 11"}},
        {"typing",
         [](TestDriver& d, Window& w) { return d.type(w, td::Value, "42"); },
         {"Changed 17", "Changed 17"}},
        {"leaving a field", [](TestDriver& d, Window& w) { return d.leave(w, td::Value); }, {"KillFocus 17"}},
        {"combo choice",
         [](TestDriver& d, Window& w) { return d.chooseComboItem(w, td::Channel, 2); },
         {"SelectionChanged 22"}},
        {"slider move",
         [](TestDriver& d, Window& w) { return d.moveSlider(w, td::Level, 70); },
         {"Scroll 21 70"}},
        {"radio click", [](TestDriver& d, Window& w) { return d.click(w, td::Colour); }, {"Clicked 14"}},
        {"tab click",
         [](TestDriver& d, Window& w) { return d.clickTab(w, td::Tabs, 1); },
         {"SelectionChanging 27 row 1", "SelectionChanged 27 row 1"}},
    };
    for (const Case& c : cases) {
        // The driver's result is checked as well, so an action that could not be carried out is
        // not mistaken for a missing notification.
        EXPECT_TRUE(c.act(driver, window)) << c.what;
        driver.drain();
        EXPECT_EQ(window.take(), c.expected) << c.what;
    }
    // The notifications alone do not prove that the controls changed, so their final state is read
    // back too.
    EXPECT_TRUE(window.item(td::Auto)->isChecked());
    EXPECT_EQ(window.item(td::Value)->text(), "42");
    EXPECT_EQ(window.combo(td::Channel)->current(), 2);
    EXPECT_EQ(window.slider(td::Level)->position(), 70);
    EXPECT_TRUE(window.item(td::Colour)->isChecked());
    EXPECT_FALSE(window.item(td::Mono)->isChecked());
}

TEST_F(Notifications, RadioButtonsAreExclusiveWithinTheirGroupOnly) {
    ASSERT_TRUE(driver.click(window, td::Mono));
    // Clicking a check box must leave the radio button alone, while clicking the other radio
    // button clears it.
    ASSERT_TRUE(driver.click(window, td::Auto));
    EXPECT_TRUE(window.item(td::Mono)->isChecked());
    ASSERT_TRUE(driver.click(window, td::Colour));
    EXPECT_FALSE(window.item(td::Mono)->isChecked());
    // Code can uncheck the current radio button, which leaves neither of the two checked.
    window.item(td::Colour)->setChecked(false);
    EXPECT_FALSE(window.item(td::Colour)->isChecked());
}

// Three different obstacles are covered: a disabled control, a hidden one, and an edit that is
// read-only but neither disabled nor hidden. In each case the driver returns false and the log
// stays empty.
TEST_F(Notifications, DisabledOrHiddenControlsTakeNoUserAction) {
    window.item(td::Auto)->setEnabled(false);
    window.item(td::Level)->setVisible(false);
    EXPECT_FALSE(driver.click(window, td::Auto));
    EXPECT_FALSE(driver.moveSlider(window, td::Level, 10));
    EXPECT_FALSE(driver.type(window, td::ReadOnlyValue, "x"));
    EXPECT_TRUE(window.take().empty());
}

// Handlers are chosen by the pair of control and code: the click on Cancel does not reach the
// handler for Ok, and setting "7" a second time changes no text, so each counter ends at 1.
TEST_F(Notifications, TheHandlerTableRoutesByIdAndCode) {
    int clicks = 0;
    int changes = 0;
    window.route(td::Ok, Notify::Clicked, [&](const Command&) { ++clicks; });
    window.route(td::Value, Notify::Changed, [&](const Command&) { ++changes; });
    driver.click(window, td::Ok);
    driver.click(window, td::Cancel);
    window.item(td::Value)->setText("7");
    window.item(td::Value)->setText("7");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changes, 1);
}
