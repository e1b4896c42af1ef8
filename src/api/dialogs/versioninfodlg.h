// "ZYN Version Info": the module report (with an optional text before it) in a read-only edit, beside
// the project's picture strip.
#pragma once

#include <string>

#include "ui/toolkit/dialog.h"
#include "ui/toolkit/windowhandle.h"

class CVersionInfoDlg : public toolkit::Dialog {
  public:
    static constexpr const char* kPicture = ":/zyn/pictures/versionstrip.png";  // bitmap 7033
    static constexpr toolkit::Rect kPictureRect{10, 10, 113, 360};              // client pixels

    // parent: the host's window (0: none).
    explicit CVersionInfoDlg(toolkit::WindowHandle::Value parent = 0);

    void setText(const std::string& text) { text_ = text; }
    const std::string& text() const { return text_; }
    int doModal();

    // Registers this library's pictures with Qt (static libraries do not do it by themselves).
    static void initResources();

  protected:
    bool onInitDialog() override;
    void doDataExchange(toolkit::DataExchange& exchange) override;

  private:
    toolkit::WindowHandle::Value parent_;
    std::string text_;
};
