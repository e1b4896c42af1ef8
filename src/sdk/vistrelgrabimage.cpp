// Live images for hosts: the next (lock-next) or latest (lock-latest) frame of a started context as an
// image record, and handing its buffer back to the ring. The record's opaque fields carry the buffer
// index, the sequence number, the capture time and the delivered bytes.
#include <zyn/vistrel.h>

#include "core/zyncamera.h"
#include "core/zyncameracontext.h"
#include "core/zyncontextstream.h"
#include "sdk/convert/pixelformatinfo.h"
#include "sdk/greyworld.h"

namespace {

// The current mode's pixel format and size.
bool currentImage(ZYNCamera* camera, std::uint32_t& format, std::uint32_t& width, std::uint32_t& height) {
    ZYNCameraModes& modes = camera->modes();
    width = modes.getImageWidth();
    height = modes.getImageHeight();
    if (modes.isCustomImageActive()) {
        std::uint32_t mode = 0;
        CustomImageSettings s{};
        if (modes.getCustomImageSettings(&mode, &s) != 0) return false;
        format = s.pixelFormat;
        return true;
    }
    const ZYNCameraModes::ModeRecord* m = ZYNCameraModes::findMode(modes.getCurrentMode());
    if (!m) return false;
    format = m->pixelFormat;
    return true;
}

// One step of an automatic software white balance the host asked for, on the frame it just grabbed.
void stepWhiteBalance(ZYNCameraContext* ctx, const ImageRecord& image) {
    if (!ctx->autoBalanceWanted()) return;
    sdk::ChannelMeans means;
    const std::uint32_t t = ctx->tileOrderCode();
    const sdk::TileOrder order =
        sdk::isValidTileOrder(t) ? static_cast<sdk::TileOrder>(t) : sdk::kDefaultTileOrder;
    if (!ctx->softwareWhiteBalanceAvailable() ||
        !sdk::balancedChannelMeans(image, order, ctx->redGainTable(), ctx->blueGainTable(), means)) {
        ctx->endAutoBalance();  // no colour to balance in this mode
        return;
    }
    const sdk::GreyWorldStep step =
        sdk::greyWorldStep(means, ctx->redSoftwareGain(), ctx->blueSoftwareGain());
    ctx->takeAutoBalanceStep(step.red, step.blue, step.settled);
}

}  // namespace

VistrelResult vistrelGrabImage(ZYNCameraContext* ctx, ImageRecord* out, uint32_t timeoutMs) {
    if (ctx == nullptr || out == nullptr) return VistrelInvalidArgument;
    ZYNCamera* camera = ctx->usableCamera();
    if (camera == nullptr) return VistrelNotInitialized;
    ZYNCameraStream* stream = ctx->currentStream();
    if (!ctx->isStarted() || stream == nullptr) return VistrelNotStarted;
    ZYNCameraStream::Frame frame;
    if (VistrelResult r = stream->lockFrame(timeoutMs, frame)) return r;

    std::uint32_t format = 0, width = 0, height = 0;
    if (!currentImage(camera, format, width, height)) {
        stream->unlockFrame(frame.buffer);
        return VistrelFailed;
    }
    *out = ImageRecord{};
    const sdk::PixelFormatInfo* info = sdk::findPixelFormat(format);
    out->rows = static_cast<std::int32_t>(height);
    out->columns = static_cast<std::int32_t>(width);
    out->rowIncrement = info ? static_cast<std::int32_t>(sdk::minimumRowBytes(*info, width)) : static_cast<std::int32_t>(width);
    out->pixelFormat = format;
    out->data = frame.data;
    out->opaque0 = frame.buffer;
    out->opaque1[0] = frame.sequence;
    out->opaque1[1] = static_cast<std::uint32_t>(frame.captureTime);
    out->opaque1[2] = static_cast<std::uint32_t>(frame.captureTime >> 32);
    out->opaque1[3] = frame.bytes;
    out->opaqueFlag = 1;  // the record holds a ring buffer
    stepWhiteBalance(ctx, *out);
    return VistrelOk;
}

VistrelResult vistrelReleaseImage(ZYNCameraContext* ctx, const ImageRecord* image) {
    if (ctx == nullptr || image == nullptr || image->opaqueFlag != 1) return VistrelInvalidArgument;
    if (ctx->releaseRetiredFrame(image->data)) return VistrelOk;
    ZYNCameraStream* stream = ctx->currentStream();
    if (stream == nullptr) return VistrelInvalidArgument;
    if (!ctx->isRingBuffer(image->opaque0, image->data)) return VistrelInvalidArgument;
    return stream->unlockFrame(image->opaque0);
}
