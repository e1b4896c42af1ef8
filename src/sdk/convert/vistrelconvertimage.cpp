// vistrelConvertImage, the SDK's conversion for hosts and the graph window. The context matters
// only for raw (Bayer) images, whose tile order it gives; a null context converts them with the
// default order.
#include <zyn/vistrel.h>

#include "sdk/convert/contexttileorder.h"
#include "sdk/convert/imageconverter.h"
#include "sdk/convert/pixelformatinfo.h"

extern "C" ZYN_VISTREL_API VistrelResult vistrelConvertImage(ZYNCameraContext* ctx, const ImageRecord* in,
                                                             ImageRecord* out) {
    if (in == nullptr || out == nullptr) return VistrelInvalidArgument;
    sdk::TileOrder order = sdk::kDefaultTileOrder;
    const sdk::PixelFormatInfo* info = sdk::findPixelFormat(in->pixelFormat);
    if (info != nullptr && info->layout != sdk::PixelLayout::Rows) {
        if (const VistrelResult result = sdk::contextTileOrder(ctx, &order); result != VistrelOk)
            return result;
    }
    return sdk::convertImage(*in, *out, order);
}
