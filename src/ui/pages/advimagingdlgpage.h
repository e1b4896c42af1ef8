// The Advanced Features page: the maker's imaging options in vendor registers (raw Bayer output,
// mirroring, Y16 byte order, two test patterns) and high dynamic range capture with four gain/shutter
// pairs. Every change is written at once and never broadcast; the timer only reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/pages/readfailurenotice.h"
#include "ui/settings/guilibproppage.h"

class CAdvImagingDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 7047;
    static constexpr std::uint32_t kTimerId = 8;
    static constexpr std::uint32_t kTimerPeriodMs = 500;
    static constexpr const char* kHelpTopic = "/Advanced Imaging.html";
    static constexpr std::uint32_t kImageDataFormat = 0x1048;
    static constexpr std::uint32_t kTestPattern = 0x104C;
    static constexpr std::uint32_t kPresent = 1u << 31;
    static constexpr std::uint32_t kHdrOn = 1u << 25;
    static constexpr std::uint32_t kMirrorBit = 1u << 8;
    static constexpr std::uint32_t kRawBayerBit = 1u << 7;
    static constexpr std::uint32_t kBigEndianBit = 1u << 0;
    static constexpr const char* kBigEndianCaption = "Switch Y16 Endianness (Currently Big-endian)";
    static constexpr const char* kLittleEndianCaption = "Switch Y16 Endianness (Currently Little-endian)";

    CAdvImagingDlgPage();
    ~CAdvImagingDlgPage() override;

    const char* runtimeClassName() const override { return "CAdvImagingDlgPage"; }
    // The HDR block's base: 0x1400 on the "Zentorbal" models, 0x1800 on every other camera.
    static std::uint32_t hdrBaseFor(const char* modelName);
    std::uint32_t hdrBase() const { return hdrBase_; }

  protected:
    bool onInitDialog() override;
    void onTimer(int timerId) override;
    void onScroll(int controlId, int position) override;

  private:
    struct HdrImageIds {
        int gain, gainValue, shutter, shutterValue;
    };
    static const std::array<HdrImageIds, 4> kHdrIds;

    void showOptions(bool enabling, bool fromTimer);
    void setUpHdr();
    void queryRange(std::uint32_t property, std::uint32_t& min, std::uint32_t& max);
    void refreshHdr(bool fromTimer);
    void enableHdrControls(bool enabled);
    void toggleImageDataBit(int boxId, std::uint32_t bit, const char* readError, const char* writeError);
    void toggleTestPattern(int boxId, int otherId, std::uint32_t value);
    void toggleHdr();
    void setY16Caption(bool bigEndian);
    bool read(std::uint32_t offset, std::uint32_t& value);
    bool write(std::uint32_t offset, std::uint32_t value);

    ReadFailureNotice notice_;
    bool colour_ = false;
    std::string modelName_;
    std::uint32_t hdrBase_ = 0x1800;
    std::uint32_t gainMin_ = 0, gainMax_ = 0, shutterMin_ = 0, shutterMax_ = 0;
    std::array<std::uint32_t, 4> gain_{};
    std::array<std::uint32_t, 4> shutter_{};
};
