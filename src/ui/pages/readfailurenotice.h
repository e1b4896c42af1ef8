// Message boxes of a page with a refresh timer. While a box is open the page's timer is paused, so
// ticks cannot pile boxes up; a failure of a timer-driven read is shown once, until that read works
// again, so an unplugged camera does not bring up a box every tick.
#pragma once

#include <set>
#include <string>

#include "ui/toolkit/messagebox.h"

class GuiLibPropPage;

class ReadFailureNotice {
  public:
    explicit ReadFailureNotice(GuiLibPropPage& page) : page_(page) {}

    // Always shows the box (user actions).
    toolkit::Answer show(const std::string& text, toolkit::Icon icon = toolkit::Icon::Error,
                         toolkit::Buttons buttons = toolkit::Buttons::Ok);
    // Shows the box unless the same failure was shown since the read last worked.
    void failed(const std::string& text, toolkit::Icon icon = toolkit::Icon::Error);
    // The read behind that text worked again.
    void succeeded(const std::string& text) { shown_.erase(text); }
    bool shownOnce(const std::string& text) const { return shown_.count(text) != 0; }

  private:
    GuiLibPropPage& page_;
    std::set<std::string> shown_;
};
