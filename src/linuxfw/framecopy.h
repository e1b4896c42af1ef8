// Copying packet payloads into a caller's frame buffer. A frame larger than the processor's cache is
// written with streaming stores, past the cache: filled piece by piece from the ring, the buffer
// would otherwise push out the ring and the packets still on their way (memcpy may do the same for a
// single copy that large, but a frame arrives a packet at a time). The host reads the whole frame
// once it completes, from memory either way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linuxfw {

// Buffers of at least this many bytes are filled past the cache.
constexpr std::size_t kStreamingFrameBytes = 1u << 20;

// `n` bytes from `from` to `to`, which may have any alignment; `streaming` writes past the cache.
void copyPayload(std::uint8_t* to, const std::uint8_t* from, std::size_t n, bool streaming);
// Streaming stores become visible to other threads in order only after this: called before a
// buffer is handed back, and before the lock that guards the buffers is let go.
void finishStreamingCopies();

}  // namespace linuxfw
