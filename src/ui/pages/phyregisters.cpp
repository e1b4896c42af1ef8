#include "ui/pages/phyregisters.h"

#include <cstdio>
#include <string>

#include "resources/dialogs/dialogs.h"
#include "ui/pages/phyregisterfields.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/treeview.h"

using namespace dialogs::phy;
using settings::coreCall;
using settings::CoreOps;
using toolkit::Command;
using toolkit::Notify;
using toolkit::TreeView;

CPhyRegisters::CPhyRegisters() : GuiLibPropPage(dialogs::kPhyPage) {
    setHelpPageName(kHelpTopic);
    route(Tree, Notify::SelectionChanged, [this](const Command&) { showSelection(); });
}

CPhyRegisters::~CPhyRegisters() = default;

bool CPhyRegisters::onInitDialog() {
    buildTree();
    toolkit::ListView* list = listView(Fields);
    const int half = list->rect().width() / 2;
    list->insertColumn(0, "Register", half);
    list->insertColumn(1, "Value", half);
    return true;
}

void CPhyRegisters::buildTree() {
    TreeView* tree = this->tree(Tree);
    tree->clear();
    auto read = [this](std::uint32_t node, std::uint32_t page, std::uint32_t port, std::uint32_t reg,
                       std::uint32_t& value) {
        value = 0;  // a failed read leaves no stale value behind
        return coreCall(&CoreOps::ReadPhyRegister, camera_, node, page, port, reg, &value) == VistrelOk;
    };
    for (std::uint32_t n = 0; n <= kMaxNode; ++n) {
        std::uint32_t reg2 = 0;
        if (!read(n, 0, 0, 2, reg2)) continue;
        std::uint32_t b0 = 0, b1 = 0, b2 = 0;
        read(n, 1, 0, 10, b0);
        read(n, 1, 0, 11, b1);
        read(n, 1, 0, 12, b2);
        const std::uint32_t vendor = (b0 & 0xFF) << 16 | (b1 & 0xFF) << 8 | (b2 & 0xFF);
        char text[96];
        if (const char* name = PhyRegisterFields::vendorName(vendor))
            std::snprintf(text, sizeof text, "%s [%u]", name, n);
        else
            std::snprintf(text, sizeof text, "Node [%u]", n);
        const TreeView::Item item = tree->insertItem(text, TreeView::kRoot, TreeView::Insert::Sorted, 0);
        tree->insertItem("Base Registers", item, TreeView::Insert::Last, groupData(true, n, 0));
        for (std::uint32_t p = 0; p < (reg2 & 31); ++p)
            tree->insertItem("Port " + std::to_string(p), item, TreeView::Insert::Last,
                             groupData(false, n, p));
    }
}

void CPhyRegisters::showSelection() {
    toolkit::ListView* list = listView(Fields);
    TreeView* tree = this->tree(Tree);
    list->clear();
    const TreeView::Item item = tree->selected();
    if (item == TreeView::kNone) return;
    const std::uintptr_t d = tree->itemData(item);
    if ((d & 1) == 0) {  // a node: its groups
        for (TreeView::Item child : tree->children(item))
            list->insertRow(list->rowCount(), tree->itemText(child));
        return;
    }
    const std::uint32_t node = (d >> 2) & 0x7F, port = (d >> 9) & 0x1F, page = (d >> 14) & 0x7;
    const int first = (d & 2) ? 0 : 8;
    for (int reg = first; reg < first + 8; ++reg) {
        std::uint32_t value = 0;
        if (coreCall(&CoreOps::ReadPhyRegister, camera_, node, page, port, static_cast<std::uint32_t>(reg),
                     &value) != VistrelOk) {
            list->insertRow(0, "Error");
            return;
        }
        for (const auto& [name, v] : PhyRegisterFields::decode(reg, value)) {
            const int row = list->insertRow(list->rowCount(), name);
            list->setCell(row, 1, std::to_string(v));
        }
    }
}
