// In-place editing of a list's "Value" column: an edit control of the same window is laid over the
// selected row's cell, and its text goes back into the cell when it is committed in "0x%08X" form.
#pragma once

#include <string>

namespace toolkit {
class Window;
class ListView;
class Control;
}  // namespace toolkit

class EditableList {
  public:
    static constexpr std::size_t kCellTextSize = 12;
    static constexpr const char* kInputWarning =
        "The input was incorrect.\nValid format is \"0xABCDEDF1\"\nPlease try again.";

    EditableList(toolkit::Window& window, int listId, int editorId, int valueColumn);

    // After a click in the list: commits any edit in progress, then edits the selected row's cell.
    void beginEdit();
    // Takes the editor's text into the cell when it parses as "0x%X"; otherwise restores the editor's
    // text and warns. Ends editing either way; nothing happens when not editing.
    void commit();
    bool editing() const { return editing_; }
    int row() const { return row_; }

  private:
    toolkit::ListView* list() const;
    toolkit::Control* editor() const;

    toolkit::Window& window_;
    int listId_;
    int editorId_;
    int valueColumn_;
    bool editing_ = false;
    int row_ = -1;
    std::string before_;
};
