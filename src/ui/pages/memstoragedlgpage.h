// The Memory Storage page: the camera's frame buffer (image hold and retransmission of a held image)
// and its user data flash (size and status, a preview of its first 1024 bytes, dumping it to a file,
// filling it from a file and erasing it). Flash transfers run on their own thread and can be cancelled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/pages/flashtransfer.h"
#include "ui/pages/readfailurenotice.h"
#include "ui/settings/guilibproppage.h"

class CMemStorageDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 7044;
    static constexpr std::uint32_t kTimerId = 7;
    static constexpr std::uint32_t kTimerPeriodMs = 500;
    static constexpr const char* kHelpTopic = "/Memory Storage.html";
    static constexpr std::uint32_t kFrameBuffer = 0x12E8;
    static constexpr std::uint32_t kFlashData = 0x1240;
    static constexpr std::uint32_t kFlashOffset = 0x1244;
    // The largest flash the page takes on: blocks of 4 bytes to 1 MiB, at most 64 MiB in all.
    static constexpr std::uint32_t kMinBlockLog2 = 2;
    static constexpr std::uint32_t kMaxBlockLog2 = 20;
    static constexpr std::uint32_t kMaxSizeLog2 = 26;
    static constexpr const char* kIrreversible = "This process is irreversible! Do you wish to proceed?";

    CMemStorageDlgPage();
    ~CMemStorageDlgPage() override;

    const char* runtimeClassName() const override { return "CMemStorageDlgPage"; }
    bool transferRunning() const { return transfer_ != nullptr; }
    // Flash geometry from the flash data register: false when absent or of a size the page refuses.
    static bool flashGeometry(std::uint32_t reg, std::uint32_t& blockBytes, std::uint32_t& blocks);

    void cancelTransfer();

  protected:
    bool onInitDialog() override;
    void onTimer(int timerId) override;
    void onScroll(int controlId, int position) override;
    std::intptr_t onMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) override;
    void onDestroy() override;

  private:
    void frameBufferUnavailable();
    void setUpFrameBuffer();
    void toggleImageHold();
    void transmit(bool selected);
    void flashUnavailable(const char* status);
    void flashAvailable(const char* status);
    void setUpFlash();
    void refreshPreview(bool readOffset);
    bool showPreview();
    bool readFlashRegisters(std::uint32_t& blockBytes, std::uint32_t& blocks, std::uint32_t& address);
    void startTransfer(FlashTransfer::Kind kind, const std::string& path);
    void finishTransfer(FlashTransfer::Outcome outcome);
    void showProgress(std::uint32_t done, std::uint32_t total);
    void setText(int id, const std::string& text);
    void enable(int id, bool on);
    bool read(std::uint32_t offset, std::uint32_t& value);
    bool write(std::uint32_t offset, std::uint32_t value);

    ReadFailureNotice notice_;
    std::unique_ptr<FlashTransfer> transfer_;
    std::uint32_t flashAddress_ = 0;
    int progress_ = 0;
};
