/*
 * Ties the lifetime of one camera's stream to the context's image buffers and works out how an
 * image is cut into segments. The stream is made lazily and replaced when another camera asks for
 * it. On destruction it goes before the buffers, because the driver may still be filling them
 * until it stops.
 */
#include "core/zyncontextstream.h"

#include <cstdlib>

#include "core/zyncameracontext.h"

ZYNContextStream::~ZYNContextStream() {
    stream_.reset();  // stops it: nothing refers to the buffers after this
    for (std::uint8_t* b : ctx_.ownedImageBuffers) std::free(b);  // the host's own buffers stay the host's
    ctx_.ownedImageBuffers.clear();
    for (std::uint8_t*& b : ctx_.imageBuffers) b = nullptr;
    for (std::uint8_t* b : ctx_.retiredBuffers) std::free(b);
    ctx_.retiredBuffers.clear();
}

ZYNCameraStream& ZYNContextStream::streamFor(ZYNCamera& camera) {
    if (!stream_ || camera_ != &camera) {
        // The old stream is destroyed before its successor is built, so the two never overlap;
        // references returned earlier dangle from here on.
        stream_.reset();
        stream_ = std::make_unique<ZYNCameraStream>(camera);
        camera_ = &camera;
    }
    return *stream_;
}

VistrelResult ZYNContextStream::planSegments(std::uint32_t image, std::uint32_t packet, std::uint32_t largest,
                                             std::vector<std::uint32_t>& table, std::uint32_t& count) {
    table.clear();
    count = 0;
    if (packet == 0 || packet > largest) return VistrelFailed;
    // Rounds down to whole packets so that only the last segment can end inside one. With image
    // 20000, packet 4096 and largest 10000, g is 8192 and the sizes are 8192, 8192 and 3616.
    const std::uint32_t g = largest / packet * packet;
    count = image / g + (image % g ? 1 : 0);
    table.assign(std::size_t{count} * ZYNCameraStream::kSegmentWords, 0);
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t size = (i + 1 == count && image % g) ? image % g : g;
        table[std::size_t{i} * ZYNCameraStream::kSegmentWords + 2] = size;
        sum += size;
    }
    return sum == image ? VistrelOk : VistrelFailed;
}

bool ZYNContextStream::freeRetired(const std::uint8_t* data) {
    auto& retired = ctx_.retiredBuffers;
    for (auto it = retired.begin(); it != retired.end(); ++it) {
        if (*it == data) {
            std::free(*it);
            // Erasing invalidates the iterator, so the loop must return at once.
            retired.erase(it);
            return true;
        }
    }
    return false;
}
