// The Topology page over the simulated branched bus (host, repeater and three cameras): the tree
// from the self-ID packets, node details and voltages, PHY vendor and product, port errors that
// accumulate, selection by click, and the map decoder's bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "resources/dialogs/dialogs.h"
#include "sim/driver/bus.h"
#include "sim/driver/testbus.h"
#include "ui/pages/busdlgpage.h"
#include "ui/pages/topologytext.h"
#include "ui/settings/cguipropertysheet.h"
#include "ui/settings/propertymanager.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/guienvironment.h"
#include "ui/toolkit/testdriver.h"

namespace {

auto* const gGui = ::testing::AddGlobalTestEnvironment(new toolkit::GuiEnvironment);

std::string describe(const TopologyNode& n) {
    std::string s = std::to_string(n.physicalId) + "[";
    for (std::uint32_t p : n.portStates) s += std::to_string(p);
    s += "]";
    if (!n.children.empty()) {
        s += "(";
        for (const TopologyNode* c : n.children) s += describe(*c) + " ";
        s.back() = ')';
    }
    return s;
}

struct BusPage : ::testing::Test {
    sim::TestBus bus{{"adapter", 100}};
    ZYNCameraContext ctx;
    toolkit::TestDriver driver;
    PropertyManager manager;
    CBusDlgPage page;
    CGUIPropertySheet sheet;

    void SetUp() override {
        ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
        ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 100), 0u);
        ASSERT_TRUE(manager.attachCamera(&ctx));
        page.bindCamera(&ctx, &manager, nullptr);
        sheet.addSettingsPage(&page);
        ASSERT_TRUE(sheet.create());
        sheet.show(true);
        driver.drain();
        ASSERT_TRUE(page.exists());
        ASSERT_TRUE(page.loaded());
    }
    void TearDown() override {
        if (sheet.exists()) sheet.destroy();
    }
};

TEST_F(BusPage, BranchedBusTreeFromTheSelfIdPackets) {
    ASSERT_NE(page.tree().root(), nullptr);
    EXPECT_EQ(page.tree().nodes().size(), 5u);
    // The host's PHY (4) as root, the repeater (3) below it, the three cameras below the repeater.
    EXPECT_EQ(describe(*page.tree().root()), "4[311](3[2333](0[21] 1[21] 2[21]))");
    EXPECT_EQ(page.tree().depth(), 3);
    const TopologyNode* host = page.tree().find(4);
    EXPECT_EQ(host->vendor, "Texas Instruments");  // from the PHY vendor table: no ROM details
    EXPECT_EQ(host->phyProductId, 0x831305u);
    const TopologyNode* camera = page.tree().find(2);
    EXPECT_EQ(camera->model, "Orna OR-03S2M");
    EXPECT_EQ(camera->chipIdLow, 102.0);
    EXPECT_EQ(page.tree().find(3)->vendor, "Agere Systems");
    // Rows: each child's centre lies one row below its parent's; the cameras are spread across.
    EXPECT_LT(host->y, page.tree().find(3)->y);
    EXPECT_LT(page.tree().find(3)->y, camera->y);
    EXPECT_LT(page.tree().find(0)->x, page.tree().find(1)->x);
    EXPECT_LT(page.tree().find(1)->x, camera->x);
    EXPECT_FALSE(page.item(dialogs::bus::Refresh)->isVisible() &&
                 !page.item(dialogs::bus::Refresh)->isEnabled());
}

TEST_F(BusPage, PortErrorsAccumulateOnEveryTick) {
    const TopologyNode* repeater = page.tree().find(3);
    ASSERT_EQ(repeater->portCount(), 4);
    const std::int32_t first = repeater->portErrors[1];
    EXPECT_EQ(first, static_cast<std::int32_t>(sim::Bus::kRepeaterPortErrorsDefault));
    EXPECT_EQ(repeater->portErrors[2], 0);
    driver.advance(5000);
    EXPECT_EQ(repeater->portErrors[1], 2 * first);
    driver.advance(5000);
    EXPECT_EQ(repeater->portErrors[1], 3 * first);
    EXPECT_EQ(page.loads(), 1);  // ticks read errors, they do not reload
    // The port with errors is joined to its child in 0x0000FF (pure red): sample the line's middle.
    const TopologyNode* child = repeater->children[0];
    const TopologyPicture& pic = page.picture();
    const int px = repeater->x - 25 + 50 / 3, py = repeater->y + 28;
    const int cx = child->x, cy = child->y - 28;
    const toolkit::ColourRef mid = pic.image().pixel((px + cx) / 2, (py + cy) / 2);
    EXPECT_EQ(mid, 0x0000FFu);
}

TEST_F(BusPage, ClickSelectsANodeAndShowsItsDetails) {
    EXPECT_EQ(page.infoLines(),
              std::vector<std::string>{"Click on a node to display more information about it."});
    const TopologyNode* host = page.tree().find(4);
    const double scale = page.picture().scale();
    driver.clickAt(page, static_cast<int>(host->x / scale) + 12, static_cast<int>(host->y / scale) + 12);
    driver.drain();
    ASSERT_EQ(page.selected(), host);
    const auto lines = page.infoLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Node ID: 4  Vendor: Texas Instruments PID: 0x831305 (Rev C)");
    EXPECT_EQ(lines[1], "Model: n/a  Serial: n/a");
    EXPECT_EQ(lines[2], "Voltages: n/a");
    EXPECT_EQ(lines[3], "Port Errors:   0: 0  |  1: n/a  |  2: n/a  ");
    // A click away from every node keeps the selection.
    driver.clickAt(page, 14, 14);
    EXPECT_EQ(page.selected(), host);
}

TEST_F(BusPage, ABusResetReloadsTwoSecondsLater) {
    ASSERT_TRUE(bus.unplug(101));
    // The callback arrives on the delivery thread; give it a moment to post.
    for (int i = 0; i < 100 && page.loads() == 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        driver.advance(0);
        driver.advance(2000);
    }
    EXPECT_EQ(page.loads(), 2);
    EXPECT_EQ(page.tree().nodes().size(), 4u);
    ASSERT_TRUE(driver.click(page, dialogs::bus::Refresh));
    driver.drain();
    EXPECT_EQ(page.loads(), 3);
}

struct OneCameraBus : ::testing::Test {
    sim::TestBus bus{{"colour-f7", 1234}};
    ZYNCameraContext ctx;
    toolkit::TestDriver driver;
    PropertyManager manager;
    CBusDlgPage page;
    CGUIPropertySheet sheet;
};

TEST_F(OneCameraBus, NodeVoltagesAreShownPerCamera) {
    ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
    page.bindCamera(&ctx, &manager, nullptr);
    sheet.addSettingsPage(&page);
    ASSERT_TRUE(sheet.create());
    sheet.show(true);
    driver.drain();
    const TopologyNode* camera = nullptr;
    for (const auto& n : page.tree().nodes())
        if (n->chipIdLow == 1234.0) camera = n.get();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->voltages.size(), 3u);
    EXPECT_EQ(TopologyText::voltagesText(*camera, {}), "");  // no enumerated camera of that serial
    CameraInfo info{};
    info.serialNumber = 1234;
    EXPECT_EQ(TopologyText::voltagesText(*camera, {info}), "  3.300V  |  5.000V  |  12.000V  ");
    info.cameraType = TopologyText::kOrnaCameraType;
    TopologyNode one = *camera;
    one.voltages = {1.0, 3.3};
    EXPECT_EQ(TopologyText::voltagesText(one, {info}), "  GOOD  |  3.300V  ");
    sheet.destroy();
}

// The default bus's cameras: the two-sensor camera's vendor text "ZYN" draws it as the maker's node; the
// colour camera's "Zynetra Inc." is not the maker's short text and gets the plain node.
TEST(DefaultBusTopology, TheMakersShortVendorTextGetsTheMakerPicture) {
    sim::TestBus bus{{"colour-f7", 7100001}, {"stereo2", 7400001}, {"mono-fixed", 7200001}};
    ZYNCameraContext ctx;
    toolkit::TestDriver driver;
    PropertyManager manager;
    CBusDlgPage page;
    CGUIPropertySheet sheet;
    ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 7100001), 0u);
    page.bindCamera(&ctx, &manager, nullptr);
    sheet.addSettingsPage(&page);
    ASSERT_TRUE(sheet.create());
    sheet.show(true);
    driver.drain();
    ASSERT_TRUE(page.loaded());
    std::map<double, const TopologyNode*> bySerial;
    for (const auto& n : page.tree().nodes()) bySerial[n->chipIdLow] = n.get();
    ASSERT_EQ(bySerial.count(7400001.0), 1u);
    EXPECT_EQ(bySerial[7400001.0]->vendor, "ZYN");
    EXPECT_EQ(bySerial[7400001.0]->picture, TopologyNode::kMakerPicture);
    for (double plain : {7100001.0, 7200001.0}) {
        ASSERT_EQ(bySerial.count(plain), 1u) << plain;
        EXPECT_EQ(bySerial[plain]->picture, 0) << plain;
    }
    sheet.destroy();
}

TEST(TopologyTree, DecodingIsBoundedByTheMap) {
    // Packet #0 of node 0 promising an extended packet that the map does not hold.
    const std::uint32_t truncated[] = {(1u << 24) | (2u << 30)};
    TopologyTree tree;
    tree.load(truncated, 1);
    ASSERT_EQ(tree.nodes().size(), 1u);
    EXPECT_EQ(tree.nodes()[0]->portStates, std::vector<std::uint32_t>{2});
    // A node claiming three children where none are: no child is invented.
    const std::uint32_t claims[] = {(3u << 30) | (3u << 28) | (3u << 26) | 0u, (3u << 30) | 1u};
    tree.load(claims, 2);
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_EQ(tree.root()->physicalId, 1u);
    EXPECT_TRUE(tree.root()->children.empty());
    EXPECT_EQ(tree.depth(), 1);
    tree.load(nullptr, 0);
    EXPECT_EQ(tree.root(), nullptr);
    EXPECT_EQ(tree.depth(), 0);
    TopologyPicture picture;
    picture.reset(200, 100);
    picture.draw(tree, nullptr);  // "no topology"
    EXPECT_EQ(picture.image().width(), 200);
}

TEST(TopologyText, RevisionsAndVendors) {
    EXPECT_STREQ(TopologyText::revisionText(0x831305), "Rev C");
    EXPECT_STREQ(TopologyText::revisionText(0x831308), "n/a");
    EXPECT_STREQ(TopologyText::phyVendorName(0x080028), "Texas Instruments");
    EXPECT_STREQ(TopologyText::phyVendorName(TopologyText::kMakerCompanyId), "Zynetra");
    EXPECT_EQ(TopologyText::phyVendorName(0x123456), nullptr);
}

}  // namespace
