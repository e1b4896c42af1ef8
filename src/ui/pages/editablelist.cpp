/*
 * Lays one edit control over the selected row's cell and writes the text back as a hexadecimal
 * value. beginEdit positions and fills the editor and records the row and the old text; commit
 * uses both later, so a pending edit has to be committed before a new one begins.
 */
#include "ui/pages/editablelist.h"

#include <cstdio>

#include "ui/toolkit/control.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/services.h"
#include "ui/toolkit/window.h"

namespace {
// Twelve characters hold a full "0xABCDEDF1" (ten) and two more, so the cell and the editor's text
// are cut at the same length.
std::string clipped(const std::string& text) {
    return text.substr(0, EditableList::kCellTextSize);
}
}  // namespace

EditableList::EditableList(toolkit::Window& window, int listId, int editorId, int valueColumn)
    : window_(window), listId_(listId), editorId_(editorId), valueColumn_(valueColumn) {}

toolkit::ListView* EditableList::list() const {
    return window_.listView(listId_);
}
toolkit::Control* EditableList::editor() const {
    return window_.item(editorId_);
}

void EditableList::beginEdit() {
    toolkit::ListView* l = list();
    toolkit::Control* e = editor();
    if (!l || !e) return;
    const int selected = l->selectedRow();
    if (selected < 0) return;
    // Must run before row_ and before_ are overwritten, or the pending text would land in the
    // newly selected row.
    commit();
    const toolkit::Rect cell = l->cellRect(selected, valueColumn_);
    if (cell.width() <= 0) return;
    e->setRect(l->toWindow(cell));
    e->raise();
    row_ = selected;
    before_ = clipped(l->cell(selected, valueColumn_));
    e->setText(before_);
    editing_ = true;
    e->setEnabled(true);
    e->setVisible(true);
    e->setFocus();
}

void EditableList::commit() {
    if (!editing_) return;
    editing_ = false;  // a message box takes the focus away: the kill-focus it causes must not commit again
    toolkit::ListView* l = list();
    toolkit::Control* e = editor();
    if (!l || !e) return;
    unsigned value = 0;
    char rest = 0;
    const std::string text = clipped(e->text());
    // The whole text must be one "0x" number; trailing characters make it invalid too.
    if (std::sscanf(text.c_str(), " 0x%X %c", &value, &rest) == 1 ||
        std::sscanf(text.c_str(), " 0X%X %c", &value, &rest) == 1) {
        // Typing "0x1f" stores "0x0000001F": ten characters and the terminator, which fit the
        // buffer.
        char cell[16];
        std::snprintf(cell, sizeof cell, "0x%08X", value);
        // The list may have lost rows since the edit began, so the remembered row is checked
        // again.
        if (row_ >= 0 && row_ < l->rowCount()) l->setCell(row_, valueColumn_, cell);
    } else {
        e->setText(before_);
        toolkit::Services::messageBox().ask(
            window_.widget(),
            toolkit::Question(kInputWarning, {}, toolkit::Buttons::Ok, toolkit::Icon::Warning));
    }
    e->setEnabled(false);
    e->setVisible(false);
}
