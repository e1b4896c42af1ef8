/*
 * Wraps a QComboBox whose items each carry an integer. Changes made by code run with the combo's
 * signals blocked, so the owner window hears of the user's choices and typing only.
 */
#include "ui/toolkit/combobox.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVariant>

namespace toolkit {

namespace {
QComboBox* q(QWidget* w) {
    return qobject_cast<QComboBox*>(w);
}
}  // namespace

ComboBox::ComboBox(Window& owner, const ControlTemplate& t, QWidget* widget) : Control(owner, t, widget) {
    for (const std::string& item : t.items) addItem(item);
    // Qt selects the first item put into an empty combo; this returns the box to no selection.
    setCurrent(-1);
}

void ComboBox::connectSignals() {
    Control::connectSignals();
    QComboBox* c = q(widget());
    if (!c) return;
    // activated is the user's choice only; code never emits it.
    QObject::connect(c, &QComboBox::activated, receiver(), [this] { notify(Notify::SelectionChanged); });
    // In an editable combo, choosing an item changes the edit text too, so one choice can send
    // both notifications.
    QObject::connect(c, &QComboBox::editTextChanged, receiver(), [this] { notify(Notify::Changed); });
}

void ComboBox::clear() {
    if (QComboBox* c = q(widget())) {
        const QSignalBlocker block(c);
        c->clear();
    }
}

int ComboBox::addItem(const std::string& text, std::uintptr_t data) {
    QComboBox* c = q(widget());
    if (!c) return -1;
    const QSignalBlocker block(c);
    const QString s = QString::fromStdString(text);
    int index = c->count();
    if (template_.styles & style::Sorted) {
        index = 0;
        // Equal texts count as smaller, so a new item goes after its equals: "b" added to A, B, C
        // gets index 2.
        while (index < c->count() && QString::compare(c->itemText(index), s, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    // Stored as qulonglong, the type itemData() reads back.
    c->insertItem(index, s, QVariant::fromValue<qulonglong>(data));
    return index;
}

int ComboBox::count() const {
    return q(widget()) ? q(widget())->count() : 0;
}

std::string ComboBox::itemText(int index) const {
    QComboBox* c = q(widget());
    return c && index >= 0 && index < c->count() ? c->itemText(index).toStdString() : std::string();
}

std::uintptr_t ComboBox::itemData(int index) const {
    QComboBox* c = q(widget());
    return c && index >= 0 && index < c->count() ? c->itemData(index).value<qulonglong>() : 0;
}

void ComboBox::setItemData(int index, std::uintptr_t data) {
    QComboBox* c = q(widget());
    if (c && index >= 0 && index < c->count()) c->setItemData(index, QVariant::fromValue<qulonglong>(data));
}

int ComboBox::find(const std::string& text) const {
    QComboBox* c = q(widget());
    return c ? c->findText(QString::fromStdString(text), Qt::MatchExactly) : -1;
}

void ComboBox::setCurrent(int index) {
    QComboBox* c = q(widget());
    if (!c) return;
    const QSignalBlocker block(c);
    // An index outside the list clears the selection: with three items, 3 becomes -1.
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

int ComboBox::current() const {
    return q(widget()) ? q(widget())->currentIndex() : -1;
}

}  // namespace toolkit
