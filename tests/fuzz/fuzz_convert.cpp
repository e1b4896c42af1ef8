// Image records of any size, format and row increment into vistrelConvertImage. The source buffer
// holds exactly rows x row increment bytes (what the record promises), so any read past it is a fault.
#include <cstdint>
#include <cstring>
#include <vector>

#include <zyn/vistrel.h>

#include "fuzzinput.h"

namespace {

const std::uint32_t kFormats[] = {PixelFormatMono8,  PixelFormatYuv411,       PixelFormatYuv422,
                                  PixelFormatYuv444, PixelFormatRgb8,         PixelFormatMono16,
                                  PixelFormatRgb16,  PixelFormatSignedMono16, PixelFormatSignedRgb16,
                                  PixelFormatRaw8,   PixelFormatRaw16,        PixelFormatUnlabelled,
                                  PixelFormatBgru};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    ImageRecord in{};
    ImageRecord out{};
    // Small signed sizes, so that zero, negatives and odd shapes all come up without huge buffers.
    in.rows = input.take<std::int8_t>();
    in.columns = input.take<std::int16_t>() % 600;
    in.rowIncrement = input.take<std::int16_t>() % 4000;
    const std::uint8_t format = input.take<std::uint8_t>();
    in.pixelFormat = format < 13 * 16 ? kFormats[format % 13] : input.take<std::uint32_t>();
    out.rows = input.take<std::int8_t>();
    out.columns = input.take<std::int16_t>() % 600;
    out.pixelFormat = input.take<std::uint8_t>() < 240 ? PixelFormatBgru : PixelFormatMono8;
    const std::uint8_t tile = input.take<std::uint8_t>();

    const std::size_t inBytes =
        in.rows > 0 && in.rowIncrement > 0 ? std::size_t(in.rows) * std::size_t(in.rowIncrement) : 0;
    std::vector<std::uint8_t> source(inBytes);
    for (std::size_t i = 0; i < inBytes; ++i) source[i] = input.restSize() ? input.rest()[i % input.restSize()] : 0;
    const std::size_t outBytes =
        in.rows > 0 && in.columns > 0 ? std::size_t(in.rows) * std::size_t(in.columns) * 4 : 0;
    std::vector<std::uint8_t> target(outBytes + 1);
    in.data = inBytes ? source.data() : (tile & 1 ? nullptr : target.data());
    out.data = target.data() + ((tile & 2) ? 1 : 0);  // unaligned destinations take another path
    (void)vistrelConvertImage(nullptr, &in, &out);
    return 0;
}
