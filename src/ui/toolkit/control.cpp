/*
 * Builds the Qt widget a control template asks for, wraps it in a Control or one of its
 * subclasses, and turns the widget's signals, focus changes and Return keys into commands for the
 * owner window. create() runs the steps in order: make the widget, place it, construct the
 * wrapper, connect the signals. The text and state methods find out the widget's type at each call
 * and do nothing, or return an empty value, when it has no such property or is gone.
 * setButtonKind() repeats the building steps to swap one button for another.
 */
#include "ui/toolkit/control.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPainter>
#include <QPen>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>

#include "ui/toolkit/combobox.h"
#include "ui/toolkit/groupframe.h"
#include "ui/toolkit/layoutcheck.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/ownerdrawarea.h"
#include "ui/toolkit/progressbar.h"
#include "ui/toolkit/qtchild.h"
#include "ui/toolkit/slider.h"
#include "ui/toolkit/tabcontrol.h"
#include "ui/toolkit/treeview.h"
#include "ui/toolkit/window.h"

namespace toolkit {

// The control does not delete its widget. QPointer turns null when Qt destroys the widget, for
// instance along with its parent, which is why the methods test widget() before using it.
struct Control::Handle {
    QPointer<QWidget> widget;
};

namespace {
// Context of a control's connections and the watcher of its focus events.
class ControlReceiver : public QObject {
  public:
    explicit ControlReceiver(std::function<void(Notify)> notify) : notify_(std::move(notify)) {}

  protected:
    // Returning false lets the widget handle the event as usual after the notification. Only
    // Return in a multi-line edit is swallowed, so it never reaches the text as a new line.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            notify_(Notify::SetFocus);
        } else if (event->type() == QEvent::FocusOut) {
            // Qt also sends FocusOut when the whole window loses activation or a popup opens, so
            // KillFocus can arrive although the user has not moved to another control.
            notify_(Notify::KillFocus);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
            if (isReturn && qobject_cast<QLineEdit*>(watched)) {
                notify_(Notify::ReturnPressed);
            } else if (isReturn && qobject_cast<QPlainTextEdit*>(watched)) {
                // The pages' multi-line edits are in-place editors: Return ends the entry.
                notify_(Notify::ReturnPressed);
                return true;
            }
        }
        return false;
    }

  private:
    std::function<void(Notify)> notify_;
};

// A group box as templates are drawn for: the frame's top line runs through the middle of the caption,
// which sits on it a character in from the left. (Qt's own group box puts the frame under the caption, a
// line lower, so controls a template places just under the caption would cross the frame.)
class GroupFrame : public QGroupBox {
  public:
    using QGroupBox::QGroupBox;

  protected:
    // The frame is drawn first and the caption over it, on a filled rectangle that interrupts the
    // top line behind the text. Insetting the frame by half a pixel puts the one-pixel pen on
    // pixel centres, which keeps the antialiased straight lines sharp.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        // Drawn here rather than by the style, which would move the frame under the caption again.
        const QRectF frame = QRectF(rect().adjusted(0, groupCaptionLine(metrics), 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().window().color().darker(140), 1));
        painter.drawRoundedRect(frame, 2, 2);
        painter.setPen(QPen(palette().base().color(), 1));
        painter.drawLine(frame.topLeft() + QPointF(1, 1), frame.topRight() + QPointF(-1, 1));
        painter.setRenderHint(QPainter::Antialiasing, false);
        if (title().isEmpty()) return;
        // Clipped to one pixel inside the box, so the fill behind a long title cannot wipe out the
        // side lines.
        const QRect caption = groupCaptionRect(metrics, title()).intersected(rect().adjusted(1, 0, -1, 0));
        painter.fillRect(caption, palette().window());
        style()->drawItemText(&painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                              title(), QPalette::WindowText);
    }
};

// The kinds setButtonKind() can exchange. BitmapButton is not among them: its caption is a pixmap
// path that is not shown as text, so text() could not carry it over to the new button.
bool isButtonKind(ControlKind k) {
    return k == ControlKind::PushButton || k == ControlKind::DefaultPushButton ||
           k == ControlKind::CheckBox || k == ControlKind::PushLikeCheckBox || k == ControlKind::RadioButton;
}

// Gives the horizontal part only; callers add the vertical one. Centred wins when both styles are
// set.
Qt::Alignment textAlignment(std::uint32_t styles) {
    if (styles & style::Centred) return Qt::AlignHCenter;
    if (styles & style::RightAligned) return Qt::AlignRight;
    return Qt::AlignLeft;
}

// Creates the bare widget with the look and behaviour its kind and styles ask for. Position,
// tooltip, enabled state and hiding are left to placeWidget(), or to setButtonKind(), which copies
// them from the old button.
QWidget* makeWidget(const ControlTemplate& t, QWidget* parent, Window& owner) {
    const QString caption = QString::fromStdString(t.caption);
    switch (t.kind) {
        case ControlKind::PushButton:
            return qtChild<QPushButton>(caption, parent);
        case ControlKind::DefaultPushButton: {
            auto* b = qtChild<QPushButton>(caption, parent);
            b->setDefault(true);
            return b;
        }
        case ControlKind::BitmapButton: {
            auto* b = qtChild<QPushButton>(parent);
            // The caption serves as the pixmap's path here, and as the accessible name since the
            // button shows no text.
            const QPixmap pixmap(caption);
            b->setIcon(QIcon(pixmap));
            b->setIconSize(pixmap.size());
            b->setFlat(true);
            b->setAccessibleName(caption);
            return b;
        }
        case ControlKind::CheckBox:
            return qtChild<QCheckBox>(caption, parent);
        case ControlKind::PushLikeCheckBox: {
            auto* b = qtChild<QPushButton>(caption, parent);
            // A checkable push button, so setChecked() and isChecked() treat it like a real check
            // box.
            b->setCheckable(true);
            return b;
        }
        case ControlKind::RadioButton: {
            auto* b = qtChild<QRadioButton>(caption, parent);
            // Siblings are otherwise all exclusive with each other; groups come from the template.
            b->setAutoExclusive(false);
            return b;
        }
        case ControlKind::GroupBox: {
            auto* g = qtChild<GroupFrame>(caption, parent);
            // Mouse events pass through to whatever lies beneath, so a frame stacked above other
            // controls does not block their clicks.
            g->setAttribute(Qt::WA_TransparentForMouseEvents);
            return g;
        }
        case ControlKind::StaticText: {
            auto* l = qtChild<QLabel>(caption, parent);
            l->setAlignment(textAlignment(t.styles) | Qt::AlignTop);
            // Only left-aligned text wraps; centred and right-aligned text is not broken to fit
            // the width.
            l->setWordWrap(!(t.styles & (style::Centred | style::RightAligned)));
            if (t.styles & style::Border) l->setFrameStyle(QFrame::Box | QFrame::Plain);
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            return l;
        }
        case ControlKind::Edit: {
            if (t.styles & style::MultiLine) {
                auto* e = qtChild<QPlainTextEdit>(caption, parent);
                e->setReadOnly(t.styles & style::ReadOnly);
                if (t.styles & style::NoWrap) e->setLineWrapMode(QPlainTextEdit::NoWrap);
                return e;
            }
            auto* e = qtChild<QLineEdit>(caption, parent);
            e->setReadOnly(t.styles & style::ReadOnly);
            e->setAlignment(textAlignment(t.styles) | Qt::AlignVCenter);
            if (t.styles & style::Number) {
                // The pattern also matches no digits at all, so the field can be emptied; a sign
                // or a decimal point cannot be typed.
                e->setValidator(
                    qtChild<QRegularExpressionValidator>(QRegularExpression(QStringLiteral("[0-9]*")), e));
            }
            return e;
        }
        case ControlKind::Slider: {
            auto* s = qtChild<QSlider>((t.styles & style::Vertical) ? Qt::Vertical : Qt::Horizontal, parent);
            // With tracking on, the slider reports values during a drag and not just when it is
            // released.
            s->setTracking(true);
            return s;
        }
        case ControlKind::DropList:
        case ControlKind::DropDownCombo: {
            auto* c = qtChild<QComboBox>(parent);
            c->setEditable(t.kind == ControlKind::DropDownCombo);
            // Without this, pressing Return in an editable combo would add the typed text to its
            // list.
            c->setInsertPolicy(QComboBox::NoInsert);
            return c;
        }
        case ControlKind::ListView: {
            auto* l = qtChild<QTreeWidget>(parent);
            // A list view is a tree widget kept flat: no expand buttons and no opening of items.
            l->setRootIsDecorated(false);
            l->setItemsExpandable(false);
            l->setUniformRowHeights(true);
            l->setAllColumnsShowFocus(true);
            l->setSelectionBehavior(QAbstractItemView::SelectRows);
            l->setSelectionMode((t.styles & style::SingleSelection) ? QAbstractItemView::SingleSelection
                                                                    : QAbstractItemView::ExtendedSelection);
            // A new QTreeWidget has one column already; the list starts with none, so every column
            // is one added later.
            l->setColumnCount(0);
            l->header()->setStretchLastSection(false);
            l->header()->setSectionsClickable(!(t.styles & style::NoSortHeader));
            l->header()->setSectionsMovable(false);
            return l;
        }
        case ControlKind::Tree: {
            auto* tree = qtChild<QTreeWidget>(parent);
            tree->setHeaderHidden(true);
            tree->setColumnCount(1);
            tree->setRootIsDecorated(t.styles & style::TreeLines);
            // A level's indent follows the font, as the expand button does, rather than a fixed 20 pixels
            // that leaves narrow trees too little room for their items' text.
            tree->setIndentation(tree->fontMetrics().height());
            tree->setSelectionMode(QAbstractItemView::SingleSelection);
            return tree;
        }
        case ControlKind::ProgressBar: {
            auto* p = qtChild<QProgressBar>(parent);
            p->setTextVisible(false);
            p->setRange(0, 100);
            p->setValue(0);
            return p;
        }
        case ControlKind::TabControl: {
            auto* tabs = qtChild<QTabBar>(parent);
            // Tabs keep the width their text needs instead of stretching to fill the bar.
            tabs->setExpanding(false);
            tabs->setDrawBase(true);
            return tabs;
        }
        case ControlKind::OwnerDraw: {
            auto* area = qtChild<OwnerDrawArea>(owner, t.id, parent);
            if (t.styles & style::Border) area->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            return area;
        }
    }
    // Reached only for a kind value outside the cases above; the caller still gets a widget to
    // place.
    return qtChild<QWidget>(parent);
}

void placeWidget(QWidget* w, const ControlTemplate& t, const Rect& pixels) {
    w->setGeometry(pixels.left, pixels.top, pixels.width(), pixels.height());
    markControl(w, t.id, t.styles & style::Overlay);
    if (!t.tooltip.empty()) w->setToolTip(QString::fromStdString(t.tooltip));
    w->setEnabled(!(t.styles & style::Disabled));
    // Children of a widget that is not yet shown follow it; only explicit hiding sticks.
    if (t.styles & style::Hidden) w->setVisible(false);
}
}  // namespace

// Signals are connected after construction because connectSignals() is virtual: called from the
// Control constructor, it would miss overrides such as ComboBox's.
std::unique_ptr<Control> Control::create(Window& owner, const ControlTemplate& t, QWidget* parent,
                                         const Rect& pixels) {
    QWidget* w = makeWidget(t, parent, owner);
    placeWidget(w, t, pixels);
    std::unique_ptr<Control> c;
    switch (t.kind) {
        case ControlKind::Slider:
            c = std::make_unique<Slider>(owner, t, w);
            break;
        case ControlKind::DropList:
        case ControlKind::DropDownCombo:
            c = std::make_unique<ComboBox>(owner, t, w);
            break;
        case ControlKind::ListView:
            c = std::make_unique<ListView>(owner, t, w);
            break;
        case ControlKind::Tree:
            c = std::make_unique<TreeView>(owner, t, w);
            break;
        case ControlKind::ProgressBar:
            c = std::make_unique<ProgressBar>(owner, t, w);
            break;
        case ControlKind::TabControl:
            c = std::make_unique<TabControl>(owner, t, w);
            break;
        // Buttons, texts, edits, group boxes and owner-drawn areas need no class of their own.
        default:
            c = std::make_unique<Control>(owner, t, w);
            break;
    }
    c->connectSignals();
    return c;
}

Control::Control(Window& owner, const ControlTemplate& t, QWidget* widget)
    : template_(t), owner_(owner), handle_(std::make_unique<Handle>()) {
    handle_->widget = widget;
    // Radio buttons are made with Qt's automatic exclusivity off, so they exclude each other only
    // through the owner's group of this number. With a radioGroup of 0 the button stays
    // independent.
    if (t.kind == ControlKind::RadioButton && t.radioGroup > 0) {
        owner_.radioGroup(t.radioGroup)->addButton(static_cast<QAbstractButton*>(widget));
    }
}

Control::~Control() = default;

QWidget* Control::widget() const {
    return handle_->widget.data();
}

void Control::notify(Notify code, int row, int column) {
    owner_.dispatchCommand(Command{id(), code, row, column});
}

void Control::notifyScroll(int position) {
    owner_.dispatchScroll(id(), position);
}

// The receiver is the context object of the connections: destroying it disconnects them, so no
// lambda runs with a dead control. Overrides call this first, since receiver() is what they
// connect to. setButtonKind() calls it again for the new widget.
void Control::connectSignals() {
    receiver_ = std::make_unique<ControlReceiver>([this](Notify code) { notify(code); });
    QWidget* w = widget();
    if (!w) return;
    w->installEventFilter(receiver_.get());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // clicked, unlike toggled, is not emitted when code calls setChecked().
        QObject::connect(b, &QAbstractButton::clicked, receiver_.get(), [this] { notify(Notify::Clicked); });
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // textChanged, unlike textEdited, also fires when code sets the text, so setText() on an
        // edit reaches the owner as Changed.
        QObject::connect(e, &QLineEdit::textChanged, receiver_.get(), [this] { notify(Notify::Changed); });
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        QObject::connect(m, &QPlainTextEdit::textChanged, receiver_.get(),
                         [this] { notify(Notify::Changed); });
    }
}

// Sets whatever the widget shows as its text: edit content, button or label caption, group title.
// A drop list, slider, tree or progress bar ignores the call.
void Control::setText(const std::string& text) {
    QWidget* w = widget();
    if (!w) return;
    const QString s = QString::fromStdString(text);
    // Identical text is no change: no notification, no repaint.
    if (QString::fromStdString(this->text()) == s) return;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(s);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->setPlainText(s);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(s);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(s);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(s);
    else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) {
        // A combo's edit text set by code stays silent, unlike that of the edits above.
        const QSignalBlocker block(c);
        c->setEditText(s);
    }
}

// Captions come back with their mnemonic marks, "&Apply" and not "Apply", so the comparison in
// setText() and the copy in setButtonKind() keep them.
std::string Control::text() const {
    QWidget* w = widget();
    if (!w) return {};
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText().toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
    return {};
}

// Changes the state without a signal. If the second of three grouped radio buttons is checked,
// setChecked(false) on it leaves none checked; setChecked(true) on another still unchecks it
// through the group.
void Control::setChecked(bool checked) {
    auto* b = qobject_cast<QAbstractButton*>(widget());
    if (!b || !b->isCheckable()) return;
    const QSignalBlocker block(b);
    QButtonGroup* group = b->group();
    // An exclusive group never lets code uncheck its checked button; the pages do.
    const bool exclusive = group && group->exclusive() && !checked;
    if (exclusive) group->setExclusive(false);
    b->setChecked(checked);
    // Exclusivity must come back, or the user could check several buttons of the group at once.
    if (exclusive) group->setExclusive(true);
}

bool Control::isChecked() const {
    auto* b = qobject_cast<QAbstractButton*>(widget());
    return b && b->isChecked();
}

void Control::setEnabled(bool enabled) {
    if (QWidget* w = widget()) w->setEnabled(enabled);
}

bool Control::isEnabled() const {
    QWidget* w = widget();
    return w && w->isEnabled();
}

void Control::setVisible(bool visible) {
    if (QWidget* w = widget()) w->setVisible(visible);
}

// Tells whether the control itself was hidden, not whether it is on screen: a control in a window
// not yet shown counts as visible, where QWidget::isVisible() would say no.
bool Control::isVisible() const {
    QWidget* w = widget();
    return w && !w->isHidden();
}

void Control::setFocus() {
    if (QWidget* w = widget()) w->setFocus(Qt::OtherFocusReason);
}

bool Control::hasFocus() const {
    QWidget* w = widget();
    return w && w->hasFocus();
}

void Control::setFont(const Font& font) {
    QWidget* w = widget();
    if (!w) return;
    QFont f(QString::fromStdString(font.family));
    // The sign of the height is ignored and zero falls back to 12, so -13 and 13 both give 13
    // pixels. Qt refuses a pixel size of zero or less.
    f.setPixelSize(font.height > 0 ? font.height : (font.height < 0 ? -font.height : 12));
    f.setItalic(font.italic);
    f.setBold(font.bold);
    w->setFont(f);
}

void Control::setTooltip(const std::string& text) {
    // Kept in the template too, so tooltip() can answer without the widget.
    template_.tooltip = text;
    if (QWidget* w = widget()) w->setToolTip(QString::fromStdString(text));
}

std::string Control::tooltip() const {
    return template_.tooltip;
}

Rect Control::rect() const {
    QWidget* w = widget();
    if (!w) return {};
    const QRect g = w->geometry();
    // Right and bottom are exclusive, computed from the size because QRect::right() is one less: a
    // widget at x 5 with width 10 gives 5 to 15, not 14.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void Control::setRect(const Rect& r) {
    if (QWidget* w = widget()) w->setGeometry(r.left, r.top, r.width(), r.height());
}

// Moves a rectangle from the control's own coordinates to the window's. For a control at (30, 40)
// in the window, {5, 5, 15, 10} becomes {35, 45, 45, 50}. Without a widget the rectangle comes
// back unchanged.
Rect Control::toWindow(const Rect& r) const {
    QWidget* w = widget();
    QWidget* top = owner_.widget();
    if (!w || !top) return r;
    const QPoint p = w->mapTo(top, QPoint(r.left, r.top));
    return {p.x(), p.y(), p.x() + r.width(), p.y() + r.height()};
}

void Control::raise() {
    if (QWidget* w = widget()) w->raise();
}

// Puts a new button in the old one's place, because the kind of a Qt widget is fixed by its class.
// The Control object and its id stay the same, so pointers to it remain valid, but a QWidget
// pointer taken earlier does not follow the swap. Returns false if either kind is not an
// exchangeable button, and true with nothing done when the kind is already right.
bool Control::setButtonKind(ControlKind kind) {
    QWidget* old = widget();
    if (!old || !isButtonKind(kind) || !isButtonKind(template_.kind)) return false;
    if (kind == template_.kind) return true;
    ControlTemplate t = template_;
    t.kind = kind;
    // The live text, since setText() does not update the template's caption.
    t.caption = text();
    QWidget* fresh = makeWidget(t, old->parentWidget(), owner_);
    fresh->setGeometry(old->geometry());
    fresh->setToolTip(old->toolTip());
    fresh->setEnabled(old->isEnabled());
    fresh->setFont(old->font());
    // Takes the old button's place in the stacking order; a new child would otherwise lie on top
    // of its siblings.
    fresh->stackUnder(old);
    // A child added to a parent already on screen stays hidden until it is shown explicitly.
    fresh->setVisible(!old->isHidden());
    if (auto* oldButton = qobject_cast<QAbstractButton*>(old); oldButton && oldButton->group()) {
        // Deletion is deferred, so the old button must leave the group now or it would still take
        // part in its exclusivity.
        oldButton->group()->removeButton(oldButton);
    }
    // Done before hiding: losing focus on hide would otherwise send a KillFocus for the old
    // button.
    receiver_.reset();
    // The old button may be the one whose click is being handled: it goes once the event is over.
    old->hide();
    old->deleteLater();
    template_ = t;
    // Must precede connectSignals(), which attaches to whatever widget() returns.
    handle_->widget = fresh;
    if (kind == ControlKind::RadioButton && t.radioGroup > 0) {
        owner_.radioGroup(t.radioGroup)->addButton(static_cast<QAbstractButton*>(fresh));
    }
    connectSignals();
    return true;
}

}  // namespace toolkit
