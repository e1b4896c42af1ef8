/*
 * Classifies pixel format codes and converts an image to packed BGRU through the camera SDK. The
 * code tests and the size table are plain lookups without state, while toBgru sizes the caller's
 * buffer and lets the SDK write into it.
 */
#include "ui/graph/imageconversion.h"

namespace graph {

bool ImageConversion::isKnown(std::uint32_t f) {
    switch (f) {
        case PixelFormatMono8:
        case PixelFormatYuv411:
        case PixelFormatYuv422:
        case PixelFormatYuv444:
        case PixelFormatRgb8:
        case PixelFormatMono16:
        case PixelFormatRgb16:
        case PixelFormatSignedMono16:
        case PixelFormatSignedRgb16:
        case PixelFormatRaw8:
        case PixelFormatRaw16:
        case PixelFormatUnlabelled:
        case PixelFormatBgru:
            return true;
        default:
            return false;
    }
}

bool ImageConversion::isDirect(std::uint32_t f) {
    return f == PixelFormatMono8 || f == PixelFormatMono16 || f == PixelFormatBgru;
}

int ImageConversion::bitsPerPixel(std::uint32_t f) {
    switch (f) {
        // Colour is shared between pixels, so this is an average: 640 columns need 640 x 12 / 8 =
        // 960 bytes.
        case PixelFormatYuv411:
            return 12;
        case PixelFormatYuv422:
        case PixelFormatMono16:
        case PixelFormatSignedMono16:
        case PixelFormatRaw16:
            return 16;
        case PixelFormatYuv444:
        case PixelFormatRgb8:
            return 24;
        case PixelFormatRgb16:
        case PixelFormatSignedRgb16:
            return 48;
        case PixelFormatBgru:
            return 32;
        default:
            return 8;
    }
}

VistrelResult ImageConversion::toBgru(ZYNCameraContext* context, const ImageRecord& in,
                                      std::vector<std::uint8_t>& out) {
    // The sizes are widened before multiplying, so a large image does not overflow int. target
    // only borrows this buffer, so out must keep its size until the call returns.
    out.assign(static_cast<std::size_t>(in.rows) * static_cast<std::size_t>(in.columns) * 4, 0);
    ImageRecord target{};
    target.rows = in.rows;
    target.columns = in.columns;
    target.rowIncrement = in.columns * 4;
    target.data = out.data();
    target.pixelFormat = PixelFormatBgru;
    return vistrelConvertImage(context, &in, &target);
}

}  // namespace graph
