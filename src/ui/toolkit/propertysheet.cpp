/*
 * Keeps a list of borrowed pages and an active index, and lets one page window show at a time.
 * Page changes by tab, tree or code end in showPage(), which asks the old page, makes the new
 * page's window if needed and brings the navigation into line. Before the sheet's window exists,
 * pages and index are only recorded; onInitDialog() then builds the navigation, lays it out and
 * shows the starting page. Tree items carry the page index plus one, so 0 can mean no page.
 */
#include "ui/toolkit/propertysheet.h"

#include <QTabBar>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "ui/toolkit/dispatchscope.h"
#include "ui/toolkit/propertypage.h"
#include "ui/toolkit/tabcontrol.h"

namespace toolkit {

namespace {
DialogTemplate sheetTemplate(const std::string& caption) {
    return DialogTemplate(0, caption, {});
}

// Depth first, each item before its children, so trees with nested categories are searched too.
void walk(TreeView& tree, TreeView::Item parent, const std::function<void(TreeView::Item)>& f) {
    for (TreeView::Item item : tree.children(parent)) {
        f(item);
        walk(tree, item, f);
    }
}
}  // namespace

PropertySheet::PropertySheet(const std::string& caption, Navigation navigation, int treeWidth)
    : Window(sheetTemplate(caption)), navigation_(navigation), treeWidth_(treeWidth) {}

void PropertySheet::addPage(PropertyPage* page) {
    // Null and pages already in the sheet are ignored, which keeps pageIndex() unambiguous.
    if (!page || pageIndex(page) >= 0) return;
    pages_.push_back(page);
    page->sheet_ = this;
    if (!exists()) return;
    if (TabControl* t = tabControl()) t->addTab(page->pageTitle());
    if (TreeView* tree = navigationTree()) fillTree(*tree);
    // The new page may be larger than the others, so the sheet is sized again.
    layoutSheet();
    if (active_ < 0) showPage(0);
}

bool PropertySheet::removePage(int index) {
    if (index < 0 || index >= pageCount()) return false;
    PropertyPage* page = pages_[static_cast<std::size_t>(index)];
    page->destroy();
    page->sheet_ = nullptr;
    pages_.erase(pages_.begin() + index);
    if (TabControl* t = tabControl()) t->removeTab(index);
    if (active_ == index) {
        // The next page has already slid into this index; left as it was, active_ would make
        // showPage() take that page for the one being left.
        active_ = -1;
        // Shows the page that followed, or the new last one: removing index 2 of three pages shows
        // index 1.
        if (exists() && !pages_.empty()) showPage(std::min(index, pageCount() - 1));
    } else if (active_ > index) {
        --active_;
    }
    // The indexes stored in the items have shifted, so the tree is built again.
    if (TreeView* tree = navigationTree()) fillTree(*tree);
    return true;
}

PropertyPage* PropertySheet::page(int index) const {
    return index >= 0 && index < pageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int PropertySheet::pageIndex(const PropertyPage* page) const {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

PropertyPage* PropertySheet::activePage() const {
    return page(active_);
}

bool PropertySheet::setActivePage(PropertyPage* p) {
    return setActivePage(pageIndex(p));
}

bool PropertySheet::setActivePage(int index) {
    if (index < 0 || index >= pageCount()) return false;
    if (!exists()) {
        // Only remembered; onInitDialog() opens the sheet on it.
        active_ = index;
        return true;
    }
    return showPage(index);
}

TabControl* PropertySheet::tabControl() const {
    return tabs(kTabsId);
}
TreeView* PropertySheet::navigationTree() const {
    return tree(kTreeId);
}

Size PropertySheet::largestPageSize() const {
    Size largest;
    for (const PropertyPage* p : pages_) {
        const DialogTemplate& t = p->dialogTemplate();
        // Each page's size is in dialog units of its own font, so sizes are compared only after
        // conversion to pixels. Width and height may come from different pages.
        const Size s = DialogUnits::forFont(t.font).toPixels(t.size);
        largest.width = std::max(largest.width, s.width);
        largest.height = std::max(largest.height, s.height);
    }
    return largest;
}

Point PropertySheet::pageOrigin() const {
    if (navigation_ == Navigation::Tree) return {4 + treeWidth_ + kMargin, kMargin};
    const TabControl* t = tabControl();
    // Reads the tab row's actual height, so layoutSheet() must place the row before it asks for
    // the origin.
    const int tabHeight = t ? t->rect().height() : 0;
    return {kMargin, kMargin + tabHeight};
}

void PropertySheet::layoutSheet() {
    const Size page = largestPageSize();
    if (navigation_ == Navigation::Tabs) {
        TabControl* t = tabControl();
        const int tabHeight = t ? t->widget()->sizeHint().height() : 0;
        if (t) t->setRect({kMargin, kMargin, kMargin + page.width, kMargin + tabHeight});
        // A page of 300 by 200 under a tab row 25 high gives a client area of 314 by 239.
        setClientSize(page.width + 2 * kMargin, tabHeight + page.height + 2 * kMargin);
    } else {
        const int height = page.height + 2 * kMargin;
        if (TreeView* tree = navigationTree()) tree->setRect({4, 4, 4 + treeWidth_, height - 4});
        setClientSize(4 + treeWidth_ + page.width + 2 * kMargin, height);
    }
    const Point origin = pageOrigin();
    for (PropertyPage* p : pages_) {
        if (p->exists()) p->moveTo(origin.x, origin.y);
    }
}

bool PropertySheet::onInitDialog() {
    if (navigation_ == Navigation::Tabs) {
        ControlTemplate t(kTabsId, ControlKind::TabControl);
        for (const PropertyPage* p : pages_) t.items.push_back(p->pageTitle());
        addControl(t, {});
    } else {
        addControl(ControlTemplate(kTreeId, ControlKind::Tree, {}, {}, style::TreeLines), {});
    }
    layoutSheet();
    if (TreeView* tree = navigationTree()) fillTree(*tree);
    if (!pages_.empty()) {
        const int start = active_ >= 0 && active_ < pageCount() ? active_ : 0;
        // Cleared so that showPage() finds no old page to ask or hide.
        active_ = -1;
        showPage(start);
    }
    return true;
}

void PropertySheet::onDestroy() {
    // The pages' windows go with the sheet's (Window::destroy did them first); the index is kept, so a
    // sheet made again opens on the same page.
}

bool PropertySheet::showPage(int index) {
    PropertyPage* next = page(index);
    if (!next) return false;
    PropertyPage* old = activePage();
    if (old == next && next->exists()) return true;
    if (old && old->exists()) {
        // A refusal leaves before anything has changed: the old page stays visible and active_
        // keeps its value.
        if (!old->onKillActive()) return false;
        onPageChanging(old);
        old->show(false);
    }
    active_ = index;
    if (!next->exists()) {
        next->sheet_ = this;
        if (!next->create(this, true)) return false;
        const Point origin = pageOrigin();
        next->moveTo(origin.x, origin.y);
    }
    {
        DispatchScope scope;
        next->onSetActive();
    }
    next->show(true);
    if (TabControl* t = tabControl()) t->setCurrent(index);
    if (TreeView* tree = navigationTree()) {
        walk(*tree, TreeView::kRoot, [&](TreeView::Item item) {
            // For index 2 this looks for data 3. An item already selected is not selected again.
            if (tree->itemData(item) == static_cast<std::uintptr_t>(index) + 1 && tree->selected() != item) {
                tree->select(item);
            }
        });
    }
    return true;
}

void PropertySheet::onCommand(const Command& command) {
    Window::onCommand(command);
    if (command.id == kTabsId && command.code == Notify::SelectionChanged) {
        // The tab row has already moved to the clicked tab; if the page change fails, it is set
        // back to the active index.
        if (!showPage(command.row)) tabControl()->setCurrent(active_);
    } else if (command.id == kTreeId && command.code == Notify::SelectionChanged) {
        TreeView* tree = navigationTree();
        onTreeSelection(*tree, tree->selected(), tree->previousSelection());
    }
}

void PropertySheet::fillTree(TreeView& tree) {
    tree.clear();
    for (int i = 0; i < pageCount(); ++i) {
        const TreeView::Item item =
            tree.insertItem(pages_[static_cast<std::size_t>(i)]->pageTitle(), TreeView::kRoot,
                            TreeView::Insert::Last, static_cast<std::uintptr_t>(i) + 1);
        if (i == active_) tree.select(item);
    }
}

void PropertySheet::onTreeSelection(TreeView& tree, TreeView::Item item, TreeView::Item previous) {
    const std::uintptr_t data = tree.itemData(item);
    // An item without a page, or a refused change, puts the selection back on the previous item.
    if (data == 0 || !setActivePage(static_cast<int>(data) - 1)) tree.select(previous);
}

}  // namespace toolkit
