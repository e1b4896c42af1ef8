// What a camera offers, read through the vistrel* operations, as GStreamer caps, and the start that
// fixed caps stand for: a fixed video mode at one of its rates, or a Format 7 region.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gst/gst.h>
#include <zyn/vistrel.h>

namespace zyngst {

struct FixedMode {
    std::uint32_t mode;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t pixelFormat;
    const char* name;  // the `mode` property's word for it
};

struct CapsFormat {
    std::uint32_t pixelFormat;
    const char* media;   // "video/x-raw" or "video/x-bayer"
    const char* format;  // null for raw (Bayer) samples: the tile order names them
    std::uint32_t bytesNum;  // bytes per pixel, as a fraction
    std::uint32_t bytesDen;
    bool swapped = false;  // 16-bit samples high byte first: each frame copied with its bytes swapped
};

std::span<const FixedMode> fixedModes();
std::span<const CapsFormat> capsFormats();
const FixedMode* findFixedMode(std::uint32_t mode);
const CapsFormat* findCapsFormat(std::uint32_t pixelFormat);
// "rggb", "grbg", "gbrg", "bggr" for tile orders 0 to 3 (anything else: "bggr").
const char* tileName(std::uint32_t order);
// The caps' format field of a pixel format: the video format, or the tile order for raw samples
// ("rggb16le" for 16-bit ones).
std::string formatName(const CapsFormat& format, std::uint32_t tileOrder);
// The bytes of one row as the camera sends it, and as GStreamer lays it out by default.
std::uint32_t packedRowBytes(const CapsFormat& format, std::uint32_t width);
std::uint32_t paddedRowBytes(const CapsFormat& format, std::uint32_t width);
// Frames per second of a frame rate index 0 to 7, as a fraction.
void frameRateFraction(std::uint32_t rate, int& num, int& den);

// The `mode` property: "auto", a fixed mode's name ("640x480-mono8"), its number (10005), or
// "format7-N" for custom image mode N.
struct ModeSelection {
    enum class Kind { Any, Fixed, Custom } kind = Kind::Any;
    std::uint32_t mode = 0;  // the video mode, or the custom mode 0 to 7
};
std::optional<ModeSelection> parseMode(const std::string& text);
// The words the `mode` property takes, for messages and the property's description.
std::string modeWords();

// The Format 7 image the element's properties ask for (0 width or height: any the caps allow).
struct RegionRequest {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct CameraOffer {
    struct Fixed {
        const FixedMode* mode;
        std::uint32_t rates;  // bit r: frame rate index r
    };
    struct Custom {
        std::uint32_t mode;
        CustomImageInfo info;
    };
    std::vector<Fixed> fixed;
    std::vector<Custom> custom;
    std::uint32_t tileOrder = 3;
    // The camera's current mode, offered first so that a pipeline without a wish keeps it.
    std::uint32_t currentMode = 0;
    std::int32_t currentCustom = -1;  // the custom mode when the current mode is Format 7
};

// The cameras on the bus, as vistrelEnumerateCameras lists them (empty when it fails).
std::vector<CameraInfo> busCameras();

// What the bound camera offers; fixed modes at rates the camera's inquiry registers list.
CameraOffer readOffer(ZYNCameraContext* ctx);

// The modes of an offer in words: "640x480-mono8, format7-0 (up to 1600x1200)".
std::string offerText(const CameraOffer& offer);

// The caps of an offer, narrowed to a selection and a region; the current setting first.
GstCaps* offerCaps(const CameraOffer& offer, const ModeSelection& selection, const RegionRequest& region);

// The start fixed caps stand for.
struct StreamChoice {
    bool custom = false;
    std::uint32_t mode = 0;  // video mode, or the custom mode 0 to 7
    std::uint32_t rate = 0;  // frame rate index (fixed modes)
    std::uint32_t pixelFormat = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    int fpsNum = 0;  // 0/1 for Format 7: the rate follows the packet size
    int fpsDen = 1;
    const CapsFormat* format = nullptr;  // how the caps name the pixel format
};
std::optional<StreamChoice> chooseStream(const CameraOffer& offer, const ModeSelection& selection,
                                         const RegionRequest& region, const GstCaps* fixedCaps);

}  // namespace zyngst
