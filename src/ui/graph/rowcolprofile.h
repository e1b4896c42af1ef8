// Mean, minimum and maximum of the pixel values along every column (or row) of an image, per channel:
// the row/column plot page's arithmetic on plain buffers.
#pragma once

#include <array>
#include <cstdint>

namespace graph {

class RowColProfile {
  public:
    enum class Kind { Grey8, Grey16, Bgru };
    enum Channel { Grey, Red, Blue, Green, kChannels };
    enum Function { Mean, Min, Max, kFunctions };
    static constexpr int kSeries =
        static_cast<int>(kChannels) * static_cast<int>(kFunctions);  // series index = 3 x channel + function
    using Outputs = std::array<std::uint32_t*, kSeries>;             // null: not computed

    // Pixel (r, c) starts at byte r x stride + c x bytes per pixel. Column mode writes columns values
    // to each output, row mode rows values. Grey images have only the grey channel.
    static void compute(const std::uint8_t* data, int rows, int columns, int stride, Kind kind, bool rowMode,
                        const Outputs& out);
};

}  // namespace graph
