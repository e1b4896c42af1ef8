/*
 * Walks a window's visible child widgets and collects one line of text for each layout fault.
 * layoutFaults() makes a Checker, whose siblings() gathers the controls of one parent, checks each
 * one's caption and then compares them in pairs. Geometry is relative to the parent, so only
 * controls with the same parent are compared, and pages are entered by recursion. The marks set by
 * markControl() travel as dynamic properties on the widgets, so they must be set before the check
 * runs.
 */
#include "ui/toolkit/layoutcheck.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVariant>
#include <climits>

#include "ui/toolkit/groupframe.h"

namespace toolkit {

namespace {
constexpr const char* kIdProperty = "zynControlId";
constexpr const char* kOverlayProperty = "zynOverlays";

QString plain(QString text) {
    text.remove(QLatin1Char('&'));
    return text;
}

QString captionOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return plain(b->text());
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return plain(g->title());
    // A label's text is taken as it stands, ampersands included.
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    return {};
}

int idOf(const QWidget* w) {
    const QVariant id = w->property(kIdProperty);
    // 0 stands for a widget that was never marked with an id.
    return id.isValid() ? id.toInt() : 0;
}

QString nameOf(const QWidget* w) {
    const int id = idOf(w);
    // Long static texts are cut to 32 characters to keep the fault line readable. A marked button
    // reads like: QPushButton 12 "Close".
    const QString caption = captionOf(w).left(32);
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (id > 0) name += QStringLiteral(" %1").arg(id);
    if (!caption.isEmpty()) name += QStringLiteral(" \"%1\"").arg(caption);
    return name;
}

// Plain child windows (pages) and dialogs hold controls of their own; other widgets are controls.
bool holdsControls(const QWidget* w) {
    // The meta-object must be QWidget's own: a subclass with its own Q_OBJECT counts as a control,
    // unless it is a dialog.
    return w->metaObject() == &QWidget::staticMetaObject || qobject_cast<const QDialog*>(w) != nullptr;
}

// Controls placed over others on purpose are alternatives to those: only one of the two sets shows.
bool alternatives(const QWidget* a, const QWidget* b) {
    // Two overlay controls are not alternatives to each other, so an overlap within the same set
    // is still reported.
    return a->property(kOverlayProperty).toBool() != b->property(kOverlayProperty).toBool();
}

bool isFrame(const QWidget* w) {
    auto* l = qobject_cast<const QLabel*>(w);
    return l && l->text().isEmpty() && l->pixmap().isNull() && l->frameShape() != QFrame::NoFrame;
}

// The area inside a group box's frame that its controls keep to.
QRect groupInside(const QGroupBox* g) {
    const QFontMetrics metrics(g->font());
    const QRect r = g->geometry();
    // A captioned box keeps controls below the whole caption, an uncaptioned one only below the
    // frame line. With a font height of 16 the top inset is 17 with a caption and 8 + 1 + 2 = 11
    // without.
    const int top = g->title().isEmpty() ? groupCaptionLine(metrics) + 1 + kGroupMargin : metrics.height() + 1;
    return r.adjusted(1 + kGroupMargin, top, -1 - kGroupMargin, -1 - kGroupMargin);
}

class Checker {
  public:
    explicit Checker(const QString& window) : window_(window) {}

    void siblings(const QWidget* parent) {
        QList<const QWidget*> controls;
        for (const QObject* o : parent->children()) {
            auto* w = qobject_cast<const QWidget*>(o);
            // isHidden() looks at the widget's own state, not its ancestors', so the controls of a
            // window not yet on screen are still checked.
            if (!w || w->isWindow() || w->isHidden()) continue;
            if (holdsControls(w)) {
                // A page is not compared with its neighbours; only its contents are checked, under
                // the same window name.
                siblings(w);
                continue;
            }
            controls.push_back(w);
        }
        for (const QWidget* a : controls) {
            text(a);
            // Each pair comes up in both orders. The group test needs both, since either box may
            // be the outer one; the overlap test takes only the order where a < b, so a pair is
            // reported once.
            for (const QWidget* b : controls) {
                if (a == b) continue;
                if (auto* g = qobject_cast<const QGroupBox*>(b)) {
                    group(a, g);
                } else if (a < b && !qobject_cast<const QGroupBox*>(a)) {
                    overlap(a, b);
                }
            }
        }
    }

    std::vector<std::string> faults;

  private:
    // Passing both texts to one arg() call fills them in a single pass, so a "%1" inside a caption
    // is not replaced.
    void fault(const QString& what) { faults.push_back(QStringLiteral("%1: %2").arg(window_, what).toStdString()); }

    void group(const QWidget* w, const QGroupBox* g) {
        if (alternatives(w, g)) return;
        const QRect r = w->geometry();
        // A control wholly outside the box has nothing to do with its frame.
        if (!r.intersects(g->geometry())) return;
        // A group box that holds this one is checked the other way round.
        if (qobject_cast<const QGroupBox*>(w) && r.contains(g->geometry())) return;
        if (!groupInside(g).contains(r)) fault(QStringLiteral("%1 crosses the frame of %2").arg(nameOf(w), nameOf(g)));
    }

    void overlap(const QWidget* a, const QWidget* b) {
        if (!a->geometry().intersects(b->geometry()) || alternatives(a, b)) return;
        // An empty framed text is a frame: what lies wholly inside it is shown in it.
        if (isFrame(a) && a->geometry().contains(b->geometry())) return;
        if (isFrame(b) && b->geometry().contains(a->geometry())) return;
        fault(QStringLiteral("%1 overlaps %2").arg(nameOf(a), nameOf(b)));
    }

    void text(const QWidget* w) {
        const QFontMetrics metrics(w->font());
        const QString caption = captionOf(w);
        const QSize size = w->size();
        bool fits = true;
        if (qobject_cast<const QGroupBox*>(w)) {
            // With an average character width of 6 and a text 50 wide, the caption covers pixels 6
            // to 59, so the box must be at least 61 wide.
            fits = caption.isEmpty() || groupCaptionRect(metrics, caption).right() < size.width() - 1;
        } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
            // The size hint counts the indicator and its gap as well as the text.
            fits = caption.isEmpty() || (w->sizeHint().width() <= size.width() && metrics.height() <= size.height());
        } else if (auto* b = qobject_cast<const QPushButton*>(w)) {
            // The 6 pixels are the least room left beside the text: a caption 40 wide needs a
            // button of 46.
            fits = b->text().isEmpty() ||
                   (metrics.horizontalAdvance(caption) + 6 <= size.width() && metrics.height() <= size.height());
        } else if (auto* l = qobject_cast<const QLabel*>(w)) {
            // Plain font metrics can't measure rich text, so such labels are passed over.
            if (caption.isEmpty() || l->textFormat() == Qt::RichText) return;
            const QRect room = l->contentsRect();
            const int flags = (l->wordWrap() ? Qt::TextWordWrap : 0) | Qt::AlignLeft | Qt::AlignTop;
            // The height is practically unlimited, so wrapped text grows downwards and its real
            // height can be compared with the room. Half of INT_MAX leaves space for sums on the
            // rectangle.
            const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), INT_MAX / 2), flags, caption);
            fits = needed.width() <= room.width() && needed.height() <= room.height();
        } else if (auto* tree = qobject_cast<const QTreeWidget*>(w); tree && tree->isHeaderHidden()) {
            // Trees with a visible header are not checked. Here fits stays true, because
            // treeItems() reports its own faults.
            treeItems(tree);
        }
        if (!fits) fault(QStringLiteral("the caption of %1 does not fit").arg(nameOf(w)));
    }

    void treeItems(const QTreeWidget* tree) {
        const QFontMetrics metrics(tree->font());
        const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
        const QRect view = tree->viewport()->rect();
        // The iterator takes only a non-const tree; nothing is changed through it.
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
            const QTreeWidgetItem* item = *it;
            bool shown = true;
            // The iterator also visits items under collapsed parents, so every ancestor must be
            // expanded for the item to count.
            for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) shown = shown && p->isExpanded();
            if (!shown) continue;
            const QRect r = tree->visualItemRect(item);
            // The text has a margin on both sides: left 20, margin 3 and text 70 end at 96, which
            // fits a viewport 96 wide but not one of 95.
            const int right = r.left() + margin + metrics.horizontalAdvance(item->text(0)) + margin;
            if (right > view.right() + 1 || r.bottom() > view.bottom() || r.top() < 0) {
                fault(QStringLiteral("the tree item \"%1\" of %2 is not fully visible").arg(item->text(0), nameOf(tree)));
            }
        }
    }

    QString window_;
};
}  // namespace

void markControl(QWidget* widget, int id, bool overlay) {
    // An id of 0 or less leaves the widget unmarked, and passing overlay as false does not clear
    // an earlier mark.
    if (id > 0) widget->setProperty(kIdProperty, id);
    if (overlay) widget->setProperty(kOverlayProperty, true);
}

std::vector<std::string> layoutFaults(const QWidget* window) {
    // An untitled window goes by its class name in the fault lines.
    const QString title = window->windowTitle().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                          : window->windowTitle();
    Checker checker(title);
    checker.siblings(window);
    return checker.faults;
}

}  // namespace toolkit
