// A dialog: modal (runModal) or modeless (create). The buttons with ids 1 (OK) and 2 (Cancel) end a
// modal run by default: OK reads the controls (updateData) and ends with 1, Cancel ends with 2, as do
// Escape and the close box.
#pragma once

#include <functional>

#include "ui/toolkit/window.h"

namespace toolkit {

class Dialog : public Window {
  public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    using Window::Window;

    // Shows the dialog modally over parent (or over nothing) and returns the code it ended with;
    // -1 when it could not be made. The dialog is destroyed again before this returns.
    int runModal(Window* parent = nullptr);
    int runModalOver(WindowHandle::Value hostParent);
    void end(int code);
    bool isModal() const { return modal_; }

    // Called once the dialog runs modally and is initialised, from inside its modal loop. Test drivers
    // use it to script dialogs; nullptr removes it.
    static void setModalObserver(std::function<void(Dialog&)> observer);

  protected:
    virtual void onOk();
    virtual void onCancel();
    void onCommand(const Command& command) override;
    bool onClose() override;
    QWidget* makeWidget(QWidget* parent, bool child) override;

  private:
    int runBuilt();

    bool modal_ = false;
    bool ended_ = false;
    int code_ = kCancel;
};

}  // namespace toolkit
