// A tree of text items with data. Items are handles that stay valid until the item is deleted; a
// handle of a deleted item is simply not found. The user selecting an item fires SelectionChanged with
// previousSelection() telling what was selected before; select() from code fires nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/toolkit/control.h"
#include "ui/toolkit/image.h"

namespace toolkit {

class TreeView : public Control {
  public:
    using Item = std::uint64_t;
    static constexpr Item kRoot = 0;
    static constexpr Item kNone = 0;
    enum class Insert { Last, First, Sorted };  // Sorted: before the first sibling that sorts after it

    TreeView(Window& owner, const ControlTemplate& t, QWidget* widget);

    Item insertItem(const std::string& text, Item parent = kRoot, Insert where = Insert::Last,
                    std::uintptr_t data = 0);
    void deleteItem(Item item);
    void clear();
    bool contains(Item item) const;
    std::string itemText(Item item) const;
    std::uintptr_t itemData(Item item) const;
    void setItemData(Item item, std::uintptr_t data);
    Item parent(Item item) const;
    std::vector<Item> children(Item item) const;  // kRoot: the root items

    void select(Item item);  // kNone clears the selection
    Item selected() const;
    Item previousSelection() const;  // valid during SelectionChanged
    void expand(Item item, bool expanded = true);
    bool isExpanded(Item item) const;
    Rect itemRect(Item item) const;  // in the tree's own pixels; empty when not shown
    // A picture behind the items, from the top-left corner of the item area (the watermark of a
    // navigation tree); a null image gives the plain field back.
    void setBackground(const Image& image);

  protected:
    void connectSignals() override;

  private:
    Item previous_ = kNone;
};

}  // namespace toolkit
