#include "ui/pages/readfailurenotice.h"

#include "ui/settings/guilibproppage.h"
#include "ui/toolkit/services.h"

toolkit::Answer ReadFailureNotice::show(const std::string& text, toolkit::Icon icon,
                                        toolkit::Buttons buttons) {
    const int timer = static_cast<int>(page_.timerId());
    const bool running = page_.refreshesPeriodically() && page_.hasTimer(timer);
    if (running) page_.killTimer(timer);
    const toolkit::Answer answer =
        toolkit::Services::messageBox().ask(page_.widget(), toolkit::Question(text, {}, buttons, icon));
    // The page may have been hidden or closed while the box was open: only a timer that ran comes back.
    if (running && page_.exists() && page_.isVisible())
        page_.setTimer(timer, static_cast<int>(page_.timerPeriod()));
    return answer;
}

void ReadFailureNotice::failed(const std::string& text, toolkit::Icon icon) {
    if (!shown_.insert(text).second) return;
    show(text, icon);
}
