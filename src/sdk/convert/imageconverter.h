// Conversion of an image record to BGRU, the form the graph pages and hosts read: rows x columns
// pixels, row after row, 4 x columns bytes per row, blue first and the unused byte 0 (a BGRU input
// is copied as it stands).
#pragma once

#include <cstddef>
#include <cstdint>

#include <zyn/vistrel.h>

#include "sdk/convert/tileorder.h"

namespace os {
class SlicePool;
}

namespace sdk {

// Why a record was refused; vistrelResultOf gives the C code a caller sees.
enum class ConvertError : std::uint8_t {
    None,
    NullData,                 // an input or output data pointer is null
    BadSize,                  // rows or columns not positive, or too many columns for a row increment
    BadRowIncrement,          // the input rows are closer than one row of pixels
    UnknownSourceFormat,      // the input's pixel format is not one the record knows
    UnsupportedTargetFormat,  // the output's pixel format is not BGRU
    DestinationTooSmall,      // the output states fewer rows or columns than the input has
    OverlappingBuffers,       // the output would overwrite the input
    BadTileOrder,             // not one of the four tile orders
};

// 9 for malformed records, 24 for pixel formats, 31 for a destination too small.
VistrelResult vistrelResultOf(ConvertError error);

class ImageConverter {
  public:
    // The tile order is used for raw (Bayer) inputs only. Images of more than half a megabyte of output
    // are converted in bands of rows on `pool` (none: on the caller's thread alone).
    explicit ImageConverter(TileOrder order = kDefaultTileOrder, os::SlicePool* pool = nullptr);
    virtual ~ImageConverter() = default;

    // Checks the pair of records without touching either.
    ConvertError check(const ImageRecord& in, const ImageRecord& out) const;

    // The output's rows and columns, when not 0, state the capacity of its buffer, which otherwise
    // holds in.rows x in.columns x 4 bytes as the contract says; its row increment is not read,
    // since the output is always packed. On success out's rows, columns and row increment describe
    // the converted image; its data pointer, pixel format and opaque fields stay as they were. On
    // failure nothing is written.
    ConvertError convert(const ImageRecord& in, ImageRecord& out) const;

    // Output bytes below which a band is not worth a thread.
    static constexpr std::size_t kMinBandBytes = std::size_t{256} << 10;

  private:
    TileOrder order_;
    os::SlicePool* pool_;
};

// The entry point of the camera context: converts with the context's tile order on the process's slice
// pool and answers the C code (0 on success).
VistrelResult convertImage(const ImageRecord& in, ImageRecord& out, TileOrder order);

}  // namespace sdk
