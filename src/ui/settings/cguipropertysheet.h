// The camera settings window: a property sheet whose pages are listed in a tree of three categories
// ("Simple", "Advanced", "IEEE-1394 Bus") drawn over a watermark, with a HELP button under the tree
// when the host gave a help file prefix. Pages are borrowed; the sheet files each in a page list that
// records its category, title and template size, and rebuilds the tree from it whenever the window
// is made.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "ui/toolkit/propertysheet.h"

class GuiLibPropPage;

class CGUIPropertySheet : public toolkit::PropertySheet {
  public:
    enum Category : std::uint32_t { Simple = 0, Advanced = 1, Bus = 2 };
    static constexpr int kTreeWidth = 165;
    static constexpr int kTreeLeft = 4;
    static constexpr int kTreeHeight = 562;     // the watermark's height
    static constexpr int kMinimumHeight = 602;  // client pixels
    static constexpr int kHelpButtonId = 8603;
    static constexpr int kHelpButtonLeft = 36;
    static constexpr int kHelpButtonWidth = 100;
    static constexpr int kHelpButtonHeight = 24;
    static constexpr const char* kWatermark = ":/zyn/bitmaps/watermark.png";  // bitmap 7027
    static constexpr const char* kHelpUp = ":/zyn/bitmaps/helpup.png";        // bitmap 7042
    static constexpr const char* kHelpDown = ":/zyn/bitmaps/helpdown.png";    // bitmap 7043
    static constexpr const char* kRegistryKey = "Software\\Zynetra, Inc.\\SDKGUILib\\";
    static constexpr const char* kWatermarkValue = "WatermarkOverride";

    struct PageEntry {
        std::uint32_t category = Advanced;
        GuiLibPropPage* page = nullptr;  // borrowed
        std::uint64_t treeItem = 0;      // set while the window's tree exists
        int templateWidth = -1;          // dialog units; -1 when unknown
        int templateHeight = -1;
        std::string title;
    };

    struct Classification {
        const char* className;
        std::uint32_t category;
        const char* title;
    };
    // Category and title of a page class; unknown classes are "Advanced", "Unknown Page".
    static Classification classify(const char* className);

    CGUIPropertySheet();
    ~CGUIPropertySheet() override;

    void addSettingsPage(GuiLibPropPage* page);
    bool removeSettingsPage(int index);  // false for no page at that index
    void setHelpPrefix(const char* prefix);
    const char* getHelpPrefix() const;  // null when none

    // Newest first, as the pages were added.
    const std::list<PageEntry>& pageEntries() const { return entries_; }
    std::uint64_t categoryItem(std::uint32_t category) const { return categoryItems_[category]; }
    // Opens the active page's topic in the help file: prefix followed by the page's help name.
    void showHelpForActivePage();
    // The watermark behind the tree: the bitmap, or the plain framed field when the registry says so.
    static bool watermarkOverridden();

  protected:
    bool onInitDialog() override;
    void fillTree(toolkit::TreeView& tree) override;
    void onTreeSelection(toolkit::TreeView& tree, toolkit::TreeView::Item item,
                         toolkit::TreeView::Item previous) override;

  private:
    void applyGeometry();
    void centrePage(const PageEntry& entry);

    std::list<PageEntry> entries_;
    std::string helpPrefix_;
    bool hasHelpPrefix_ = false;
    std::uint64_t categoryItems_[3] = {0, 0, 0};
};
