#include "ui/settings/guilibproppage.h"

GuiLibPropPage::GuiLibPropPage(const toolkit::DialogTemplate& dialogTemplate)
    : PropertyPage(dialogTemplate) {}

GuiLibPropPage::~GuiLibPropPage() = default;

bool GuiLibPropPage::bindCamera(ZYNCameraContext* camera, PropertyManager* manager, PageHost* gui) {
    camera_ = camera;
    if (!camera) return false;
    manager_ = manager;
    if (!manager) return false;
    gui_ = gui;
    return gui != nullptr;
}

bool GuiLibPropPage::initializePage(ZYNCameraContext*, PropertyManager*, PageHost*) {
    return true;
}

void GuiLibPropPage::setHelpPageName(const char* name) {
    helpPageName_ = name ? std::string(name).substr(0, kHelpNameSize) : std::string();
    setHelpTopic(helpPageName_);
}

const char* GuiLibPropPage::getHelpPageName() const {
    return helpPageName_.empty() ? nullptr : helpPageName_.c_str();
}

void GuiLibPropPage::setRefreshTimer(std::uint32_t id, std::uint32_t periodMs) {
    refreshesPeriodically_ = true;
    timerId_ = id;
    timerPeriod_ = periodMs;
}

void GuiLibPropPage::onShow(bool shown) {
    if (!refreshesPeriodically_) return;
    // A hidden page polls nothing: the camera sees traffic only for the page the user looks at.
    if (shown) {
        setTimer(static_cast<int>(timerId_), static_cast<int>(timerPeriod_));
        // Shown again: what other pages changed meanwhile is read at once, not a period later. (The
        // first showing follows the initialisation, which has just read everything.)
        if (shownBefore_) onTimer(static_cast<int>(timerId_));
        shownBefore_ = true;
    } else {
        killTimer(static_cast<int>(timerId_));
    }
}

void GuiLibPropPage::onDestroy() {
    shownBefore_ = false;
    if (refreshesPeriodically_) killTimer(static_cast<int>(timerId_));
}
