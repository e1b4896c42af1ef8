// List views (rows, cells, colours, clicks, stable sort) and trees (sorted insert, selection).
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include "recorder.h"
#include "testdialogs.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/testdriver.h"
#include "ui/toolkit/treeview.h"

using namespace toolkit;
namespace td = testdialogs;
using Log = std::vector<std::string>;

// Checks list and tree controls on a real window, both through their own methods and through
// clicks and keys sent by the driver. Each test starts from a shown window whose list has two
// columns and no rows and whose tree is empty. Rows and items carry a number beside their text,
// and the tests follow that number, the colour and the selection through inserts, sorts and
// deletions. Where notifications matter, the recorder's log is emptied first, so that only the
// step under test is compared.
class Lists : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so the pointers fetched
        // below are never used without a window.
        ASSERT_TRUE(window.create());
        window.show();
        list = window.listView(td::Events);
        tree = window.tree(td::Pages);
        list->insertColumn(0, "Event", 50);
        list->insertColumn(1, "Value", 40);
        driver.drain();
    }
    // Appends rows and stores the key twice, as the text of column 1 and as row data, so a test
    // can see whether both stay with their row.
    void fill(const std::vector<std::pair<std::string, std::uintptr_t>>& rows) {
        for (const auto& [text, key] : rows) {
            const int r = list->insertRow(list->rowCount(), text);
            list->setCell(r, 1, std::to_string(key));
            list->setRowData(r, key);
        }
    }
    std::vector<std::string> column0() const {
        std::vector<std::string> texts;
        for (int r = 0; r < list->rowCount(); ++r) texts.push_back(list->cell(r, 0));
        return texts;
    }
    // Declared before the window, so it is constructed first and destroyed after it.
    TestDriver driver;
    Recorder window{td::kAllKinds};
    ListView* list = nullptr;
    TreeView* tree = nullptr;
};

TEST_F(Lists, RowsCellsDataAndColours) {
    fill({{"RESET", 0}, {"IMAGE", 4}});
    // Inserting at the top pushes the others down: "IMAGE" moves from row 1 to row 2, and its data
    // and cell text 4 must move with it.
    EXPECT_EQ(list->insertRow(0, "ERROR"), 0);
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(column0(), (std::vector<std::string>{"ERROR", "RESET", "IMAGE"}));
    EXPECT_EQ(list->rowData(2), 4u);
    EXPECT_EQ(list->cell(2, 1), "4");
    // A row past the end reads as empty text, and a row without a colour of its own reads as 0.
    EXPECT_EQ(list->cell(7, 0), "");
    list->setRowTextColour(1, 0xFF3EBF);
    EXPECT_EQ(list->rowTextColour(1), 0xFF3EBFu);
    EXPECT_EQ(list->rowTextColour(0), 0u);
    list->deleteRow(0);
    EXPECT_EQ(column0(), (std::vector<std::string>{"RESET", "IMAGE"}));
    list->clear();
    EXPECT_EQ(list->rowCount(), 0);
    // Clearing removes the rows and leaves the columns in place.
    EXPECT_EQ(list->columnCount(), 2);
}

TEST_F(Lists, InsertingAColumnShiftsTheCells) {
    fill({{"READ", 7}});
    // The new column takes index 1, so the "7" that stood there moves to index 2 and the new cell
    // is blank.
    list->insertColumn(1, "Serial#", 30);
    EXPECT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->cell(0, 0), "READ");
    EXPECT_EQ(list->cell(0, 1), "");
    EXPECT_EQ(list->cell(0, 2), "7");
}

// The keys are a2 b1 c2 d1 e0 f2. Ascending gives e, then b d, then a c f; descending gives a c f,
// then b d, then e. Within a key the order is the same both times, so the second sort is not
// simply the first one reversed.
TEST_F(Lists, SortingByRowDataKeepsEqualRowsInTheirOrder) {
    fill({{"a", 2}, {"b", 1}, {"c", 2}, {"d", 1}, {"e", 0}, {"f", 2}});
    list->setRowTextColour(0, 0x0000FF);
    // Colour and selection belong to the row and not to its position: "a" takes its colour from
    // row 0 to row 3, and "d" takes its selection from row 3 to row 2.
    list->setSelected(3, true);
    EXPECT_EQ(list->selectedRow(), 3);
    list->sortRows([](std::uintptr_t x, std::uintptr_t y) { return x < y; });
    EXPECT_EQ(column0(), (std::vector<std::string>{"e", "b", "d", "a", "c", "f"}));
    EXPECT_EQ(list->rowTextColour(3), 0x0000FFu);  // "a" kept its colour
    EXPECT_EQ(list->selectedRow(), 2);             // "d" kept its selection
    list->sortRows([](std::uintptr_t x, std::uintptr_t y) { return x > y; });
    EXPECT_EQ(column0(), (std::vector<std::string>{"a", "c", "f", "b", "d", "e"}));
}

// A click on an unselected row gives two notifications, the selection change first and without a
// column. A header click has a column but no row. Row 9 does not exist, so the driver reports that
// it could not click.
TEST_F(Lists, ClicksOnRowsAndHeadersNotifyWithRowAndColumn) {
    fill({{"RESET", 0}, {"IMAGE", 4}, {"READ", 5}});
    window.take();
    ASSERT_TRUE(driver.clickListRow(window, td::Events, 1, 1));
    EXPECT_EQ(window.take(), (Log{"SelectionChanged 24 row 1", "ItemClicked 24 row 1 col 1"}));
    EXPECT_EQ(list->selectedRow(), 1);
    ASSERT_TRUE(driver.clickListHeader(window, td::Events, 1));
    EXPECT_EQ(window.take(), (Log{"HeaderClicked 24 col 1"}));
    EXPECT_FALSE(driver.clickListRow(window, td::Events, 9));
}

TEST_F(Lists, CellRectanglesFollowTheColumns) {
    fill({{"RESET", 0}, {"IMAGE", 4}});
    // Cell rectangles are relative to the list, header included, and touch without gaps.
    // toWindow() adds the list's own position, and a row that does not exist gives an empty
    // rectangle.
    const Rect a = list->cellRect(0, 0);
    const Rect b = list->cellRect(0, 1);
    const Rect c = list->cellRect(1, 0);
    EXPECT_EQ(a.width(), 50);
    EXPECT_EQ(b.left, a.right);
    EXPECT_EQ(c.top, a.bottom);
    EXPECT_GE(a.top, list->headerRect(0).bottom);
    EXPECT_EQ(list->cellRect(5, 0), Rect{});
    const Rect inWindow = list->toWindow(a);
    EXPECT_EQ(inWindow.left, list->rect().left + a.left);
}

TEST_F(Lists, AutoSizingMakesRoomForHeaderAndContents) {
    fill({{"A much longer event text than the column", 0}});
    // Made far too narrow first, so a width above 100 can only come from measuring the text.
    list->setColumnWidth(0, 5);
    list->autoSizeColumn(0);
    EXPECT_GT(list->columnWidth(0), 100);
}

TEST_F(Lists, SortedTreeInsertsKeepSiblingsInCaseBlindOrder) {
    const TreeView::Item bus = tree->insertItem("IEEE-1394 Bus");
    // Plain character order would put "phy Registers" last, because lower-case letters follow all
    // capitals; ignoring case puts it before "Topology".
    for (const char* title : {"Topology", "Message Logging", "phy Registers", "Bus Reset"}) {
        tree->insertItem(title, bus, TreeView::Insert::Sorted);
    }
    std::vector<std::string> titles;
    for (TreeView::Item i : tree->children(bus)) titles.push_back(tree->itemText(i));
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Bus Reset", "Message Logging", "phy Registers", "Topology"}));
    // First places the item ahead of the bus inserted earlier, and the last argument is the number
    // kept with it.
    const TreeView::Item first = tree->insertItem("Advanced", TreeView::kRoot, TreeView::Insert::First, 9);
    EXPECT_EQ(tree->children(TreeView::kRoot).front(), first);
    EXPECT_EQ(tree->itemData(first), 9u);
    EXPECT_EQ(tree->parent(tree->children(bus)[0]), bus);
}

TEST_F(Lists, UserTreeSelectionTellsThePreviousItemAndCodeSelectionIsSilent) {
    const TreeView::Item simple = tree->insertItem("Simple");
    const TreeView::Item general = tree->insertItem("General Settings", simple, TreeView::Insert::Sorted, 1);
    const TreeView::Item format = tree->insertItem("Format/Frame Rate", simple, TreeView::Insert::Sorted, 2);
    tree->expand(simple);
    EXPECT_TRUE(tree->isExpanded(simple));
    // Selection by code sets a known starting point. Draining and then emptying the log makes sure
    // that nothing from it is taken for the user's selection below.
    tree->select(general);
    driver.drain();
    window.take();
    TreeView::Item seenPrevious = 0;
    // The previous item is read inside the handler, since that is where a window needs it, and
    // must be the item selected by code.
    window.route(td::Pages, Notify::SelectionChanged,
                 [&](const Command&) { seenPrevious = tree->previousSelection(); });
    ASSERT_TRUE(driver.selectTreeItem(window, td::Pages, format));
    EXPECT_EQ(window.take(), Log{"SelectionChanged 25"});
    EXPECT_EQ(seenPrevious, general);
    EXPECT_EQ(tree->selected(), format);

    // This removes the selected item, and then the whole tree goes. Neither may notify, and a
    // handle to a deleted item can still be asked about: contains() is false and its text is
    // empty.
    tree->deleteItem(format);
    EXPECT_FALSE(tree->contains(format));
    EXPECT_EQ(tree->itemText(format), "");
    tree->clear();
    EXPECT_FALSE(tree->contains(simple));
    EXPECT_TRUE(window.take().empty());
}

TEST_F(Lists, ATreeCanShowAPictureBehindItsItems) {
    tree->insertItem("Simple");
    Image watermark(165, 562, Colour::rgb(0, 128, 128));
    tree->setBackground(watermark);
    driver.drain();
    const Rect r = tree->rect();
    Image picture = driver.render(window);
    // Samples the middle of the tree, well below its single item, so the colour found there is the
    // background's.
    EXPECT_EQ(picture.pixel(r.left + r.width() / 2, r.top + r.height() / 2), Colour::rgb(0, 128, 128));
    tree->setBackground(Image());
    picture = driver.render(window);
    EXPECT_NE(picture.pixel(r.left + r.width() / 2, r.top + r.height() / 2), Colour::rgb(0, 128, 128));
}

TEST_F(Lists, ReturnInAnEditAndScrollingAListNotifyTheirWindow) {
    for (int i = 0; i < 60; ++i) list->insertRow(i, "row " + std::to_string(i));
    // Scrolls to the end first, so that the Home key below has somewhere to go and really moves
    // the list.
    list->ensureVisible(59);  // code: silent
    driver.drain();
    window.take();
    QWidget* view = list->widget();
    auto* bar = view->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    QTest::keyClick(bar, Qt::Key_Home);  // a scroll bar action, as from the user
    EXPECT_EQ(window.take(), Log{"Scrolled 24"});
    driver.type(window, td::Notes, "0x1f");
    window.take();
    // Return must be reported to the window without changing the text, which is why the edit is
    // read again at the end.
    QTest::keyClick(window.item(td::Notes)->widget(), Qt::Key_Return);
    EXPECT_EQ(window.take(), Log{"ReturnPressed 20"});
    EXPECT_EQ(window.item(td::Notes)->text(), "0x1f");
}
