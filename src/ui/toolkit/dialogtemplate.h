// Dialog templates: the numbered controls of a window, their kinds, captions and places in dialog units.
//
// Templates are data. Each window's template is a constant table in resources/dialogs/<name>_table.cpp,
// declared in resources/dialogs/dialogs.h, so control ids, captions and sizes live there and not in the
// page code. A window built from a template places every control absolutely (no layouts), at the
// template's rectangle mapped to pixels with the dialog font's base units (see DialogUnits).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/toolkit/geometry.h"

namespace toolkit {

enum class ControlKind {
    PushButton,
    DefaultPushButton,
    BitmapButton,  // caption names a Qt resource image (":/zyn/...")
    CheckBox,
    PushLikeCheckBox,  // a button that stays down while checked
    RadioButton,       // exclusive within its radio group
    GroupBox,
    StaticText,
    Edit,           // single-line unless Style::MultiLine
    Slider,         // horizontal unless Style::Vertical
    DropList,       // pick-only combo box
    DropDownCombo,  // editable combo box; Style::Sorted keeps its items sorted
    ListView,       // report view: columns and rows
    Tree,
    ProgressBar,
    TabControl,
    OwnerDraw,  // an area the window paints itself (Window::onDrawItem)
};

// Style flags, or-ed together.
namespace style {
constexpr std::uint32_t None = 0;
constexpr std::uint32_t Disabled = 1u << 0;
constexpr std::uint32_t Hidden = 1u << 1;
constexpr std::uint32_t ReadOnly = 1u << 2;         // edit
constexpr std::uint32_t MultiLine = 1u << 3;        // edit
constexpr std::uint32_t Number = 1u << 4;           // edit: digits only
constexpr std::uint32_t Centred = 1u << 5;          // edit, static text
constexpr std::uint32_t RightAligned = 1u << 6;     // static text
constexpr std::uint32_t Sorted = 1u << 7;           // combo
constexpr std::uint32_t Vertical = 1u << 8;         // slider
constexpr std::uint32_t SingleSelection = 1u << 9;  // list view
constexpr std::uint32_t NoSortHeader = 1u << 10;    // list view: header clicks do nothing
constexpr std::uint32_t Border = 1u << 11;          // static text, owner-drawn area: a sunken frame
constexpr std::uint32_t TreeLines = 1u << 12;       // tree: lines and expand buttons
constexpr std::uint32_t NoWrap = 1u << 14;          // multi-line edit: long lines scroll sideways
constexpr std::uint32_t Overlay = 1u << 13;         // placed over other controls on purpose (one shows at a time)
}  // namespace style

// Tables list controls as {id, kind, caption, rectangle, styles, items, radio group, tooltip}, leaving
// out what they do not need from the end.
struct ControlTemplate {
    ControlTemplate() = default;
    ControlTemplate(int id, ControlKind kind, std::string caption = {}, Rect rect = {},
                    std::uint32_t styles = style::None, std::vector<std::string> items = {},
                    int radioGroup = 0, std::string tooltip = {})
        : id(id),
          kind(kind),
          caption(std::move(caption)),
          rect(rect),
          styles(styles),
          items(std::move(items)),
          radioGroup(radioGroup),
          tooltip(std::move(tooltip)) {}

    int id = 0;  // 0 or -1 for controls that are never addressed (labels, frames)
    ControlKind kind = ControlKind::StaticText;
    std::string caption;
    Rect rect;  // dialog units
    std::uint32_t styles = style::None;
    std::vector<std::string> items;  // combo entries or tab titles
    int radioGroup = 0;              // radio buttons with the same non-zero group are exclusive
    std::string tooltip;
};

struct DialogFont {
    std::string family = "DejaVu Sans";
    int pointSize = 8;
};

struct DialogTemplate {
    DialogTemplate() = default;
    DialogTemplate(int id, std::string caption, Size size, std::vector<ControlTemplate> controls = {},
                   DialogFont font = {})
        : id(id),
          caption(std::move(caption)),
          size(size),
          font(std::move(font)),
          controls(std::move(controls)) {}

    int id = 0;
    std::string caption;
    Size size;  // dialog units
    DialogFont font;
    std::vector<ControlTemplate> controls;
};

}  // namespace toolkit
