// The custom image pixel formats: each colour coding id's pixel format code, name and bits per pixel.
#include "core/model/zyncameraformat7.h"

namespace zyn::format7 {

const PixelFormatEntry kPixelFormats[11] = {
    {0x001, "Mono8"},        {0x002, "4:1:1YUV8"}, {0x004, "4:2:2YUV8"}, {0x008, "4:4:4YUV8"},
    {0x010, "RGB8"},         {0x020, "Mono16"},    {0x040, "RGB16"},     {0x080, "Signed Mono16"},
    {0x100, "Signed RGB16"}, {0x200, "Raw8"},      {0x400, "Raw16"},
};

// Mono8 and Raw8 8; 4:1:1 12; 4:2:2, Mono16, Signed Mono16, Raw16 16; 4:4:4, RGB8 24; RGB16s 48.
const std::uint32_t kBitsPerPixel[11] = {8, 12, 16, 24, 24, 16, 48, 16, 48, 8, 16};

}  // namespace zyn::format7
