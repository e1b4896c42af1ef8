// What a camera context keeps for streaming: the camera's stream and the segment table of the last
// start. It goes first when the context goes (it is the context's last field), stopping the stream
// before the context's image buffers, still held or retired, are freed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/zyncamerastream.h"

struct ZYNCameraContext;

class ZYNContextStream {
  public:
    explicit ZYNContextStream(ZYNCameraContext& ctx) : ctx_(ctx) {}
    ~ZYNContextStream();
    ZYNContextStream(const ZYNContextStream&) = delete;
    ZYNContextStream& operator=(const ZYNContextStream&) = delete;

    // The stream for the context's camera (made on first use, again when the camera changed).
    ZYNCameraStream& streamFor(ZYNCamera& camera);
    ZYNCameraStream* stream() { return stream_.get(); }

    // Segments for an image of `image` bytes at `packet` bytes per packet, none larger than `largest`:
    // 16 words per segment, word 2 the byte count. 0, or 8 when the counts do not add up (a packet of
    // 0 or one larger than `largest` plans nothing and gives 8).
    static VistrelResult planSegments(std::uint32_t image, std::uint32_t packet, std::uint32_t largest,
                                      std::vector<std::uint32_t>& table, std::uint32_t& count);
    std::vector<std::uint32_t>& segmentTable() { return segments_; }

    // Frees the retired buffer at `data` once the host handed it back; false when none is there.
    bool freeRetired(const std::uint8_t* data);

  private:
    ZYNCameraContext& ctx_;
    ZYNCamera* camera_ = nullptr;
    std::unique_ptr<ZYNCameraStream> stream_;
    std::vector<std::uint32_t> segments_;
};
