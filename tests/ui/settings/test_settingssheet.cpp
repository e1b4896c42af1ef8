// The settings window: the page tree, its categories and order, selection, page re-centring, the
// window's height rule, the HELP button and the watermark choice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <QTreeWidget>
#include <QWidget>
#include <cstdio>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "os/registry.h"
#include "ui/settings/cguipropertysheet.h"
#include "ui/settings/guilibproppage.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/guienvironment.h"
#include "ui/toolkit/services.h"
#include "ui/toolkit/shell.h"
#include "ui/toolkit/testdriver.h"
#include "ui/toolkit/treeview.h"

using toolkit::TreeView;

namespace {

// The initialiser runs before main(), so GoogleTest has the environment in hand before
// RUN_ALL_TESTS starts it. GoogleTest also takes ownership of the object, so nothing here may
// delete it.
auto* const gGui = ::testing::AddGlobalTestEnvironment(new toolkit::GuiEnvironment);

// A page of a named class on a template of the given size (dialog units).
class NamedPage : public GuiLibPropPage {
  public:
    // The base is initialised before className_, so the template reads className while it still
    // holds its text, and the move comes afterwards. Moving the string in the base's arguments
    // would leave nothing to store in className_.
    NamedPage(std::string className, toolkit::Size size, const char* help = nullptr)
        : GuiLibPropPage(toolkit::DialogTemplate(500, className, size,
                                                 {{7001, toolkit::ControlKind::Edit, "", {4, 4, 60, 16}}})),
          className_(std::move(className)) {
        // With a null help the setter is not called at all, which is how a test gets a page
        // without a topic.
        if (help) setHelpPageName(help);
    }
    // Answers with the name given at construction, so one C++ class can play any page class the
    // sheet classifies by name. The pointer leads into className_ and lasts as long as the page
    // does.
    const char* runtimeClassName() const override { return className_.c_str(); }

  private:
    std::string className_;
};

// The library's page classes, in the order the GUI context adds them.
const char* const kLibraryPages[] = {"CGeneralDlgPage",     "CVisFormatDlgPage", "CWhiteBalanceDlgPage",
                                     "CVisExtendedDlgPage", "CVersionDlgPage",   "CAdvImagingDlgPage",
                                     "CCustomImageDlgPage", "CTriggerDlgPage",   "CLUTDlgPage",
                                     "CMemStorageDlgPage",  "CBusDlgPage",       "CLoggerDlgPage",
                                     "CPhyRegisters"};

struct Sheet : ::testing::Test {
    toolkit::TestDriver driver;
    CGUIPropertySheet sheet;
    std::vector<std::unique_ptr<NamedPage>> pages;

    // The sheet is handed a raw pointer while the vector keeps ownership. Each page is allocated
    // on its own, so its address and the returned reference stay good when the vector grows.
    NamedPage& add(const std::string& name, toolkit::Size size = {200, 150}, const char* help = nullptr) {
        pages.push_back(std::make_unique<NamedPage>(name, size, help));
        sheet.addSettingsPage(pages.back().get());
        return *pages.back();
    }
    // Has to return void, because a failing ASSERT_TRUE leaves the enclosing function with a plain
    // return. That return ends open() only, not the test that called it.
    void open() {
        ASSERT_TRUE(sheet.create());
        sheet.show(true);
        driver.drain();
    }
    TreeView& tree() { return *sheet.navigationTree(); }
    // Keeps the tree's own child order, so comparing the result with a vector checks the order as
    // well as the names.
    std::vector<std::string> titles(TreeView::Item parent) {
        std::vector<std::string> out;
        for (TreeView::Item i : tree().children(parent)) out.push_back(tree().itemText(i));
        return out;
    }
    // Looks only at the items below the categories, so a category title is not found here. If two
    // pages share a title, such as "Unknown Page", the first one in tree order is returned.
    TreeView::Item itemTitled(const std::string& title) {
        for (TreeView::Item c : tree().children(TreeView::kRoot)) {
            for (TreeView::Item i : tree().children(c)) {
                if (tree().itemText(i) == title) return i;
            }
        }
        return TreeView::kNone;
    }
    // Members are destroyed in reverse order, pages first. The window is therefore taken down
    // here, while the pages it shows still exist. A test may already have destroyed it, hence the
    // check.
    void TearDown() override {
        if (sheet.exists()) sheet.destroy();
    }
};

// The 13 pages split into 4, 6 and 3. Within a category the title decides the place, not the order
// of adding: CBusDlgPage is added before the logger and Phy pages, yet its title "Topology" comes
// last of the three.
TEST_F(Sheet, FullPageSetIsFiledByCategoryInAlphabeticalOrder) {
    for (const char* name : kLibraryPages) add(name);
    open();
    EXPECT_EQ(titles(TreeView::kRoot), (std::vector<std::string>{"Simple", "Advanced", "IEEE-1394 Bus"}));
    const std::vector<TreeView::Item> categories = tree().children(TreeView::kRoot);
    EXPECT_EQ(titles(categories[0]), (std::vector<std::string>{"Format/Frame Rate", "General Settings",
                                                               "Info/Support", "White Balance/Color"}));
    EXPECT_EQ(titles(categories[1]),
              (std::vector<std::string>{"Advanced Features", "Custom Image / Fmt 7", "GPIO/Trigger",
                                        "Look Up Table", "Memory Storage", "Registers"}));
    EXPECT_EQ(titles(categories[2]),
              (std::vector<std::string>{"Message Logging", "Phy Registers", "Topology"}));
    for (TreeView::Item c : categories) EXPECT_TRUE(tree().isExpanded(c));
    // The first page added is the one shown, and its item is selected.
    EXPECT_EQ(sheet.activePage(), pages[0].get());
    EXPECT_EQ(tree().itemText(tree().selected()), "General Settings");
}

// classify() is called on the class with nothing but a name, so no page is added and no window
// opened. An unknown name is not an error: it yields Advanced and the title "Unknown Page".
TEST_F(Sheet, ClassificationTable) {
    struct Case {
        const char* name;
        std::uint32_t category;
        const char* title;
    };
    const Case cases[] = {
        {"CTrivantelExtendedDlgPage", CGUIPropertySheet::Advanced, "Trivantel Extended"},
        {"COrbinaxFeaturesDlgPage", CGUIPropertySheet::Advanced, "Independent Features"},
        {"COrbinaxMiscDlgPage", CGUIPropertySheet::Advanced, "Custom Settings"},
        {"CBusDlgPage", CGUIPropertySheet::Bus, "Topology"},
        {"CVersionDlgPage", CGUIPropertySheet::Simple, "Info/Support"},
        {"CSomethingElse", CGUIPropertySheet::Advanced, "Unknown Page"},
        {"cgeneraldlgpage", CGUIPropertySheet::Advanced, "Unknown Page"},  // exact names only
    };
    for (const Case& c : cases) {
        const CGUIPropertySheet::Classification got = CGUIPropertySheet::classify(c.name);
        EXPECT_EQ(got.category, c.category) << c.name;
        EXPECT_STREQ(got.title, c.title) << c.name;
    }
}

// The known page is filed under Simple, so the unknown one must be the sole entry of the second
// category.
TEST_F(Sheet, UnknownPageIsListedUnderAdvanced) {
    add("CGeneralDlgPage");
    add("CMysteryPage");
    open();
    const std::vector<TreeView::Item> categories = tree().children(TreeView::kRoot);
    EXPECT_EQ(titles(categories[1]), (std::vector<std::string>{"Unknown Page"}));
}

TEST_F(Sheet, ClickingACategoryKeepsThePreviousPage) {
    add("CGeneralDlgPage");
    NamedPage& format = add("CVisFormatDlgPage");
    open();
    // Moves off the first page added, so that a sheet falling back to its initial page on a
    // category click would fail the checks below.
    ASSERT_TRUE(driver.selectTreeItem(sheet, CGUIPropertySheet::kTreeId, itemTitled("Format/Frame Rate")));
    EXPECT_EQ(sheet.activePage(), &format);
    const TreeView::Item simple = sheet.categoryItem(CGUIPropertySheet::Simple);
    ASSERT_TRUE(driver.selectTreeItem(sheet, CGUIPropertySheet::kTreeId, simple));
    EXPECT_EQ(tree().itemText(tree().selected()), "Format/Frame Rate");
    EXPECT_EQ(sheet.activePage(), &format);
    // No page here belongs to the Bus category, so this covers a category without children, after
    // one that holds the active page.
    ASSERT_TRUE(
        driver.selectTreeItem(sheet, CGUIPropertySheet::kTreeId, sheet.categoryItem(CGUIPropertySheet::Bus)));
    EXPECT_EQ(sheet.activePage(), &format);
}

// With the mouse, as a user does it: the press makes the category current and selects it after the
// sheet has answered the change, so the highlight must still end on the page's item.
TEST_F(Sheet, AMouseClickOnACategoryLeavesThePageItemHighlighted) {
    add("CGeneralDlgPage");
    NamedPage& format = add("CVisFormatDlgPage");
    open();
    auto* view = qobject_cast<QTreeWidget*>(tree().widget());
    ASSERT_NE(view, nullptr);
    // Unlike itemTitled(), this searches every level of the Qt widget, so it finds categories as
    // well as pages.
    auto itemNamed = [&](const char* text) {
        const auto found = view->findItems(QString::fromLatin1(text), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    };
    auto click = [&](const char* text) {
        QTreeWidgetItem* it = itemNamed(text);
        ASSERT_NE(it, nullptr) << text;
        // The click goes to the viewport because item views take their mouse events there, and
        // visualItemRect() gives its rectangle in viewport coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(it).center());
        driver.drain();
    };
    click("Format/Frame Rate");
    ASSERT_EQ(sheet.activePage(), &format);
    for (const char* category : {"Simple", "IEEE-1394 Bus"}) {
        click(category);
        EXPECT_EQ(sheet.activePage(), &format) << category;
        // Qt keeps the current item and the selection as separate states, so both are checked. The
        // size is asserted first because first() needs a list that is not empty.
        EXPECT_EQ(view->currentItem(), itemNamed("Format/Frame Rate")) << category;
        ASSERT_EQ(view->selectedItems().size(), 1) << category;
        EXPECT_EQ(view->selectedItems().first(), itemNamed("Format/Frame Rate")) << category;
    }
}

TEST_F(Sheet, NarrowerPageIsCentredInThePageArea) {
    add("CGeneralDlgPage", {300, 200});
    NamedPage& narrow = add("CVisFormatDlgPage", {100, 120});
    open();
    ASSERT_TRUE(driver.selectTreeItem(sheet, CGUIPropertySheet::kTreeId, itemTitled("Format/Frame Rate")));
    ASSERT_TRUE(narrow.exists());
    // The page area is as wide as the widest page. Sizes are converted from dialog units to pixels
    // before the halving, so rounding happens in pixels: an area of 450 and a page of 150 would
    // put the page 150 to the right of the origin. Only x is centred; y stays at the origin.
    const toolkit::Point origin = sheet.pageOrigin();
    const int area = sheet.mapDialogRect({0, 0, 300, 200}).width();
    const int width = sheet.mapDialogRect({0, 0, 100, 120}).width();
    // With equal widths the offset would be 0 and the centring check below would prove nothing.
    EXPECT_GT(area, width);
    EXPECT_EQ(narrow.widget()->geometry().x(), origin.x + (area - width) / 2);
    EXPECT_EQ(narrow.widget()->geometry().y(), origin.y);
    // The widest page fills the area from its left edge.
    ASSERT_TRUE(driver.selectTreeItem(sheet, CGUIPropertySheet::kTreeId, itemTitled("General Settings")));
    EXPECT_EQ(pages[0]->widget()->geometry().x(), origin.x);
}

TEST_F(Sheet, ShortWindowGrowsToTheMinimumHeightAndATallOneKeepsItsHeight) {
    add("CGeneralDlgPage", {200, 100});
    open();
    EXPECT_EQ(sheet.clientRect().height(), CGUIPropertySheet::kMinimumHeight);
    // The same sheet object is created a second time with a taller page added, so the height has
    // to be worked out afresh by each create().
    sheet.destroy();
    add("CVisFormatDlgPage", {200, 500});
    open();
    const int tall = sheet.largestPageSize().height + 2 * CGUIPropertySheet::kMargin;
    // Makes sure the page really exceeds the minimum in pixels; otherwise the last check could not
    // tell the two height rules apart.
    ASSERT_GT(tall, CGUIPropertySheet::kMinimumHeight);
    EXPECT_EQ(sheet.clientRect().height(), tall);
}

TEST_F(Sheet, WithoutAHelpPrefixTheTreeIsCentredAndThereIsNoButton) {
    // The page has a topic, which shows that the prefix alone decides whether there is a button.
    add("CGeneralDlgPage", {200, 100}, "/General Settings.html");
    // The cast gives both list elements the type const char*, without which the loop's list type
    // could not be deduced.
    for (const char* prefix : {static_cast<const char*>(nullptr), ""}) {
        sheet.setHelpPrefix(prefix);
        open();
        const int height = sheet.clientRect().height();
        EXPECT_EQ(sheet.item(CGUIPropertySheet::kHelpButtonId), nullptr);
        // The tree is 562 high, and what is left is halved: in a client height of 600 it runs from
        // 19 to 581.
        EXPECT_EQ(tree().rect(), (toolkit::Rect{4, (height - 562) / 2, 169, (height - 562) / 2 + 562}));
        sheet.destroy();
    }
    EXPECT_EQ(sheet.getHelpPrefix(), std::string());
    sheet.setHelpPrefix(nullptr);
    EXPECT_EQ(sheet.getHelpPrefix(), nullptr);
}

TEST_F(Sheet, WithAHelpPrefixTheButtonSitsUnderTheTreeAndOpensTheActivePagesTopic) {
    add("CGeneralDlgPage", {200, 100}, "/General Settings.html");
    add("CVisFormatDlgPage", {200, 100});  // no topic of its own
    sheet.setHelpPrefix("/usr/share/doc/zyn/help");
    open();
    const int height = sheet.clientRect().height();
    // Tree and button take 586 together, and the rest is shared by three gaps. For a height of
    // 646, top is 20, the tree ends at 582 and the button starts at 602. The division can drop up
    // to 2 pixels, which end up below the button.
    const int top = (height - 586) / 3;
    EXPECT_EQ(tree().rect(), (toolkit::Rect{4, top, 169, top + 562}));
    toolkit::Control* button = sheet.item(CGUIPropertySheet::kHelpButtonId);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->rect().left, 36);
    EXPECT_EQ(button->rect().top, 2 * top + 562);
    // The gaps above the tree, between tree and button and below the button are equal within rounding.
    EXPECT_LE(std::abs((height - button->rect().bottom) - top), 2);
    // The path is the prefix followed directly by the page's topic, so the topic has to bring its
    // own leading slash.
    ASSERT_TRUE(driver.click(sheet, CGUIPropertySheet::kHelpButtonId));
    EXPECT_EQ(driver.openedHelp(),
              (std::vector<std::string>{"/usr/share/doc/zyn/help/General Settings.html"}));
    ASSERT_TRUE(driver.selectTreeItem(sheet, CGUIPropertySheet::kTreeId, itemTitled("Format/Frame Rate")));
    ASSERT_TRUE(driver.click(sheet, CGUIPropertySheet::kHelpButtonId));
    EXPECT_EQ(driver.openedHelp().size(), 1u);  // a page without a topic opens nothing
}

// A desktop without a web browser: the help file cannot be shown.
class NoBrowserShell : public toolkit::ShellService {
  public:
    bool openUrl(const std::string&) override { return false; }
    // The HELP button ends up in this call, and its false result is what leads the sheet to show
    // the message.
    bool openHelp(const std::string&) override { return false; }
    bool openDeviceTool() override { return false; }
};

TEST_F(Sheet, HelpThatCannotBeShownSaysSoAndNamesTheFile) {
    add("CGeneralDlgPage", {200, 100}, "/General Settings.html");
    sheet.setHelpPrefix("/usr/share/doc/zyn/help");
    open();
    NoBrowserShell shell;
    toolkit::Services::setShell(&shell);
    // Prepared before the click, since the message is raised while the click is being handled.
    driver.answer(toolkit::Answer::Ok, "no web browser");
    // The result is kept and asserted only after the driver is back as the shell. An ASSERT here
    // could return early and leave Services pointing at the local shell after its lifetime has
    // ended.
    const bool clicked = driver.click(sheet, CGUIPropertySheet::kHelpButtonId);
    toolkit::Services::setShell(&driver);
    ASSERT_TRUE(clicked);
    ASSERT_EQ(driver.questions().size(), 1u);
    EXPECT_NE(driver.questions()[0].text.find("/usr/share/doc/zyn/help/General Settings.html"), std::string::npos);
}

TEST_F(Sheet, RebindingAfterRemovingEveryPageLeavesOneEntryPerPage) {
    for (const char* name : kLibraryPages) add(name);
    std::vector<GuiLibPropPage*> same;
    for (auto& p : pages) same.push_back(p.get());
    for (int round = 0; round < 2; ++round) {
        // Goes from the last index down, so a removal does not shift the pages still to be
        // removed, and pageCount() is read only once at the start.
        for (int i = sheet.pageCount() - 1; i >= 0; --i) EXPECT_TRUE(sheet.removeSettingsPage(i));
        EXPECT_TRUE(sheet.pageEntries().empty());
        for (GuiLibPropPage* p : same) sheet.addSettingsPage(p);
    }
    // Entries left behind by a removal would add up over the two rounds and push this above 13.
    EXPECT_EQ(sheet.pageEntries().size(), std::size(kLibraryPages));
    EXPECT_EQ(sheet.pageCount(), static_cast<int>(std::size(kLibraryPages)));
    // Valid indices run from 0 to 12, so 13 is the first one refused.
    EXPECT_FALSE(sheet.removeSettingsPage(sheet.pageCount()));
    open();
    int items = 0;
    for (TreeView::Item c : tree().children(TreeView::kRoot))
        items += static_cast<int>(tree().children(c).size());
    EXPECT_EQ(items, static_cast<int>(std::size(kLibraryPages)));
}

// The user registry in a file of the test's own.
struct Watermark : ::testing::Test {
    void SetUp() override {
        const char* tmp = std::getenv("ZYN_TEST_TMP");
        // One file a test and a process: CTest runs these tests side by side.
        path = std::string(tmp ? tmp : "/tmp") + "/settings-watermark-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
               std::to_string(::getpid()) + ".reg";
        // Process ids are reused, so a file left by an earlier run could bear this name; the tests
        // count on starting without a stored value.
        std::remove(path.c_str());
        // The last argument replaces a value already in the environment, so registry access goes
        // to the test's file.
        setenv("ZYN_REGISTRY_USER", path.c_str(), 1);
    }
    void TearDown() override {
        // Keeps the path of the deleted file from carrying over to later tests in the same
        // process.
        unsetenv("ZYN_REGISTRY_USER");
        std::remove(path.c_str());
    }
    std::string path;
};

TEST_F(Watermark, RegistryValueChoosesThePlainField) {
    EXPECT_FALSE(CGUIPropertySheet::watermarkOverridden());  // no key
    struct Case {
        const char* value;
        bool plain;
    };
    // The match is exact and case-sensitive: "default" keeps the bitmap, while "Default" already
    // counts as an override. Each round overwrites the value before, so the answer must come from
    // a fresh read of the registry.
    for (const Case& c :
         {Case{"default", false}, Case{"none", true}, Case{"", true}, Case{"Default", true}}) {
        ASSERT_EQ(os::Registry::setString(os::Hive::CurrentUser, CGUIPropertySheet::kRegistryKey,
                                          CGUIPropertySheet::kWatermarkValue, c.value),
                  0u);
        EXPECT_EQ(CGUIPropertySheet::watermarkOverridden(), c.plain) << c.value;
    }
}

TEST_F(Watermark, TreeShowsTheBitmapOrTheFramedField) {
    toolkit::TestDriver driver;
    NamedPage page("CGeneralDlgPage", {200, 100});
    // The order matters: the first round depends on the value being absent, and nothing removes it
    // again once the second round has written it.
    for (bool plain : {false, true}) {
        if (plain) {
            os::Registry::setString(os::Hive::CurrentUser, CGUIPropertySheet::kRegistryKey,
                                    CGUIPropertySheet::kWatermarkValue, "plain");
        }
        // Constructed after the write, so the sheet finds the value in place whenever it reads it.
        CGUIPropertySheet sheet;
        sheet.addSettingsPage(&page);
        ASSERT_TRUE(sheet.create());
        sheet.show(true);
        driver.drain();
        toolkit::Control* tree = sheet.navigationTree();
        const toolkit::Image picture = driver.render(sheet);
        // Bottom-left inside the tree, clear of items: the watermark's pale wash or the plain white field.
        const toolkit::Rect r = tree->rect();
        // The picture covers the whole sheet, so the tree's rectangle, given in sheet coordinates,
        // can index it directly.
        const toolkit::ColourRef c = picture.pixel(r.left + 20, r.bottom - 20);
        if (plain) {
            EXPECT_EQ(c, toolkit::Colour::rgb(255, 255, 255));
        } else {
            EXPECT_NE(c, toolkit::Colour::rgb(255, 255, 255));
        }
        // The one page serves both rounds, so this window is taken down before the next sheet
        // receives it.
        sheet.destroy();
    }
}

}  // namespace
