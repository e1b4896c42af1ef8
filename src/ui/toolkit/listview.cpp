/*
 * Runs a QTreeWidget as a flat table: each row is a top-level item, and a row number is that
 * item's present position, so it changes when rows are inserted, deleted or sorted. User actions
 * arrive through the Qt signals joined up in connectSignals and leave through notify. The methods
 * that add, remove, select or reorder rows block the widget's signals while they work, so their
 * changes don't come back as user actions. A row's number and colour are stored in its item and
 * therefore travel with it through sortRows.
 */
#include "ui/toolkit/listview.h"
#include "ui/toolkit/qtchild.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

namespace toolkit {

namespace {
// Both roles are kept on column 0 of the item. insertColumn moves only texts and alignments, so
// they stay there even when a new column is put in front.
constexpr int kDataRole = Qt::UserRole;
constexpr int kColourRole = Qt::UserRole + 1;

// Gives null when the widget is null or no QTreeWidget, which is why callers test the result
// before using it.
QTreeWidget* q(QWidget* w) {
    return qobject_cast<QTreeWidget*>(w);
}

Qt::Alignment toQt(ListView::Align a) {
    switch (a) {
        case ListView::Align::Left:
            return Qt::AlignLeft | Qt::AlignVCenter;
        case ListView::Align::Centre:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case ListView::Align::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
    }
    return Qt::AlignLeft;
}

// QRect::right() is the last pixel inside, while Rect's right is exclusive, so the edges come from
// position plus size: left 10 and width 5 give right 15, where QRect::right() says 14.
Rect fromQRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
}  // namespace

ListView::ListView(Window& owner, const ControlTemplate& t, QWidget* widget) : Control(owner, t, widget) {}

// The lambdas capture this, and receiver() is their context object: Qt drops the connections when
// that object is destroyed.
void ListView::connectSignals() {
    Control::connectSignals();
    QTreeWidget* l = q(widget());
    if (!l) return;
    QObject::connect(l, &QTreeWidget::itemClicked, receiver(), [this, l](QTreeWidgetItem* item, int column) {
        notify(Notify::ItemClicked, l->indexOfTopLevelItem(item), column);
    });
    QObject::connect(l, &QTreeWidget::itemDoubleClicked, receiver(),
                     [this, l](QTreeWidgetItem* item, int column) {
                         notify(Notify::DoubleClicked, l->indexOfTopLevelItem(item), column);
                     });
    // The signal names no row, so the first selected one is looked up; the handler gets -1 when
    // the selection has become empty.
    QObject::connect(l, &QTreeWidget::itemSelectionChanged, receiver(),
                     [this] { notify(Notify::SelectionChanged, selectedRow()); });
    for (QScrollBar* bar : {l->verticalScrollBar(), l->horizontalScrollBar()}) {
        // Actions come from the user only (wheel, arrows, drags); layout changes move the value silently.
        QObject::connect(bar, &QScrollBar::actionTriggered, receiver(), [this] { notify(Notify::Scrolled); });
    }
    if (!(template_.styles & style::NoSortHeader)) {
        QObject::connect(l->header(), &QHeaderView::sectionClicked, receiver(),
                         [this](int column) { notify(Notify::HeaderClicked, -1, column); });
    }
}

int ListView::insertColumn(int index, const std::string& title, int width, Align align) {
    QTreeWidget* l = q(widget());
    if (!l) return -1;
    QTreeWidgetItem* header = l->headerItem();
    const int count = l->columnCount();
    index = std::clamp(index, 0, count);
    // Columns shift right: move header texts and every row's cells.
    l->setColumnCount(count + 1);
    // Runs from the right so that each column is read before it is overwritten. With 3 columns and
    // index 1, column 2 is copied to 3, then 1 to 2, and column 1 is free for the new title.
    for (int c = count; c > index; --c) {
        header->setText(c, header->text(c - 1));
        header->setTextAlignment(c, Qt::Alignment::fromInt(header->textAlignment(c - 1)));
        l->setColumnWidth(c, l->columnWidth(c - 1));
        for (int r = 0; r < l->topLevelItemCount(); ++r) {
            QTreeWidgetItem* item = l->topLevelItem(r);
            item->setText(c, item->text(c - 1));
            item->setTextAlignment(c, Qt::Alignment::fromInt(item->textAlignment(c - 1)));
        }
    }
    header->setText(index, QString::fromStdString(title));
    header->setTextAlignment(index, toQt(align));
    l->setColumnWidth(index, width);
    // The shift leaves the old cells of this column behind in existing rows, so they are emptied
    // and take the new column's alignment.
    for (int r = 0; r < l->topLevelItemCount(); ++r) {
        l->topLevelItem(r)->setText(index, QString());
        l->topLevelItem(r)->setTextAlignment(index, toQt(align));
    }
    return index;
}

int ListView::columnCount() const {
    return q(widget()) ? q(widget())->columnCount() : 0;
}

int ListView::clientWidth() const {
    QTreeWidget* l = q(widget());
    // The viewport's own size is known only once the list has been laid out; the frame is known now.
    return l ? std::max(0, rect().width() - 2 * l->frameWidth()) : rect().width();
}

void ListView::setColumnWidth(int column, int width) {
    if (QTreeWidget* l = q(widget())) l->setColumnWidth(column, width);
}

void ListView::showHorizontalScrollBar(bool shown) {
    if (QTreeWidget* l = q(widget())) l->setHorizontalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

int ListView::columnWidth(int column) const {
    return q(widget()) ? q(widget())->columnWidth(column) : 0;
}

void ListView::autoSizeColumn(int column) {
    QTreeWidget* l = q(widget());
    if (!l || column < 0 || column >= l->columnCount()) return;
    // Qt's own rule is the wider of the header and the contents.
    l->resizeColumnToContents(column);
}

void ListView::clear() {
    if (QTreeWidget* l = q(widget())) {
        // Clearing also drops the selection, which would otherwise reach the window as
        // SelectionChanged.
        const QSignalBlocker block(l);
        l->clear();
    }
}

int ListView::insertRow(int index, const std::string& text) {
    QTreeWidget* l = q(widget());
    if (!l) return -1;
    const QSignalBlocker block(l);
    // A negative index inserts at the top; with 3 rows, index 10 becomes 3, and that is the value
    // returned.
    index = std::clamp(index, 0, l->topLevelItemCount());
    auto* item = qtChild<QTreeWidgetItem>();  // the list takes it
    item->setText(0, QString::fromStdString(text));
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(0));
    QTreeWidgetItem* header = l->headerItem();
    // Alignment belongs to each item's cells, not to the column, so a new row copies it from the
    // header, where insertColumn put it.
    for (int c = 0; c < l->columnCount(); ++c)
        item->setTextAlignment(c, Qt::Alignment::fromInt(header->textAlignment(c)));
    l->insertTopLevelItem(index, item);
    return index;
}

void ListView::deleteRow(int row) {
    QTreeWidget* l = q(widget());
    if (!l || row < 0 || row >= l->topLevelItemCount()) return;
    const QSignalBlocker block(l);
    // The item is deleted at the end of this scope, before the blocker declared above it lets
    // signals through again.
    std::unique_ptr<QTreeWidgetItem> gone(l->takeTopLevelItem(row));  // taken back from the list
}

int ListView::rowCount() const {
    return q(widget()) ? q(widget())->topLevelItemCount() : 0;
}

void ListView::setCell(int row, int column, const std::string& text) {
    QTreeWidget* l = q(widget());
    if (!l || column < 0 || column >= l->columnCount()) return;
    // topLevelItem gives null for a row out of range, so only the column needs a check of its own.
    if (QTreeWidgetItem* item = l->topLevelItem(row)) item->setText(column, QString::fromStdString(text));
}

std::string ListView::cell(int row, int column) const {
    QTreeWidget* l = q(widget());
    QTreeWidgetItem* item = l ? l->topLevelItem(row) : nullptr;
    return item ? item->text(column).toStdString() : std::string();
}

void ListView::setRowData(int row, std::uintptr_t data) {
    QTreeWidget* l = q(widget());
    if (QTreeWidgetItem* item = l ? l->topLevelItem(row) : nullptr) {
        item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    }
}

std::uintptr_t ListView::rowData(int row) const {
    QTreeWidget* l = q(widget());
    QTreeWidgetItem* item = l ? l->topLevelItem(row) : nullptr;
    // A missing row gives 0, the same as a row whose data was never set.
    return item ? item->data(0, kDataRole).value<qulonglong>() : 0;
}

void ListView::setRowTextColour(int row, ColourRef colour) {
    QTreeWidget* l = q(widget());
    QTreeWidgetItem* item = l ? l->topLevelItem(row) : nullptr;
    if (!item) return;
    // The number is kept beside the brushes so that rowTextColour returns exactly what was set; a
    // row never coloured reads as 0.
    item->setData(0, kColourRole, QVariant::fromValue<uint>(colour));
    const QBrush brush(Colour::toQt(colour));
    for (int c = 0; c < l->columnCount(); ++c) item->setForeground(c, brush);
}

ColourRef ListView::rowTextColour(int row) const {
    QTreeWidget* l = q(widget());
    QTreeWidgetItem* item = l ? l->topLevelItem(row) : nullptr;
    return item ? item->data(0, kColourRole).value<uint>() : 0;
}

void ListView::setSelected(int row, bool selected) {
    QTreeWidget* l = q(widget());
    QTreeWidgetItem* item = l ? l->topLevelItem(row) : nullptr;
    if (!item) return;
    const QSignalBlocker block(l);
    // Selecting through an item does not enforce the widget's selection mode, so the old row is
    // cleared first. In other modes the row is added to the selection.
    if (selected && l->selectionMode() == QAbstractItemView::SingleSelection) l->clearSelection();
    item->setSelected(selected);
    if (selected) {
        // Only the move of the current item is hidden from the view. The selection model must
        // still be heard during setSelected above, since the view repaints on its signal. NoUpdate
        // keeps this move from altering the selection.
        const QSignalBlocker blockModel(l->selectionModel());
        l->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
}

bool ListView::isSelected(int row) const {
    QTreeWidget* l = q(widget());
    QTreeWidgetItem* item = l ? l->topLevelItem(row) : nullptr;
    return item && item->isSelected();
}

int ListView::selectedRow() const {
    const std::vector<int> rows = selectedRows();
    // Rows are gathered from the top down, so with rows 4 and 2 selected this is 2, whichever was
    // clicked first.
    return rows.empty() ? -1 : rows.front();
}

std::vector<int> ListView::selectedRows() const {
    std::vector<int> rows;
    QTreeWidget* l = q(widget());
    if (!l) return rows;
    for (int r = 0; r < l->topLevelItemCount(); ++r) {
        if (l->topLevelItem(r)->isSelected()) rows.push_back(r);
    }
    return rows;
}

void ListView::ensureVisible(int row) {
    QTreeWidget* l = q(widget());
    QTreeWidgetItem* item = l ? l->topLevelItem(row) : nullptr;
    if (!item) return;
    const QSignalBlocker blockV(l->verticalScrollBar());
    const QSignalBlocker blockH(l->horizontalScrollBar());
    l->scrollToItem(item);
}

Rect ListView::cellRect(int row, int column) const {
    QTreeWidget* l = q(widget());
    QTreeWidgetItem* item = l ? l->topLevelItem(row) : nullptr;
    if (!item || column < 0 || column >= l->columnCount()) return {};
    const QRect r = l->visualRect(l->model()->index(row, column));
    if (r.isEmpty()) return {};
    // visualRect counts from the viewport, which starts below the header and inside the frame.
    // With a frame of 1 and a header 20 high, a cell at viewport y 0 has its top at 21.
    const QPoint origin = l->viewport()->mapTo(l, r.topLeft());
    return fromQRect(QRect(origin, r.size()));
}

Rect ListView::headerRect(int column) const {
    QTreeWidget* l = q(widget());
    if (!l || column < 0 || column >= l->columnCount() || l->header()->isHidden()) return {};
    QHeaderView* h = l->header();
    // The section position allows for horizontal scrolling, so the left edge is negative for a
    // column scrolled partly out at the left.
    const QPoint origin = h->mapTo(l, QPoint(h->sectionViewportPosition(column), 0));
    return fromQRect(QRect(origin, QSize(h->sectionSize(column), h->height())));
}

// Takes all items out, sorts them and puts the same items back, so pointers to them stay valid
// throughout. The list is empty while less runs, so less must work from the two row data alone and
// not ask the list about rows. It must be a strict ordering, false for equal values, as
// std::stable_sort requires.
void ListView::sortRows(const std::function<bool(std::uintptr_t, std::uintptr_t)>& less) {
    QTreeWidget* l = q(widget());
    if (!l) return;
    const QSignalBlocker block(l);
    struct Row {
        QTreeWidgetItem* item;
        bool selected;
    };
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(l->topLevelItemCount()));
    QTreeWidgetItem* current = l->currentItem();
    // States first: taking a selected row out moves a single selection on to its neighbour.
    for (int r = 0; r < l->topLevelItemCount(); ++r)
        rows.push_back({l->topLevelItem(r), l->topLevelItem(r)->isSelected()});
    while (l->topLevelItemCount() > 0) l->takeTopLevelItem(0);
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return less(a.item->data(0, kDataRole).value<qulonglong>(),
                    b.item->data(0, kDataRole).value<qulonglong>());
    });
    for (const Row& r : rows) l->addTopLevelItem(r.item);
    // Reinserted rows may have been made current and selected by the view; the old selection holds.
    {
        const QSignalBlocker blockModel(l->selectionModel());
        l->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    }
    l->clearSelection();
    // Selection is held by the view's selection model, not by the item, so it can be restored only
    // once the rows are back in the list.
    for (const Row& r : rows) r.item->setSelected(r.selected);
}

}  // namespace toolkit
