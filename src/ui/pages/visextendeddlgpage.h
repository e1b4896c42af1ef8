// The Registers page: reads and writes one camera register at a typed offset, shows it as four bytes,
// as 32 clickable bits and as a single-precision number, names it, and reads or writes a block of up to
// 50 quadlets in an editable list.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/pages/editablelist.h"
#include "ui/settings/guilibproppage.h"
#include "ui/toolkit/drawingtools.h"
#include "ui/toolkit/geometry.h"

class CVisExtendedDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 8007;
    static constexpr const char* kHelpTopic = "/Registers.html";
    static constexpr int kMaxBlockQuadlets = 50;
    static constexpr std::uint32_t kIidcBase = 0xF0F00000u;  // until the camera's own base is known
    static constexpr std::uint16_t kCsrHigh = 0xFFFF;
    static constexpr const char* kGetError =
        "There has been a problem getting the register value from the camera.\nError code: %d";
    static constexpr const char* kSetError =
        "There has been an error while setting the camera register.\nError code: %d";
    static constexpr const char* kBlockReadError =
        "There was an error during the block transfer.\nPlease make sure block transfers are supported by "
        "your "
        "camera\nError code: %d";
    static constexpr const char* kBlockWriteError =
        "There has been an error during the block transfer to the camera.\nPlease make sure your camera "
        "supports "
        "block transfers.\nError code: %d";
    static constexpr const char* kInvalidEntry = "Write failed because of an invalid entry.";

    CVisExtendedDlgPage();
    ~CVisExtendedDlgPage() override;

    const char* runtimeClassName() const override { return "CVisExtendedDlgPage"; }

    // The offset texts as the page reads them: "0x" put in front, automatic base, 0 when invalid.
    static std::uint32_t parseOffset(const std::string& text);
    // The quadlet composed from the four byte edits (an edit that does not parse counts as 0).
    std::uint32_t composedValue() const;
    // The bit rectangles in client pixels, under the byte edits.
    const std::array<toolkit::Rect, 4>& bitRects() const { return bitRects_; }
    // The block that was last read: its count (0 before a read) and absolute low address.
    int blockCount() const { return blockCount_; }
    std::uint32_t blockAddress() const { return blockAddress_; }

    int getRegister();
    int setRegister();
    int readBlock();
    int writeBlock();

  protected:
    bool onInitDialog() override;
    void onPaint(toolkit::Painter& painter) override;
    void onMouse(const toolkit::MouseEvent& event) override;
    void doDataExchange(toolkit::DataExchange& exchange) override;

  private:
    std::uint32_t registerBase() const;
    void showName();
    void showFloat();
    void takeFloat();
    void setBytes(std::uint32_t value);
    void showError(const char* format, int code, bool warning = false);

    std::string offsetText_;
    std::string blockStartText_;
    int quadletCount_ = 0;
    bool broadcast_ = false;
    int blockCount_ = 0;
    std::uint32_t blockAddress_ = 0;
    toolkit::Font bitFont_{"Arial", 11};
    std::array<toolkit::Rect, 4> bitRects_{};
    toolkit::Size bitTextExtent_{};
    EditableList blockEditor_;
};
