// Every window template built as it is shown here, at the dialog font this platform has: controls keep
// inside their group boxes, do not overlap unless placed over each other on purpose, and their captions
// fit without being cut.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

#include "resources/dialogs/dialogs.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/groupframe.h"
#include "ui/toolkit/guienvironment.h"
#include "ui/toolkit/layoutcheck.h"
#include "ui/toolkit/treeview.h"
#include "ui/toolkit/window.h"

using toolkit::ControlKind;
using toolkit::ControlTemplate;
using toolkit::DialogTemplate;

static auto* const gGui = ::testing::AddGlobalTestEnvironment(new toolkit::GuiEnvironment);

namespace {

struct Named {
    const char* name;
    const DialogTemplate* dialog;
};

const Named kTemplates[] = {
    {"histogram", &dialogs::kHistogramPage},       {"rowcolplot", &dialogs::kRowColPlotPage},
    {"general", &dialogs::kGeneralPage},           {"cameraselection", &dialogs::kCameraSelectionDlg},
    {"versioninfo", &dialogs::kVersionInfoDlg},    {"versionpage", &dialogs::kVersionDlgPage},
    {"logger", &dialogs::kLoggerPage},             {"whitebalance", &dialogs::kWhiteBalancePage},
    {"format", &dialogs::kFormatPage},             {"registers", &dialogs::kRegistersPage},
    {"bus", &dialogs::kBusPage},                   {"phy", &dialogs::kPhyPage},
    {"customimage", &dialogs::kCustomImagePage},   {"advimaging", &dialogs::kAdvImagingPage},
    {"trigger", &dialogs::kTriggerPage},           {"orbinax", &dialogs::kOrbinaxPage},
    {"lut", &dialogs::kLutPage},                   {"memstorage", &dialogs::kMemStoragePage},
};

std::vector<std::string> faultsOf(const DialogTemplate& t) {
    toolkit::Window window(t);
    if (!window.create()) return {"the window was not made"};
    return toolkit::layoutFaults(window.widget());
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

}  // namespace

class TemplateLayout : public ::testing::TestWithParam<Named> {};

TEST_P(TemplateLayout, HoldsAtThePlatformFont) {
    const std::vector<std::string> faults = faultsOf(*GetParam().dialog);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

INSTANTIATE_TEST_SUITE_P(AllWindows, TemplateLayout, ::testing::ValuesIn(kTemplates),
                         [](const ::testing::TestParamInfo<Named>& info) { return std::string(info.param.name); });

// The check itself finds each kind of fault in a small window made to have it, and nothing in its mended form.
TEST(LayoutCheck, FindsEachKindOfFault) {
    struct Case {
        const char* what;
        std::vector<ControlTemplate> controls;
        const char* fault;  // a piece of the one fault expected, or null for none
    } cases[] = {
        {"inside its group",
         {{0, ControlKind::GroupBox, "Group", {4, 4, 120, 60}}, {10, ControlKind::CheckBox, "Box", {10, 16, 60, 26}}},
         nullptr},
        {"on the caption line",
         {{0, ControlKind::GroupBox, "Group", {4, 4, 120, 60}}, {10, ControlKind::CheckBox, "Box", {10, 6, 60, 16}}},
         "crosses the frame"},
        {"past the right frame",
         {{0, ControlKind::GroupBox, "Group", {4, 4, 120, 60}}, {10, ControlKind::PushButton, "Go", {90, 20, 130, 34}}},
         "crosses the frame"},
        {"a group inside a group",
         {{0, ControlKind::GroupBox, "Outer", {4, 4, 150, 80}}, {0, ControlKind::GroupBox, "Inner", {10, 16, 140, 70}}},
         nullptr},
        {"two siblings on each other",
         {{10, ControlKind::Edit, "", {4, 4, 60, 16}}, {11, ControlKind::Edit, "", {50, 4, 100, 16}}},
         "overlaps"},
        {"placed over on purpose",
         {{10, ControlKind::Edit, "", {4, 4, 60, 16}},
          {11, ControlKind::Edit, "", {4, 4, 60, 16}, toolkit::style::Overlay}},
         nullptr},
        {"a caption too long for its box",
         {{10, ControlKind::CheckBox, "A caption far too long for this box", {4, 4, 40, 14}}},
         "does not fit"},
        {"a static text cut at the bottom",
         {{0, ControlKind::StaticText, "A long text that wraps onto lines its control has no room for", {4, 4, 60, 12}}},
         "does not fit"},
        {"a group caption wider than the group",
         {{0, ControlKind::GroupBox, "A caption wider than its group", {4, 4, 40, 40}}},
         "does not fit"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> faults = faultsOf(DialogTemplate(1, "Check", {200, 100}, c.controls));
        if (!c.fault) {
            EXPECT_TRUE(faults.empty()) << c.what << "\n" << joined(faults);
        } else {
            ASSERT_EQ(faults.size(), 1u) << c.what << "\n" << joined(faults);
            EXPECT_NE(faults[0].find(c.fault), std::string::npos) << c.what << ": " << faults[0];
        }
    }
}

// The group box's top frame line runs through the middle of its caption, where templates expect it, not a
// caption's height lower.
TEST(GroupBox, FrameLineRunsThroughTheCaption) {
    toolkit::Window window(DialogTemplate(1, "Check", {200, 100}, {{30, ControlKind::GroupBox, "Group", {4, 4, 150, 60}}}));
    ASSERT_TRUE(window.create());
    QWidget* group = window.item(30)->widget();
    const QImage image = window.widget()->grab().toImage();
    const QFontMetrics metrics(group->font());
    const int x = group->geometry().center().x();  // well right of the caption
    const int line = group->geometry().top() + toolkit::groupCaptionLine(metrics);
    const QColor background = image.pixelColor(x, group->geometry().top() + metrics.height() + 3);
    const QColor onLine = image.pixelColor(x, line);
    EXPECT_LT(onLine.lightness() + 30, background.lightness()) << "no frame line through the caption";
    EXPECT_EQ(image.pixelColor(x, group->geometry().top() + metrics.height()), background)
        << "a frame line under the caption";
}

// A navigation tree's items must show their whole text at their level's indent.
TEST(LayoutCheck, FindsATreeItemCutAtTheRight) {
    toolkit::Window window(DialogTemplate(1, "Check", {200, 120},
                                          {{20, ControlKind::Tree, "", {4, 4, 80, 110}, toolkit::style::TreeLines}}));
    ASSERT_TRUE(window.create());
    toolkit::TreeView* tree = window.tree(20);
    ASSERT_NE(tree, nullptr);
    const auto category = tree->insertItem("Simple", toolkit::TreeView::kRoot);
    tree->insertItem("Short", category);
    tree->expand(category);
    window.widget()->show();
    EXPECT_TRUE(toolkit::layoutFaults(window.widget()).empty()) << joined(toolkit::layoutFaults(window.widget()));
    tree->insertItem("A page title far too long for this tree", category);
    const std::vector<std::string> faults = toolkit::layoutFaults(window.widget());
    ASSERT_EQ(faults.size(), 1u) << joined(faults);
    EXPECT_NE(faults[0].find("far too long"), std::string::npos) << faults[0];
}

// A control the page hides at run time is not there for the user, so it may sit where another one is.
TEST(LayoutCheck, HiddenControlsAreLeftOut) {
    const DialogTemplate t(1, "Check", {200, 100},
                           {{10, ControlKind::Edit, "", {4, 4, 60, 16}},
                            {11, ControlKind::Edit, "", {4, 4, 60, 16}, toolkit::style::Hidden}});
    EXPECT_TRUE(faultsOf(t).empty());
}
