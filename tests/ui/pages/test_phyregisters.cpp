// The PHY Registers page over the simulated branched bus: the node tree with vendor names, the
// decoded fields of the base registers and port pages, the destructive port error register, and a
// node that went away.
#include <gtest/gtest.h>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "resources/dialogs/dialogs.h"
#include "sim/driver/testbus.h"
#include "ui/pages/phyregisterfields.h"
#include "ui/pages/phyregisters.h"
#include "ui/settings/cguipropertysheet.h"
#include "ui/settings/propertymanager.h"
#include "ui/toolkit/guienvironment.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/testdriver.h"
#include "ui/toolkit/treeview.h"

using namespace dialogs::phy;
using toolkit::TreeView;

namespace {

// Drives the PHY register page as a user would, on a simulated bus with several nodes and a
// repeater. The fixture brings up the bus, opens one camera and shows the page in a property
// sheet. Tests then find a tree item by its text, select it through the driver and read the
// decoded fields from the list beside it. The final test needs no page and checks the table that
// splits register bytes into named fields.
auto* const gGui = ::testing::AddGlobalTestEnvironment(new toolkit::GuiEnvironment);

// Member order matters: the bus exists before the context that uses it, and the sheet, declared
// last, is destroyed before the page it was given a pointer to.
struct PhyPage : ::testing::Test {
    sim::TestBus bus{{"adapter", 100}};
    ZYNCameraContext ctx;
    toolkit::TestDriver driver;
    PropertyManager manager;
    CPhyRegisters page;
    CGUIPropertySheet sheet;

    void SetUp() override {
        // The bus master has to refresh before a camera can be opened by its serial number.
        ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
        ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 100), 0u);
        // The page gets its camera before the sheet is created.
        page.bindCamera(&ctx, &manager, nullptr);
        sheet.addSettingsPage(&page);
        ASSERT_TRUE(sheet.create());
        sheet.show(true);
        driver.drain();
    }
    void TearDown() override {
        // Teardown also runs when an assertion ended SetUp early, so the sheet may never have been
        // created.
        if (sheet.exists()) sheet.destroy();
    }
    TreeView& tree() { return *page.tree(Tree); }
    toolkit::ListView& list() { return *page.listView(Fields); }
    // Matches the whole text, including the physical ID in brackets, and returns kNone when no
    // top-level item fits; choose then reports that as a failure.
    TreeView::Item node(const std::string& text) {
        for (TreeView::Item i : tree().children(TreeView::kRoot))
            if (tree().itemText(i) == text) return i;
        return TreeView::kNone;
    }
    TreeView::Item group(TreeView::Item parent, const std::string& text) {
        for (TreeView::Item i : tree().children(parent))
            if (tree().itemText(i) == text) return i;
        return TreeView::kNone;
    }
    // Returns the value beside the first row with this name. The word "missing" stands for an
    // absent field, so a comparison fails with a readable message.
    std::string field(const std::string& name) {
        for (int r = 0; r < list().rowCount(); ++r)
            if (list().cell(r, 0) == name) return list().cell(r, 1);
        return "missing";
    }
    // The assertions here return from this helper only; the calling test carries on after a
    // failure.
    void choose(TreeView::Item item) {
        ASSERT_NE(item, TreeView::kNone);
        if (tree().parent(item) != TreeView::kRoot)
            tree().expand(tree().parent(item));  // as the user opens it
        ASSERT_TRUE(driver.selectTreeItem(page, Tree, item));
    }
};

TEST_F(PhyPage, NodesInAlphabeticalOrderWithTheirGroups) {
    std::vector<std::string> names;
    for (TreeView::Item i : tree().children(TreeView::kRoot)) names.push_back(tree().itemText(i));
    // The order is by vendor name first, so node 3 leads and node 0 comes third; the ID only
    // orders nodes of the same vendor.
    EXPECT_EQ(names, (std::vector<std::string>{"Agere Systems [3]", "Texas Instruments [4]", "Zynetra [0]",
                                               "Zynetra [1]", "Zynetra [2]"}));
    const TreeView::Item repeater = node("Agere Systems [3]");
    std::vector<std::string> groups;
    for (TreeView::Item i : tree().children(repeater)) groups.push_back(tree().itemText(i));
    EXPECT_EQ(groups, (std::vector<std::string>{"Base Registers", "Port 0", "Port 1", "Port 2", "Port 3"}));
    // Item data packs the selection as (port * 128 + node) * 4 + a group code, 3 for base
    // registers and 1 for a port page. Node 3 gives 15 here, and its port 2 gives 259 * 4 + 1 =
    // 1037.
    EXPECT_EQ(tree().itemData(group(repeater, "Base Registers")), 3u * 4 + 3);
    EXPECT_EQ(tree().itemData(group(repeater, "Port 2")), (2u * 128 + 3) * 4 + 1);
    // A node item lists its groups.
    choose(repeater);
    ASSERT_EQ(list().rowCount(), 5);
    EXPECT_EQ(list().cell(4, 0), "Port 3");
}

TEST_F(PhyPage, BaseRegistersAndPortPageDecoded) {
    choose(group(node("Agere Systems [3]"), "Base Registers"));
    EXPECT_EQ(field("Physical ID"), "3");
    EXPECT_EQ(field("Num_Ports"), "4");
    EXPECT_EQ(list().cell(0, 0), "Physical ID");
    choose(group(node("Zynetra [2]"), "Port 0"));
    EXPECT_EQ(list().cell(0, 0), "Astat");
    EXPECT_EQ(field("Port_error (Destructive)"), "0");
}

TEST_F(PhyPage, PortErrorRegisterIsClearedOnRead) {
    // The repeater's port to its first camera fails; each read returns only the errors since the last.
    const TreeView::Item failing = group(node("Agere Systems [3]"), "Port 1");
    choose(failing);
    const std::string first = field("Port_error (Destructive)");
    EXPECT_EQ(first, std::to_string(sim::Bus::kRepeaterPortErrorsDefault));
    // Selecting another port in between makes the next choice a real change of selection, so the
    // failing port is read a second time.
    choose(group(node("Agere Systems [3]"), "Port 2"));
    choose(failing);
    EXPECT_EQ(field("Port_error (Destructive)"), first);
}

TEST_F(PhyPage, ANodeGoneSinceShowsError) {
    // After a camera goes the nodes are renumbered 0 to 3: physical ID 4 answers no more.
    const TreeView::Item base = group(node("Texas Instruments [4]"), "Base Registers");
    ASSERT_TRUE(bus.unplug(102));
    // The item was found before the unplug and still carries the old physical ID, so selecting it
    // asks a node that no longer answers. The page must show an error row instead of stale fields.
    choose(base);
    ASSERT_GE(list().rowCount(), 1);
    EXPECT_EQ(list().cell(0, 0), "Error");
}

TEST(PhyRegisterFields, FieldsFromTheMostSignificantBitDown) {
    using F = std::vector<std::pair<std::string, std::uint32_t>>;
    // 0x0A is 000010 1 0 in binary: the top six bits give ID 2, then one bit each for R and CPS.
    EXPECT_EQ(PhyRegisterFields::decode(0, 0x0A), (F{{"Physical ID", 2}, {"R", 1}, {"CPS", 0}}));
    // 0xE3 is 111 00011, so the top three bits give 7 and the remaining five give 3.
    EXPECT_EQ(PhyRegisterFields::decode(2, 0xE3), (F{{"Extended", 7}, {"Num_Ports", 3}}));
    EXPECT_EQ(PhyRegisterFields::decode(12, 0xFF), (F{{"Port_error (Destructive)", 255}}));
    for (int r = 0; r < PhyRegisterFields::kRegisterCount; ++r) {
        int bits = 0;
        const auto& reg = PhyRegisterFields::reg(r);
        for (int f = 0; f < reg.fieldCount; ++f) {
            ASSERT_NE(reg.fields[static_cast<std::size_t>(f)].name, nullptr) << r;
            bits += reg.fields[static_cast<std::size_t>(f)].width;
        }
        // Widths must add up to exactly one byte, since each field's position follows from the
        // widths before it; a wrong width would shift all later fields.
        EXPECT_EQ(bits, 8) << r;
    }
    // A register number outside the table gives an empty list.
    EXPECT_TRUE(PhyRegisterFields::decode(16, 0xFF).empty());
    EXPECT_STREQ(PhyRegisterFields::vendorName(0x080028), "Texas Instruments");
    // An unknown vendor gives a null pointer, so callers must test for it before using the name as
    // text.
    EXPECT_EQ(PhyRegisterFields::vendorName(0x000001), nullptr);
}

}  // namespace
