// A page of a property sheet, built from its template. Its window is made the first time the sheet
// activates it, so a page the user never opens never runs onInitDialog, nor its timers.
#pragma once

#include <string>

#include "ui/toolkit/window.h"

namespace toolkit {

class PropertySheet;

class PropertyPage : public Window {
  public:
    using Window::Window;

    // The page's title: the template's caption.
    std::string pageTitle() const { return dialogTemplate().caption; }
    void setHelpTopic(const std::string& topic) { helpTopic_ = topic; }
    const std::string& helpTopic() const { return helpTopic_; }
    PropertySheet* sheet() const { return sheet_; }

  protected:
    friend class PropertySheet;
    // The page becomes the active one (after its window exists) or stops being it. Returning false
    // from onKillActive keeps the page active.
    virtual bool onSetActive() { return true; }
    virtual bool onKillActive() { return true; }

  private:
    std::string helpTopic_;
    PropertySheet* sheet_ = nullptr;
};

}  // namespace toolkit
