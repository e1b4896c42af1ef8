/*
 * Puts a QTabBar behind the Control interface and turns its two signals into the changing and
 * changed notifications. Calls that add, remove or select tabs block the bar's signals, so they
 * reach neither handler. Without a tab bar, indexes come back as -1 and other results as empty.
 */
#include "ui/toolkit/tabcontrol.h"

#include <QSignalBlocker>
#include <QTabBar>

namespace toolkit {

namespace {
QTabBar* q(QWidget* w) {
    return qobject_cast<QTabBar*>(w);
}
}  // namespace

TabControl::TabControl(Window& owner, const ControlTemplate& t, QWidget* widget) : Control(owner, t, widget) {
    for (const std::string& title : t.items) addTab(title);
}

void TabControl::connectSignals() {
    Control::connectSignals();
    QTabBar* tabs = q(widget());
    if (!tabs) return;
    // A click arrives before the switch: the "changing" moment, while the old tab is still current.
    QObject::connect(tabs, &QTabBar::tabBarClicked, receiver(), [this](int index) {
        // Qt reports -1 for a click beside the tabs, and a click on the current tab switches
        // nothing, so neither is announced.
        if (index >= 0 && index != current()) notify(Notify::SelectionChanging, index);
    });
    QObject::connect(tabs, &QTabBar::currentChanged, receiver(),
                     [this](int index) { notify(Notify::SelectionChanged, index); });
}

int TabControl::addTab(const std::string& title) {
    QTabBar* tabs = q(widget());
    if (!tabs) return -1;
    // Qt makes the first tab added to an empty bar current, which would otherwise emit
    // currentChanged.
    const QSignalBlocker block(tabs);
    return tabs->addTab(QString::fromStdString(title));
}

void TabControl::removeTab(int index) {
    if (QTabBar* tabs = q(widget())) {
        // Removing the current tab makes Qt select another one; the block hides that switch.
        const QSignalBlocker block(tabs);
        tabs->removeTab(index);
    }
}

int TabControl::count() const {
    return q(widget()) ? q(widget())->count() : 0;
}

std::string TabControl::tabText(int index) const {
    return q(widget()) ? q(widget())->tabText(index).toStdString() : std::string();
}

void TabControl::setCurrent(int index) {
    if (QTabBar* tabs = q(widget())) {
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(index);
    }
}

int TabControl::current() const {
    return q(widget()) ? q(widget())->currentIndex() : -1;
}

Rect TabControl::tabRect(int index) const {
    QTabBar* tabs = q(widget());
    if (!tabs) return {};
    const QRect r = tabs->tabRect(index);
    // Right and bottom lie one past the last pixel: left 10 and width 50 give 60, where
    // QRect::right() would give 59.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace toolkit
