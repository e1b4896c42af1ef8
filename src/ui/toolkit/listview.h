// A report list view: columns with headers, rows of cells, a number of data per row, per-row text colour.
// The user's clicks fire ItemClicked (row, column), HeaderClicked (column), SelectionChanged and
// DoubleClicked; code that selects rows fires nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/colour.h"
#include "ui/toolkit/control.h"

namespace toolkit {

class ListView : public Control {
  public:
    enum class Align { Left, Centre, Right };

    ListView(Window& owner, const ControlTemplate& t, QWidget* widget);

    int insertColumn(int index, const std::string& title, int width, Align align = Align::Left);
    int columnCount() const;
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    // The width the columns share without a horizontal scroll bar: inside the frame.
    int clientWidth() const;
    void autoSizeColumn(int column);  // to the wider of header and contents
    // Off: no horizontal scroll bar, whatever the columns' widths.
    void showHorizontalScrollBar(bool shown);

    void clear();                                       // rows only
    int insertRow(int index, const std::string& text);  // index past the end appends; the row's index
    void deleteRow(int row);
    int rowCount() const;
    void setCell(int row, int column, const std::string& text);
    std::string cell(int row, int column) const;
    void setRowData(int row, std::uintptr_t data);
    std::uintptr_t rowData(int row) const;
    void setRowTextColour(int row, ColourRef colour);
    ColourRef rowTextColour(int row) const;

    void setSelected(int row, bool selected);
    bool isSelected(int row) const;
    int selectedRow() const;  // the first selected row, -1 for none
    std::vector<int> selectedRows() const;
    void ensureVisible(int row);

    // Cell rectangle in the list's own pixels (header included); an empty rectangle for no such cell.
    Rect cellRect(int row, int column) const;
    Rect headerRect(int column) const;
    // Rows ordered by less() over their row data; rows that compare equal keep their order.
    // Texts, data, colours and selection move with their rows.
    void sortRows(const std::function<bool(std::uintptr_t, std::uintptr_t)>& less);

  protected:
    void connectSignals() override;
};

}  // namespace toolkit
