/*
 * Copies payload bytes with plain memcpy or, in SSE2 builds when the caller asks, with 64-byte
 * runs of non-temporal stores, which need the closing fence before another thread relies on them.
 */
#include "linuxfw/framecopy.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace linuxfw {

void copyPayload(std::uint8_t* to, const std::uint8_t* from, std::size_t n, bool streaming) {
#if defined(__SSE2__)
    constexpr std::size_t kVector = sizeof(__m128i), kLine = 4 * kVector;
    if (streaming && n >= kLine) {
        // Up to the first 16-byte boundary of the destination as usual, then whole lines.
        const std::size_t head = (kVector - reinterpret_cast<std::uintptr_t>(to) % kVector) % kVector;
        // _mm_stream_si128 faults on an unaligned address. A destination ending in 0x5 gives a
        // head of 11; the head is at most 15, so n stays positive.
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
    // The tail under 64 bytes, or everything when nothing was streamed.
    std::memcpy(to, from, n);
}

void finishStreamingCopies() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace linuxfw
