// Live images for hosts: the next (lock-next) or latest (lock-latest) frame of a started context as an
// image record, and handing its buffer back to the ring. The record's opaque fields carry the buffer
// index, the sequence number, the capture time and the delivered bytes.
#include <array>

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
    if (ctx->autoBalanceFrames.load() == 0) return;
    sdk::ChannelMeans means;
    const std::uint32_t t = ctx->shared.tileOrder;
    const sdk::TileOrder order =
        sdk::isValidTileOrder(t) ? static_cast<sdk::TileOrder>(t) : sdk::kDefaultTileOrder;
    // The frame is measured through copies of the tables, so the page may set the gains meanwhile;
    // a step from gains that are no longer there is dropped and the user's stay.
    std::array<std::uint8_t, 256> red{}, blue{};
    const ZYNCameraContext::SoftwareGains from = ctx->balanceTables(red, blue);
    if (ctx->shared.softwareWhiteBalanceUnavailable || !sdk::balancedChannelMeans(image, order, red, blue, means)) {
        ctx->autoBalanceFrames = 0;  // no colour to balance in this mode
        return;
    }
    const sdk::GreyWorldStep step = sdk::greyWorldStep(means, from.red, from.blue);
    if (!ctx->stepSoftwareGains(from, {step.red, step.blue})) return;
    if (step.settled)
        ctx->autoBalanceFrames = 0;
    else
        --ctx->autoBalanceFrames;
}

}  // namespace

VistrelResult vistrelGrabImage(ZYNCameraContext* ctx, ImageRecord* out, uint32_t timeoutMs) {
    if (ctx == nullptr || out == nullptr) return VistrelInvalidArgument;
    ZYNCamera* camera = ctx->usableCamera();
    if (camera == nullptr) return VistrelNotInitialized;
    ZYNCameraStream* stream = ctx->streaming ? ctx->streaming->stream() : nullptr;
    if (!ctx->started || stream == nullptr) return VistrelNotStarted;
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
    // The shape is the camera's mode now; a mode changed since the start (by another program, which
    // does not restart this stream) may be larger than the buffers the stream fills. Such a frame
    // is not handed out: its record would reach past its buffer.
    if (ctx->imageBufferSize > 0 &&
        static_cast<std::uint64_t>(height) * static_cast<std::uint32_t>(out->rowIncrement) > ctx->imageBufferSize) {
        stream->unlockFrame(frame.buffer);
        *out = ImageRecord{};
        return VistrelFailed;
    }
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
    if (ctx->streaming && ctx->streaming->freeRetired(image->data)) return VistrelOk;
    ZYNCameraStream* stream = ctx->streaming ? ctx->streaming->stream() : nullptr;
    if (stream == nullptr) return VistrelInvalidArgument;
    if (image->opaque0 >= ctx->imageBuffers.size() || ctx->imageBuffers[image->opaque0] != image->data)
        return VistrelInvalidArgument;
    return stream->unlockFrame(image->opaque0);
}
