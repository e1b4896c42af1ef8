/*
 * Keeps a list of settings pages in step with the property sheet underneath and with the tree that
 * shows them. addSettingsPage files each page in entries_ under the category and title found from
 * its class name, and fillTree turns that list into tree items, storing each item's id in its
 * entry. onTreeSelection goes the other way, from the item picked to the page to activate.
 * applyGeometry places the tree and the HELP button, once when the window is made and again when
 * pages are added or removed while it exists.
 */
#include "ui/settings/cguipropertysheet.h"

#include <algorithm>

#include "os/registry.h"
#include "ui/settings/guilibproppage.h"
#include "ui/settings/settingsresources.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/image.h"
#include "ui/toolkit/resources.h"
#include "ui/toolkit/services.h"

using toolkit::ControlKind;
using toolkit::ControlTemplate;
using toolkit::Rect;
using toolkit::TreeView;

namespace {
// Indexed by Category, so the order here must stay Simple, Advanced, Bus; fillTree stores the
// heading items in categoryItems_ by the same index.
const char* const kCategoryTitles[3] = {"Simple", "Advanced", "IEEE-1394 Bus"};

// The plain watermark: a white field with a black one-pixel frame.
toolkit::Image plainWatermark(int width, int height) {
    // At least one pixel each way, so the frame loops below have valid edge pixels even when the
    // tree's rectangle is empty.
    toolkit::Image image(std::max(width, 1), std::max(height, 1), toolkit::Colour::rgb(255, 255, 255));
    const toolkit::ColourRef black = toolkit::Colour::rgb(0, 0, 0);
    for (int x = 0; x < image.width(); ++x) {
        image.setPixel(x, 0, black);
        image.setPixel(x, image.height() - 1, black);
    }
    for (int y = 0; y < image.height(); ++y) {
        image.setPixel(0, y, black);
        image.setPixel(image.width() - 1, y, black);
    }
    return image;
}
// Decoded once: the window is made afresh at every opening.
const toolkit::Image& bitmapWatermark() {
    static const toolkit::Image image = toolkit::Image::load(CGUIPropertySheet::kWatermark);
    return image;
}
}  // namespace

CGUIPropertySheet::CGUIPropertySheet() : PropertySheet("", Navigation::Tree, kTreeWidth) {
    settings::initResources();
    route(kHelpButtonId, toolkit::Notify::Clicked,
          [this](const toolkit::Command&) { showHelpForActivePage(); });
}

CGUIPropertySheet::~CGUIPropertySheet() = default;

void CGUIPropertySheet::addSettingsPage(GuiLibPropPage* page) {
    if (!page) return;
    const Classification c = classify(page->runtimeClassName());
    PageEntry entry;
    entry.category = c.category;
    entry.title = std::string(c.title).substr(0, 127);
    entry.page = page;
    const toolkit::Size size = page->dialogTemplate().size;
    // A template without a usable size leaves the entry's -1 values in place, and centrePage then
    // does not move the page.
    if (size.width > 0 && size.height > 0) {
        entry.templateWidth = size.width;
        entry.templateHeight = size.height;
    }
    // The sheet must know the page before fillTree runs, because fillTree asks pageIndex for it.
    addPage(page);
    entries_.push_front(entry);
    if (exists()) {
        if (TreeView* tree = navigationTree()) fillTree(*tree);
        applyGeometry();
    }
}

bool CGUIPropertySheet::removeSettingsPage(int index) {
    toolkit::PropertyPage* p = page(index);
    if (!p) return false;
    // The entry is found by page pointer, which has to be fetched while the index still refers to
    // this page, that is before removePage.
    entries_.remove_if([p](const PageEntry& e) { return e.page == p; });
    removePage(index);
    if (exists()) applyGeometry();
    return true;
}

// Null and an empty string are kept apart for getHelpPrefix, which returns null only for the
// former. Both mean no HELP button; a change reaches the button at the next applyGeometry.
void CGUIPropertySheet::setHelpPrefix(const char* prefix) {
    hasHelpPrefix_ = prefix != nullptr;
    helpPrefix_ = prefix ? prefix : "";
}

const char* CGUIPropertySheet::getHelpPrefix() const {
    return hasHelpPrefix_ ? helpPrefix_.c_str() : nullptr;
}

bool CGUIPropertySheet::watermarkOverridden() {
    std::string value = "default";
    if (os::Registry::getString(os::Hive::CurrentUser, kRegistryKey, kWatermarkValue, value) !=
        os::status::Success) {
        return false;
    }
    // Whatever the stored text is, it counts as an override unless it is exactly "default"; a
    // value that cannot be read counts as no override.
    return value.substr(0, 255) != "default";
}

bool CGUIPropertySheet::onInitDialog() {
    const bool result = PropertySheet::onInitDialog();
    setIcon(toolkit::Resources::kAppIcon);
    if (TreeView* tree = navigationTree()) tree->raise();
    // Sizes the tree before its background is chosen, since the plain watermark is drawn to the
    // tree's rectangle.
    applyGeometry();
    if (TreeView* tree = navigationTree()) {
        const Rect r = tree->rect();
        tree->setBackground(watermarkOverridden() ? plainWatermark(r.width(), r.height())
                                                  : bitmapWatermark());
    }
    for (const PageEntry& e : entries_) {
        if (e.page == activePage()) centrePage(e);
    }
    return result;
}

void CGUIPropertySheet::applyGeometry() {
    const Rect client = clientRect();
    const int height = std::max(client.height(), kMinimumHeight);
    setClientSize(client.width(), height);
    // At the minimum height of 602 the tree starts at (602 - 562 - 24) / 3 = 5 and the button at 2
    // * 5 + 562 = 572, which leaves 6 pixels below it. Without the button the tree starts at (602
    // - 562) / 2 = 20.
    const bool withHelp = !helpPrefix_.empty();
    // With the button, the gaps above the tree, between tree and button and below the button are equal.
    const int top = withHelp ? (height - kTreeHeight - kHelpButtonHeight) / 3 : (height - kTreeHeight) / 2;
    if (TreeView* tree = navigationTree())
        tree->setRect({kTreeLeft, top, kTreeLeft + kTreeWidth, top + kTreeHeight});
    toolkit::Control* button = item(kHelpButtonId);
    if (withHelp) {
        const Rect r{kHelpButtonLeft, 2 * top + kTreeHeight, kHelpButtonLeft + kHelpButtonWidth,
                     2 * top + kTreeHeight + kHelpButtonHeight};
        if (!button) {
            button = addControl(ControlTemplate(kHelpButtonId, ControlKind::BitmapButton, kHelpUp), r);
            if (button) button->setTooltip("HELP");
        } else {
            button->setRect(r);
        }
        if (button) button->setVisible(true);
    } else if (button) {
        // Hidden rather than destroyed, so a later prefix finds the same button and only moves and
        // shows it.
        button->setVisible(false);
    }
}

void CGUIPropertySheet::fillTree(TreeView& tree) {
    tree.clear();
    for (int c = 0; c < 3; ++c) categoryItems_[c] = tree.insertItem(kCategoryTitles[c], TreeView::kRoot);
    for (PageEntry& e : entries_) {
        // The item carries the index plus one, so page 0 is stored as 1 and a page the sheet does
        // not know (-1) as 0.
        const int index = pageIndex(e.page);
        e.treeItem = tree.insertItem(e.title, categoryItems_[e.category], TreeView::Insert::Sorted,
                                     static_cast<std::uintptr_t>(index) + 1);
        if (index >= 0 && index == activeIndex()) tree.select(e.treeItem);
    }
    for (std::uint64_t item : categoryItems_) tree.expand(item);
}

void CGUIPropertySheet::onTreeSelection(TreeView& tree, TreeView::Item item, TreeView::Item previous) {
    // Categories are headings, not pages: the selection goes back where it was.
    if (std::find(std::begin(categoryItems_), std::end(categoryItems_), item) != std::end(categoryItems_)) {
        tree.select(previous);
        return;
    }
    for (const PageEntry& e : entries_) {
        if (e.treeItem != item) continue;
        // The sheet can refuse the change of page; the tree then returns to the previous item so
        // that it matches the page still shown.
        if (!setActivePage(e.page)) {
            tree.select(previous);
            return;
        }
        centrePage(e);
        return;
    }
}

// Centres the page horizontally in the area of the largest page and keeps it at the top. In an
// area 400 pixels wide, a page 300 wide is moved 50 to the right.
void CGUIPropertySheet::centrePage(const PageEntry& entry) {
    if (entry.templateWidth < 0 || entry.templateHeight < 0 || !entry.page->exists()) return;
    const Rect mapped = mapDialogRect({0, 0, entry.templateWidth, entry.templateHeight});
    const toolkit::Point origin = pageOrigin();
    const int areaWidth = largestPageSize().width;
    entry.page->moveTo(origin.x + (areaWidth - mapped.width()) / 2, origin.y);
}

void CGUIPropertySheet::showHelpForActivePage() {
    const auto* p = dynamic_cast<const GuiLibPropPage*>(activePage());
    if (!p) return;
    const char* name = p->getHelpPageName();
    if (!name || !*name || helpPrefix_.empty()) return;
    // Joined with nothing in between: the prefix "/opt/help" and the name "/Registers.html" give
    // "/opt/help/Registers.html".
    const std::string path = helpPrefix_ + name;
    if (toolkit::Services::shell().openHelp(path)) return;
    toolkit::Services::messageBox().ask(
        widget(), toolkit::Question("The help page cannot be shown: no web browser is set up to open it.\n\n"
                                    "The page is the file " +
                                        path,
                                    "Help", toolkit::Buttons::Ok, toolkit::Icon::Warning));
}
