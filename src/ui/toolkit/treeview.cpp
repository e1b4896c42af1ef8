/*
 * Keeps a QTreeWidget behind integer handles: each inserted item carries its handle and the
 * caller's number in its own data roles, and later calls search the tree for the handle again. No
 * item pointer is stored between calls, so a handle whose item is gone simply fails the lookup.
 * User actions reach the window through notify, while the methods that insert, delete, select or
 * expand block the widget's signals so that code does not trigger the handlers. The number 0
 * serves as both root and none, which callers must tell apart by context.
 */
#include "ui/toolkit/treeview.h"
#include "ui/toolkit/qtchild.h"

#include <QPalette>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <QVariant>
#include <memory>

namespace toolkit {

namespace {
constexpr int kDataRole = Qt::UserRole;
// Both roles sit on column 0 beside the text, so handle and data are destroyed together with the
// item.
constexpr int kHandleRole = Qt::UserRole + 1;
// Handles count up and are never reused, so a stale one finds nothing instead of another item.
TreeView::Item gNextHandle = 1;

// Gives null for a null widget as well as for one of another class; the methods rely on this to
// turn into no-ops.
QTreeWidget* q(QWidget* w) {
    return qobject_cast<QTreeWidget*>(w);
}

TreeView::Item handleOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kHandleRole).value<qulonglong>() : TreeView::kNone;
}

// Depth-first walk over the whole subtree, so a lookup costs time in proportion to the number of
// items.
QTreeWidgetItem* findIn(QTreeWidgetItem* parent, TreeView::Item handle) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        if (handleOf(child) == handle) return child;
        if (QTreeWidgetItem* found = findIn(child, handle)) return found;
    }
    return nullptr;
}

QTreeWidgetItem* find(QTreeWidget* tree, TreeView::Item handle) {
    // Handle 0 is refused here, so callers that accept kRoot must test for it before calling.
    if (!tree || handle == TreeView::kNone) return nullptr;
    return findIn(tree->invisibleRootItem(), handle);
}
}  // namespace

TreeView::TreeView(Window& owner, const ControlTemplate& t, QWidget* widget) : Control(owner, t, widget) {}

void TreeView::connectSignals() {
    Control::connectSignals();
    QTreeWidget* tree = q(widget());
    if (!tree) return;
    QObject::connect(tree, &QTreeWidget::currentItemChanged, receiver(),
                     [this, tree](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                         // Set only around the notification; outside it previousSelection() gives
                         // kNone.
                         previous_ = handleOf(before);
                         notify(Notify::SelectionChanged);
                         previous_ = kNone;
                         // A handler that moved the current item elsewhere (a heading is not to be
                         // chosen) did so inside the change, and a mouse press selects the pressed
                         // item only after it: once the press is done, the selection follows the
                         // current item again.
                         if (tree->currentItem() != now) {
                             // Queued with the tree as context, so Qt drops the call if the tree
                             // is destroyed first.
                             QMetaObject::invokeMethod(
                                 tree,
                                 [tree] {
                                     const QSignalBlocker block(tree);
                                     tree->clearSelection();
                                     if (QTreeWidgetItem* current = tree->currentItem()) current->setSelected(true);
                                 },
                                 Qt::QueuedConnection);
                         }
                     });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, receiver(),
                     [this] { notify(Notify::DoubleClicked); });
    QObject::connect(tree, &QTreeWidget::itemExpanded, receiver(), [this] { notify(Notify::ItemExpanded); });
    // Collapsing sends the same code as expanding; isExpanded() tells the handler which one
    // happened.
    QObject::connect(tree, &QTreeWidget::itemCollapsed, receiver(), [this] { notify(Notify::ItemExpanded); });
}

TreeView::Item TreeView::insertItem(const std::string& text, Item parent, Insert where, std::uintptr_t data) {
    QTreeWidget* tree = q(widget());
    if (!tree) return kNone;
    QTreeWidgetItem* p = parent == kRoot ? tree->invisibleRootItem() : find(tree, parent);
    if (!p) return kNone;
    const QSignalBlocker block(tree);
    const QString s = QString::fromStdString(text);
    int index = p->childCount();
    if (where == Insert::First) {
        index = 0;
    } else if (where == Insert::Sorted) {
        index = 0;
        // Relies on the siblings already being in order, as the scan stops at the first larger
        // text. Equal texts are passed over: "Beta" inserted among "Alpha", "beta", "Gamma" gets
        // index 2, after "beta".
        while (index < p->childCount() &&
               QString::compare(p->child(index)->text(0), s, Qt::CaseInsensitive) <= 0) {
            ++index;
        }
    }
    auto* item = qtChild<QTreeWidgetItem>(QStringList{s});  // the tree takes it
    const Item handle = gNextHandle++;
    item->setData(0, kHandleRole, QVariant::fromValue<qulonglong>(handle));
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    p->insertChild(index, item);
    return handle;
}

void TreeView::deleteItem(Item item) {
    QTreeWidget* tree = q(widget());
    QTreeWidgetItem* it = find(tree, item);
    if (!it) return;
    // Removing the current item makes the tree pick another one, which would otherwise be reported
    // like a user's choice. The item's descendants are deleted with it, so their handles stop
    // resolving too.
    const QSignalBlocker block(tree);
    std::unique_ptr<QTreeWidgetItem> gone(it);  // deleting an item takes it out of its tree
}

void TreeView::clear() {
    if (QTreeWidget* tree = q(widget())) {
        const QSignalBlocker block(tree);
        tree->clear();
    }
}

bool TreeView::contains(Item item) const {
    return find(q(widget()), item) != nullptr;
}

std::string TreeView::itemText(Item item) const {
    QTreeWidgetItem* it = find(q(widget()), item);
    return it ? it->text(0).toStdString() : std::string();
}

std::uintptr_t TreeView::itemData(Item item) const {
    QTreeWidgetItem* it = find(q(widget()), item);
    // 0 can also be the stored value; contains() tells the two cases apart.
    return it ? it->data(0, kDataRole).value<qulonglong>() : 0;
}

void TreeView::setItemData(Item item, std::uintptr_t data) {
    if (QTreeWidgetItem* it = find(q(widget()), item))
        it->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
}

TreeView::Item TreeView::parent(Item item) const {
    QTreeWidgetItem* it = find(q(widget()), item);
    // A top-level item has no parent item in Qt, so the result is 0, which equals kRoot.
    return it ? handleOf(it->parent()) : kNone;
}

std::vector<TreeView::Item> TreeView::children(Item item) const {
    std::vector<Item> result;
    QTreeWidget* tree = q(widget());
    if (!tree) return result;
    QTreeWidgetItem* it = item == kRoot ? tree->invisibleRootItem() : find(tree, item);
    if (!it) return result;
    // Direct children only, in display order.
    for (int i = 0; i < it->childCount(); ++i) result.push_back(handleOf(it->child(i)));
    return result;
}

void TreeView::select(Item item) {
    QTreeWidget* tree = q(widget());
    if (!tree) return;
    const QSignalBlocker block(tree);
    QTreeWidgetItem* it = find(tree, item);
    tree->setCurrentItem(it);
    // Reached for kNone and for a stale handle alike: neither keeps the old selection.
    if (!it) tree->clearSelection();
}

TreeView::Item TreeView::selected() const {
    QTreeWidget* tree = q(widget());
    return tree ? handleOf(tree->currentItem()) : kNone;
}

TreeView::Item TreeView::previousSelection() const {
    return previous_;
}

void TreeView::expand(Item item, bool expanded) {
    QTreeWidget* tree = q(widget());
    if (QTreeWidgetItem* it = find(tree, item)) {
        const QSignalBlocker block(tree);
        it->setExpanded(expanded);
    }
}

bool TreeView::isExpanded(Item item) const {
    QTreeWidgetItem* it = find(q(widget()), item);
    return it && it->isExpanded();
}

void TreeView::setBackground(const Image& image) {
    QTreeWidget* tree = q(widget());
    if (!tree) return;
    QPalette palette = tree->style()->standardPalette();
    // Starting again from the parent's palette discards any earlier picture, so a null image needs
    // no further step.
    palette = tree->parentWidget() ? tree->parentWidget()->palette() : palette;
    if (!image.isNull()) palette.setBrush(QPalette::Base, QBrush(QPixmap::fromImage(image.qimage())));
    tree->setPalette(palette);
}

Rect TreeView::itemRect(Item item) const {
    QTreeWidget* tree = q(widget());
    QTreeWidgetItem* it = find(tree, item);
    if (!it) return {};
    const QRect r = tree->visualItemRect(it);
    if (r.isEmpty()) return {};
    // visualItemRect answers in viewport coordinates, and the viewport lies inside the tree's
    // frame. With the viewport at (1, 1), an item at (0, 20) sized 100 by 18 gives {1, 21, 101,
    // 39}, right and bottom being one past the last pixel.
    const QPoint origin = tree->viewport()->mapTo(tree, r.topLeft());
    return {origin.x(), origin.y(), origin.x() + r.width(), origin.y() + r.height()};
}

}  // namespace toolkit
