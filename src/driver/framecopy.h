// Copying picture bytes into a buffer that another thread reads next: a frame larger than the
// processor's cache is written with streaming stores, past the cache. Filled piece by piece while
// the next pieces are on their way, such a buffer would otherwise push those pieces out of the cache,
// and every line written would first be fetched from the cache of the processor that read it last
// (memcpy may stream a single copy that large by itself, but these buffers fill a packet or a
// segment at a time). The reader takes the bytes from memory either way. Shared by the simulated
// cameras, the emulator's receive contexts and the Linux driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zyn::abi::framecopy {

// Frames of at least this many bytes are written past the cache.
constexpr std::size_t kStreamingFrameBytes = 1u << 20;

// `n` bytes from `from` to `to`, which may have any alignment; `streaming` writes past the cache.
inline void copy(std::uint8_t* to, const std::uint8_t* from, std::size_t n, bool streaming) {
#if defined(__SSE2__)
    constexpr std::size_t kVector = sizeof(__m128i), kLine = 4 * kVector;
    if (streaming && n >= kLine) {
        // Up to the first 16-byte boundary of the destination as usual, then whole lines.
        const std::size_t head = (kVector - reinterpret_cast<std::uintptr_t>(to) % kVector) % kVector;
        std::memcpy(to, from, head);
        to += head;
        from += head;
        n -= head;
        for (; n >= kLine; n -= kLine, to += kLine, from += kLine) {
            const auto* in = reinterpret_cast<const __m128i*>(from);
            auto* out = reinterpret_cast<__m128i*>(to);
            const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
            const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
            _mm_stream_si128(out, a);
            _mm_stream_si128(out + 1, b);
            _mm_stream_si128(out + 2, c);
            _mm_stream_si128(out + 3, d);
        }
    }
#else
    (void)streaming;
#endif
    std::memcpy(to, from, n);
}

// Streaming stores are ordered with the thread's other stores only after this: called before a
// buffer is handed on, before the lock that guards it is let go, and before ordinary stores patch
// bytes just streamed.
inline void finish() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace zyn::abi::framecopy
