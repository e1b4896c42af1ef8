// A property sheet: a window holding pages, one shown at a time, with tab or tree navigation.
//
// Pages are borrowed: the sheet never deletes one. Pages are made lazily: create() makes only the
// active page; setActivePage makes a page's window the first time it is shown. Tab navigation shows a
// tab row above the pages. Tree navigation shows a tree of page titles at the left (id kTreeId); a sheet
// that wants another tree (categories, sorted titles) overrides fillTree and onTreeSelection.
#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/treeview.h"
#include "ui/toolkit/window.h"

namespace toolkit {

class PropertyPage;
class TabControl;

class PropertySheet : public Window {
  public:
    enum class Navigation { Tabs, Tree };
    static constexpr int kTabsId = 12320;
    static constexpr int kTreeId = 23456;
    static constexpr int kMargin = 7;

    explicit PropertySheet(const std::string& caption, Navigation navigation = Navigation::Tabs,
                           int treeWidth = 165);

    void addPage(PropertyPage* page);
    bool removePage(int index);  // false for no such page; the page's window is destroyed
    int pageCount() const { return static_cast<int>(pages_.size()); }
    PropertyPage* page(int index) const;
    int pageIndex(const PropertyPage* page) const;  // -1 when not in the sheet

    bool setActivePage(int index);
    bool setActivePage(PropertyPage* page);
    PropertyPage* activePage() const;
    int activeIndex() const { return active_; }

    Navigation navigation() const { return navigation_; }
    TabControl* tabControl() const;
    TreeView* navigationTree() const;
    // Where pages sit in the client area (the top-left corner of every page).
    Point pageOrigin() const;
    Size largestPageSize() const;  // pixels, from the pages' templates

  protected:
    bool onInitDialog() override;
    void onDestroy() override;
    void onCommand(const Command& command) override;
    // Fills the navigation tree (tree navigation); the default lists the titles in page order, each
    // item's data the page's index plus one.
    virtual void fillTree(TreeView& tree);
    // The user selected an item of the navigation tree; the default activates the item's page.
    virtual void onTreeSelection(TreeView& tree, TreeView::Item item, TreeView::Item previous);
    // The active page is about to change (a tab click or setActivePage).
    virtual void onPageChanging(PropertyPage* /*leaving*/) {}

  private:
    void layoutSheet();
    bool showPage(int index);

    Navigation navigation_;
    int treeWidth_;
    std::vector<PropertyPage*> pages_;
    int active_ = -1;
};

}  // namespace toolkit
