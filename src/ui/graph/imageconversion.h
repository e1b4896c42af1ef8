// The pixel formats the graph pages know, and the one place that turns the converted ones into BGRU
// through the camera SDK's vistrelConvertImage.
#pragma once

#include <cstdint>
#include <vector>

#include <zyn/vistrel.h>

namespace graph {

class ImageConversion {
  public:
    // Known codes: the thirteen of the pixel format table.
    static bool isKnown(std::uint32_t pixelFormat);
    // Mono8, Mono16 and BGRU are read as they are; every other known code is converted.
    static bool isDirect(std::uint32_t pixelFormat);
    // The least number of bits a pixel of the format takes (8 for unknown codes), so a row increment
    // smaller than columns x bits / 8 can be refused.
    static int bitsPerPixel(std::uint32_t pixelFormat);

    // Fills out with in as rows x columns BGRU pixels (4 x columns bytes per row), zero-filled before
    // the call, through vistrelConvertImage. Returns its result: 0 is success.
    static VistrelResult toBgru(ZYNCameraContext* context, const ImageRecord& in,
                                std::vector<std::uint8_t>& out);
};

}  // namespace graph
