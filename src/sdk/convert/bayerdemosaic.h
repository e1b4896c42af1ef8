// Bilinear demosaicing of a raw Bayer mosaic into BGRU. Each output pixel keeps its own site's
// colour and takes every other colour as the rounded mean of the sites of that colour among its
// eight neighbours, so a red site averages four greens and four diagonal blues, a green site two
// reds and two blues; at the image edges only the neighbours inside the image count (a colour with
// no such neighbour is 0). Sixteen-bit mosaics are interpolated at full precision and keep the
// high byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/convert/tileorder.h"

namespace sdk {

class BayerDemosaic {
  public:
    // The mosaic: rows x columns sites of sampleBytes (1, or 2 low byte first), rows rowIncrement
    // bytes apart.
    BayerDemosaic(TileOrder order, const std::uint8_t* sites, std::ptrdiff_t rowIncrement, int rows,
                  int columns, int sampleBytes);
    virtual ~BayerDemosaic() = default;

    // Writes the `columns` BGRU pixels of one output row.
    void convertRow(int row, std::uint32_t* out) const;

  private:
    TileOrder order_;
    const std::uint8_t* sites_;
    std::ptrdiff_t rowIncrement_;
    int rows_;
    int columns_;
    int sampleBytes_;
};

}  // namespace sdk
