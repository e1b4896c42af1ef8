// The context's starts and stops: image buffers, transfer segments, the tile order and the remembered
// custom image before the camera's stream starts in the asked fashion; stop and restart.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <zyn/vistrel.h>

#include "core/zyncamera.h"
#include "core/zyncameracontext.h"
#include "core/zyncontextstream.h"
#include "os/system.h"

namespace {

// Gives null both for a null context and for one whose usableCamera() gives none, so callers need
// one test for both and may use ctx freely after it.
ZYNCamera* guarded(ZYNCameraContext* ctx) { return ctx ? ctx->usableCamera() : nullptr; }

// Makes the streaming part at the first start that needs it; ctx must not be null. Code that must
// not create it, such as releaseBuffers() and vistrelStop(), tests ctx->streaming itself.
ZYNContextStream& streaming(ZYNCameraContext* ctx) {
    if (!ctx->streaming) ctx->streaming = std::make_unique<ZYNContextStream>(*ctx);
    return *ctx->streaming;
}

// One frame's bytes as the stream asks the driver for them: the image rounded up to whole packets.
std::uint32_t bufferBytes(ZYNCamera* camera) {
    const std::uint32_t size = camera->modes().getImageSize();
    const std::uint32_t packet = camera->modes().currentBytesPerPacket();
    // With either value there is nothing to round to, so the plain image size is used; this also
    // keeps the division below from a zero divisor.
    if (packet == 0 || packet == ZYNCameraModes::kTooLarge) return size;
    // The sum is made in 64 bits so that a large image cannot wrap before the division. For 1000
    // bytes and packets of 300 it is 1299 / 300 = 4 packets, so 1200 bytes.
    return static_cast<std::uint32_t>((std::uint64_t{size} + packet - 1) / packet * packet);
}

// Lets go of the context's own buffers: one the stream still hands to the host is retired, the others
// are freed. The table is cleared; buffers the host put in it stay the host's.
void releaseBuffers(ZYNCameraContext* ctx) {
    // Without a stream no buffer counts as held, and all of the context's own buffers are freed.
    ZYNCameraStream* stream = ctx->streaming ? ctx->streaming->stream() : nullptr;
    auto& table = ctx->imageBuffers;
    for (std::uint8_t* b : ctx->ownedImageBuffers) {
        // The stream knows a buffer by its place in the table, so this search has to run before
        // the table is cleared below. An own buffer that the host has replaced in the table is not
        // found and is freed.
        const auto at = std::find(table.begin(), table.end(), b);
        const bool held =
            at != table.end() && stream && stream->isHeld(static_cast<std::uint32_t>(at - table.begin()));
        if (held)
            ctx->retiredBuffers.push_back(b);  // the host still reads it
        else
            std::free(b);
    }
    // Each pointer has now been freed or moved to the retired list; emptying this list keeps a
    // later release from freeing it twice.
    ctx->ownedImageBuffers.clear();
    std::fill(table.begin(), table.end(), nullptr);
    // A size of 0 makes the next prepareBuffers() allocate again for any image that is not empty.
    ctx->imageBufferSize = 0;
}

// True when every entry of the table is one of the context's own buffers.
bool tableIsOwn(const ZYNCameraContext* ctx) {
    const auto& own = ctx->ownedImageBuffers;
    // An empty table also gives true here, so the caller tests the count first.
    return std::all_of(ctx->imageBuffers.begin(), ctx->imageBuffers.end(), [&](const std::uint8_t* b) {
        return b != nullptr && std::find(own.begin(), own.end(), b) != own.end();
    });
}

// Brings the context's own buffers in line with the wanted count and the present image size. When
// buffersWanted is not set the table is left as it is, and startStream() checks its length later.
VistrelResult prepareBuffers(ZYNCameraContext* ctx, ZYNCamera* camera) {
    if (ctx->buffersWanted) {
        std::lock_guard lock(ctx->shared.bufferLock);
        const std::uint32_t count = ctx->bufferCount;
        if (ctx->imageBuffers.size() != count) {  // a count the host changed since the last start
            releaseBuffers(ctx);
            ctx->imageBuffers.assign(count, nullptr);
        }
        std::uint32_t mode = 0, rate = 0;
        camera->modes().getVideoModeAndFrameRate(&mode, &rate);  // brings the image size up to date
        const std::uint32_t size = bufferBytes(camera);
        // Buffers that are large enough are kept: a table of 1200-byte buffers also serves an
        // image of 900. One entry that is null or not the context's own is enough to replace the
        // whole set.
        if (count > 0 && (ctx->imageBufferSize < size || !tableIsOwn(ctx))) {
            releaseBuffers(ctx);
            // The old buffers are released before this test, so the memory they give back can
            // count as available. The product is formed in 64 bits, because size times count can
            // pass 32.
            if (std::uint64_t{size} * count > os::availablePhysicalMemory() || size == 0)
                return VistrelOutOfMemory;
            for (std::uint8_t*& b : ctx->imageBuffers) {
                b = static_cast<std::uint8_t*>(std::calloc(size, 1));
                if (!b) return VistrelOutOfMemory;
                // Each buffer is recorded as soon as it exists. If a later calloc fails, the
                // earlier ones are still owned, and imageBufferSize is still 0 from the release,
                // so the next start frees them and allocates anew.
                ctx->ownedImageBuffers.push_back(b);
            }
            ctx->imageBufferSize = size;
        }
    }
    camera->filters().PrepareFilterBuffer();
    return VistrelOk;
}

VistrelResult planSegments(ZYNCameraContext* ctx, ZYNCamera* camera) {
    if (camera->deviceKind() == VistrelDeviceKindUsb) return VistrelNotSupported;
    const std::uint32_t image = camera->modes().getImageSize();
    const std::uint32_t packet = camera->modes().currentBytesPerPacket();
    if (image < ctx->largestSegment) {
        ctx->segmentedTransferWanted = 0;
        return VistrelOk;
    }
    std::uint32_t count = 0;
    const VistrelResult r = ZYNContextStream::planSegments(image, packet, ctx->largestSegment,
                                                           streaming(ctx).segmentTable(), count);
    ctx->segmentCount = count;
    return r;
}

void rememberCustomImage(ZYNCameraContext* ctx, ZYNCamera* camera) {
    std::uint32_t mode = 0;
    CustomImageSettings s{};
    if (camera->modes().getCustomImageSettings(&mode, &s) == VistrelOk) {
        ctx->rememberedCustomMode = mode;
        ctx->rememberedCustomImage = s;
    } else {
        ctx->rememberedCustomMode = VISTREL_CUSTOM_MODE_NONE;
    }
}

// Steps 1 and 2 of every start.
VistrelResult prepare(ZYNCameraContext* ctx, ZYNCamera* camera) {
    // This has to come first: prepareBuffers() may free or replace buffers that a running stream
    // is still filling.
    if (ctx->started) return VistrelAlreadyStarted;
    const ZYNCameraInfo& info = camera->info();
    if (!ZYNCameraContext::cameraSuitsContext(ctx->contextKind, info.getCameraType(), info.isIidcCamera()))
        return VistrelFailed;
    // These tests rely on VistrelOk being zero: any other result ends the start and is handed to
    // the caller.
    if (VistrelResult r = prepareBuffers(ctx, camera)) return r;
    if (VistrelResult r = ctx->detectTileOrder()) return r;
    rememberCustomImage(ctx, camera);
    return VistrelOk;
}

// Steps 3 to 6.
VistrelResult startStream(ZYNCameraContext* ctx, ZYNCamera* camera, bool lockNext) {
    ZYNCameraStream& stream = streaming(ctx).streamFor(*camera);
    stream.setChannelSuppression(ctx->channelProgrammingSuppressed != 0);
    ctx->segmentedTransferActive = 0;
    std::uint32_t segments = 1;
    std::vector<std::uint32_t> one(ZYNCameraStream::kSegmentWords, 0);
    if (ctx->segmentedTransferWanted) {
        // A plan that cannot be made leaves whole-frame transfers.
        const bool planned = planSegments(ctx, camera) == VistrelOk;
        if (planned && ctx->segmentedTransferWanted && ctx->segmentCount > 0) {
            ctx->segmentedTransferActive = 1;
            if (camera->deviceKind() != VistrelDeviceKindUsb) segments = ctx->segmentCount;
        }
    }
    one[2] = 1;  // a single segment: whole-frame transfers
    const VistrelResult segmented = segments > 1
                                        ? stream.setSegments(segments, streaming(ctx).segmentTable().data())
                                        : stream.setSegments(1, one.data());
    if (segmented != VistrelOk) return segmented;
    // Without buffers of its own the context streams into the table the host filled in.
    if (ctx->imageBuffers.size() < ctx->bufferCount) return VistrelInvalidArgument;
    std::uint8_t* const* buffers = ctx->imageBuffers.data();
    const VistrelResult r = lockNext ? stream.startLockNext(ctx->bufferCount, buffers)
                                     : stream.startLockLatest(ctx->bufferCount, buffers);
    if (r != VistrelOk) {
        stream.stopStream();  // a failed start leaves nothing acquired
        return r;
    }
    ctx->started = 1;
    ctx->lastStartWasLockNext = lockNext ? 1 : 0;
    return VistrelOk;
}

VistrelResult start(ZYNCameraContext* ctx, bool lockNext) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    if (VistrelResult r = prepare(ctx, camera)) return r;
    return startStream(ctx, camera, lockNext);
}

VistrelResult startCustom(ZYNCameraContext* ctx, std::uint32_t mode, const CustomImageSettings* settings,
                          bool lockNext) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // prepare() makes this test too, but by then the new settings would already have been applied
    // under a running stream.
    if (ctx->started) return VistrelAlreadyStarted;
    // The settings go first because prepare() takes the buffer size from the image now in force
    // and then remembers the custom image.
    if (VistrelResult r = vistrelSetCustomImageSettings(ctx, mode, settings)) return r;
    if (VistrelResult r = prepare(ctx, camera)) return r;
    return startStream(ctx, camera, lockNext);
}

}  // namespace

VistrelResult vistrelStartLockNext(ZYNCameraContext* ctx) { return start(ctx, true); }

VistrelResult vistrelStartLockLatest(ZYNCameraContext* ctx) { return start(ctx, false); }

VistrelResult vistrelStartCustomImageLockNext(ZYNCameraContext* ctx, uint32_t mode,
                                              const CustomImageSettings* settings) {
    return startCustom(ctx, mode, settings, true);
}

VistrelResult vistrelStartCustomImageLockLatest(ZYNCameraContext* ctx, uint32_t mode,
                                                const CustomImageSettings* settings) {
    return startCustom(ctx, mode, settings, false);
}

VistrelResult vistrelStartWithMode(ZYNCameraContext* ctx, uint32_t videoMode, uint32_t frameRate, bool lockNext) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    std::uint32_t mode = 0, rate = 0;
    // The present mode and rate are read first because either argument may ask for the current
    // one. If the camera is in a custom image, VideoModeCurrent becomes VideoModeCustomImage here
    // and the custom path below is taken.
    if (std::uint32_t r = camera->modes().getVideoModeAndFrameRate(&mode, &rate)) return r;
    if (videoMode == VideoModeCurrent) videoMode = mode;
    if (frameRate == FrameRateCurrent) frameRate = rate;
    if (videoMode != VideoModeCustomImage && frameRate != FrameRateCustom) {
        // For camera type 0 the asked mode and rate are not set; the start uses what is in force.
        if (camera->info().getCameraType() != 0)
            if (std::uint32_t r = camera->modes().setVideoModeAndFrameRate(videoMode, frameRate)) return r;
        return start(ctx, lockNext);
    }
    // No image settings come with this call, so the camera's present ones are read and applied
    // again through startCustom(). Either a custom mode or a custom rate is enough to come here.
    std::uint32_t customMode = 0;
    CustomImageSettings s{};
    if (std::uint32_t r = camera->modes().getCustomImageSettings(&customMode, &s)) return r;
    return startCustom(ctx, customMode, &s, lockNext);
}

VistrelResult vistrelRestart(ZYNCameraContext* ctx) {
    if (guarded(ctx) == nullptr) return VistrelNotInitialized;
    // A running stream is not stopped here, so vistrelStop() has to come first; it leaves
    // lastStartWasLockNext as it was.
    return vistrelStartWithMode(ctx, VideoModeCurrent, FrameRateCurrent, ctx->lastStartWasLockNext != 0);
}

VistrelResult vistrelStartCustomImage(ZYNCameraContext* ctx, uint32_t mode, uint32_t left, uint32_t top,
                                      uint32_t width, uint32_t height, uint32_t bytesPerPacket,
                                      uint32_t pixelFormat) {
    // The values are matched to the fields by position, so a change in the order of
    // CustomImageSettings must be followed here.
    const CustomImageSettings s{left, top, width, height, bytesPerPacket, 0.0F, pixelFormat};
    return vistrelStartCustomImageLockLatest(ctx, mode, &s);
}

VistrelResult vistrelStop(ZYNCameraContext* ctx) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    if (!ctx->started) return VistrelNotStarted;
    ZYNCameraStream* stream = ctx->streaming ? ctx->streaming->stream() : nullptr;
    const VistrelResult r = stream ? stream->stopStream() : VistrelResult{VistrelOk};
    ctx->started = 0;
    // Refused: the worker had already let the stream go.
    return r == VistrelDeviceRefused ? VistrelResult{VistrelOk} : r;
}
