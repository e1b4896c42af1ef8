// Property sheets: pages made on first activation, tab and tree navigation, page removal.
#include <gtest/gtest.h>

#include <QIcon>
#include <QWidget>

#include "recorder.h"
#include "testdialogs.h"
#include "ui/toolkit/propertypage.h"
#include "ui/toolkit/propertysheet.h"
#include "ui/toolkit/resources.h"
#include "ui/toolkit/tabcontrol.h"
#include "ui/toolkit/testdriver.h"

using namespace toolkit;
namespace td = testdialogs;

// CountingPage counts the calls that a PropertySheet makes on its pages, and the tests compare
// these counts with the sheet's active page, tabs, tree and windows. Adding a page builds nothing;
// its window and onInitDialog() come with its first activation, and later activations reuse that
// window. A switch first asks the old page through onKillActive(), which may refuse. The fixture
// owns the pages and each sheet is a local given their addresses, so the pages outlive it and can
// be inspected after destroy().
class CountingPage : public PropertyPage {
  public:
    using PropertyPage::PropertyPage;
    int inits = 0;
    int activations = 0;
    int deactivations = 0;
    int destroys = 0;
    int ticks = 0;
    // When set, onKillActive() returns false and the sheet has to stay on this page.
    bool refuseToLeave = false;

  protected:
    bool onInitDialog() override {
        ++inits;
        return true;
    }
    bool onSetActive() override {
        ++activations;
        return true;
    }
    bool onKillActive() override {
        // A refusal returns before the counter, so deactivations counts only the times the page
        // agreed to leave.
        if (refuseToLeave) return false;
        ++deactivations;
        return true;
    }
    void onDestroy() override { ++destroys; }
    // The page refresh pattern: a timer only while the page is shown.
    void onShow(bool shown) override {
        // Each showing starts timer 1 again and each hiding stops it, so a page in the background
        // gathers no ticks.
        if (shown)
            setTimer(1, 500);
        else
            killTimer(1);
    }
    void onTimer(int) override { ++ticks; }
};

// Works on a copy, so the shared template keeps its own caption. The sheet shows this caption as
// the page's tab text or tree entry.
DialogTemplate titled(const DialogTemplate& base, const std::string& title) {
    DialogTemplate t = base;
    t.caption = title;
    return t;
}

class Sheets : public ::testing::Test {
  protected:
    // Declared before the pages, so it is constructed first and destroyed after them.
    TestDriver driver;
    CountingPage general{titled(td::kSmallPage, "General Settings")};
    CountingPage format{titled(td::kLargePage, "Format/Frame Rate")};
    CountingPage topology{titled(td::kSmallPage, "Topology")};
};

TEST_F(Sheets, OnlyTheActivePageIsMadeAndOthersOnFirstActivation) {
    PropertySheet sheet("Orna (1234)");
    for (CountingPage* p : {&general, &format, &topology}) sheet.addPage(p);
    ASSERT_TRUE(sheet.create());
    sheet.show();
    driver.drain();
    EXPECT_TRUE(general.exists());
    EXPECT_FALSE(format.exists());
    EXPECT_FALSE(topology.exists());
    EXPECT_EQ(general.inits, 1);
    EXPECT_EQ(general.activations, 1);

    // Jumps over format, which must stay unmade: activation builds the requested page, not those
    // in between.
    ASSERT_TRUE(sheet.setActivePage(&topology));
    EXPECT_TRUE(topology.exists());
    EXPECT_FALSE(format.exists());
    EXPECT_FALSE(general.isVisible());
    EXPECT_TRUE(topology.isVisible());
    EXPECT_EQ(general.deactivations, 1);
    ASSERT_TRUE(sheet.setActivePage(&general));
    EXPECT_EQ(general.inits, 1);  // made once, shown again
    EXPECT_EQ(general.activations, 2);
    EXPECT_EQ(format.inits, 0);
}

TEST_F(Sheets, PageTimersRunOnlyWhileThePageIsShown) {
    PropertySheet sheet("Orna (1234)");
    sheet.addPage(&general);
    sheet.addPage(&topology);
    ASSERT_TRUE(sheet.create());
    sheet.show();
    driver.advance(1000);
    // 1000 ms at an interval of 500 ms gives two ticks.
    EXPECT_EQ(general.ticks, 2);
    sheet.setActivePage(1);
    driver.advance(1000);
    // The count stays at 2 because switching hid general and its onShow(false) killed the timer.
    EXPECT_EQ(general.ticks, 2);
    EXPECT_EQ(topology.ticks, 2);
    sheet.destroy();
    // topology was still shown with its timer running, so destroying the sheet has to stop that
    // timer too.
    EXPECT_EQ(driver.clock().running(), 0);
}

TEST_F(Sheets, TabClicksSwitchPagesAndARefusingPageStays) {
    PropertySheet sheet("Graph", PropertySheet::Navigation::Tabs);
    sheet.addPage(&general);
    sheet.addPage(&format);
    ASSERT_TRUE(sheet.create());
    sheet.show();
    driver.drain();
    TabControl* tabs = sheet.tabControl();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "Format/Frame Rate");
    ASSERT_TRUE(driver.clickTab(sheet, PropertySheet::kTabsId, 1));
    EXPECT_EQ(sheet.activePage(), &format);
    EXPECT_TRUE(format.exists());
    format.refuseToLeave = true;
    // The click itself succeeds even though the page refuses to leave; only the active page and
    // the current tab show the refusal.
    ASSERT_TRUE(driver.clickTab(sheet, PropertySheet::kTabsId, 0));
    EXPECT_EQ(sheet.activePage(), &format);
    // The tab bar must agree with the page that stayed, not with the tab that was clicked.
    EXPECT_EQ(tabs->current(), 1);
}

TEST_F(Sheets, PagesSitBelowTheTabsAndTheSheetFitsTheLargestTemplate) {
    PropertySheet sheet("Graph");
    sheet.addPage(&general);
    sheet.addPage(&format);
    ASSERT_TRUE(sheet.create());
    const Size largest = sheet.largestPageSize();
    // format has not been activated and has no window, so the size must come from its template and
    // that template's font.
    EXPECT_EQ(largest, DialogUnits::forFont(td::kLargePage.font).toPixels(td::kLargePage.size));
    const Point origin = sheet.pageOrigin();
    EXPECT_EQ(general.widget()->pos().x(), origin.x);
    EXPECT_EQ(general.widget()->pos().y(), origin.y);
    EXPECT_GE(sheet.clientRect().width(), origin.x + largest.width);
    EXPECT_GE(sheet.clientRect().height(), origin.y + largest.height);
    EXPECT_GE(origin.y, sheet.tabControl()->rect().bottom);
}

TEST_F(Sheets, TreeNavigationListsTitlesAndSelectingOneActivatesItsPage) {
    PropertySheet sheet("Orna (1234)", PropertySheet::Navigation::Tree, 165);
    sheet.addPage(&general);
    sheet.addPage(&format);
    ASSERT_TRUE(sheet.create());
    sheet.show();
    driver.drain();
    TreeView* tree = sheet.navigationTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->rect().width(), 165);
    // The page area starts to the right of the 165-pixel tree and a margin of 4.
    EXPECT_GE(sheet.pageOrigin().x, 4 + 165);
    const std::vector<TreeView::Item> items = tree->children(TreeView::kRoot);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(tree->itemText(items[1]), "Format/Frame Rate");
    EXPECT_EQ(tree->selected(), items[0]);
    ASSERT_TRUE(driver.selectTreeItem(sheet, PropertySheet::kTreeId, items[1]));
    EXPECT_EQ(sheet.activePage(), &format);
    // The link works both ways: activating a page from code moves the tree selection as well.
    sheet.setActivePage(0);
    EXPECT_EQ(tree->selected(), items[0]);
}

TEST_F(Sheets, RemovingPagesDestroysTheirWindowsAndDestroyReachesEveryMadePage) {
    PropertySheet sheet("Orna (1234)");
    for (CountingPage* p : {&general, &format, &topology}) sheet.addPage(p);
    ASSERT_TRUE(sheet.create());
    sheet.setActivePage(1);
    // Removing the active page shifts topology from index 2 to 1 and activates it, which makes its
    // window for the first time.
    ASSERT_TRUE(sheet.removePage(1));
    EXPECT_FALSE(format.exists());
    EXPECT_EQ(format.destroys, 1);
    EXPECT_EQ(sheet.pageCount(), 2);
    EXPECT_EQ(sheet.activePage(), &topology);
    EXPECT_EQ(sheet.tabControl()->count(), 2);
    // An index past the last page is refused.
    EXPECT_FALSE(sheet.removePage(5));
    sheet.destroy();
    // general was hidden at this point, yet it had been made, so it gets its onDestroy() as well.
    EXPECT_EQ(general.destroys, 1);
    EXPECT_EQ(topology.destroys, 1);
    EXPECT_FALSE(general.exists());
    // Made again, the sheet opens on the page that was active.
    ASSERT_TRUE(sheet.create());
    EXPECT_EQ(sheet.activePage(), &topology);
    // Having been made in the sheet's first life doesn't count: general again waits for an
    // activation.
    EXPECT_FALSE(general.exists());
}

TEST_F(Sheets, IconTitleResizingAndSizeLimits) {
    PropertySheet sheet("ZYN Image Utilities");
    sheet.addPage(&general);
    sheet.setIcon(Resources::kAppIcon);
    sheet.setResizable(true);
    // Icon, resizing and limits are set before create(), so the sheet must keep them and apply
    // them to the widget it makes.
    sheet.setClientSizeLimits({200, 150}, {2000, 0});
    ASSERT_TRUE(sheet.create());
    EXPECT_FALSE(sheet.widget()->windowIcon().isNull());
    EXPECT_EQ(sheet.widget()->windowTitle().toStdString(), "ZYN Image Utilities");
    EXPECT_EQ(sheet.widget()->minimumWidth(), 200);
    EXPECT_EQ(sheet.widget()->maximumWidth(), 2000);
    sheet.setClientSize(400, 300);
    EXPECT_EQ(sheet.clientRect(), (Rect{0, 0, 400, 300}));
    EXPECT_EQ(TestDriver::findWindow("ZYN Image Utilities"), &sheet);
    EXPECT_EQ(TestDriver::findWindow("nothing"), nullptr);
}
