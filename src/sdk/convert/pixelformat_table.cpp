// The pixel formats the converter takes in. Sixteen-bit samples are low byte first, as the image
// record is; the unlabelled code 0x10000001 is read as the packed 24-bit form of BGRU (blue, green,
// red) beside which it stands.
#include <iterator>

#include <zyn/vistrel.h>

#include "sdk/convert/pixelformatinfo.h"
#include "sdk/convert/rowconverters.h"

namespace sdk {

namespace {

constexpr PixelFormatInfo kPixelFormats[] = {
    {PixelFormatMono8, 1, 1, PixelLayout::Rows, convertMono8Row},
    {PixelFormatYuv411, 4, 6, PixelLayout::Rows, convertYuv411Row},
    {PixelFormatYuv422, 2, 4, PixelLayout::Rows, convertYuv422Row},
    {PixelFormatYuv444, 1, 3, PixelLayout::Rows, convertYuv444Row},
    {PixelFormatRgb8, 1, 3, PixelLayout::Rows, convertRgb8Row},
    {PixelFormatMono16, 1, 2, PixelLayout::Rows, convertMono16Row},
    {PixelFormatRgb16, 1, 6, PixelLayout::Rows, convertRgb16Row},
    {PixelFormatSignedMono16, 1, 2, PixelLayout::Rows, convertSignedMono16Row},
    {PixelFormatSignedRgb16, 1, 6, PixelLayout::Rows, convertSignedRgb16Row},
    {PixelFormatRaw8, 1, 1, PixelLayout::Bayer8, nullptr},
    {PixelFormatRaw16, 1, 2, PixelLayout::Bayer16, nullptr},
    {PixelFormatUnlabelled, 1, 3, PixelLayout::Rows, convertBgr8Row},
    {PixelFormatBgru, 1, 4, PixelLayout::Rows, copyBgruRow},
};

}  // namespace

const PixelFormatInfo* findPixelFormat(std::uint32_t code) {
    for (const PixelFormatInfo& info : kPixelFormats) {
        if (info.code == code) return &info;
    }
    return nullptr;
}

}  // namespace sdk
