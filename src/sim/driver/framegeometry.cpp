/*
 * Works out a frame's size, coding, packet count and timing from the camera's stream state. Format
 * 7 starts from the region's packet size and derives the frame time; the fixed modes start from
 * the frame rate and derive the packet size. A state that fails the checks gives a result with
 * valid still false.
 */
#include "sim/driver/framegeometry.h"

namespace sim {

std::uint32_t FrameGeometry::bitsPerPixel(PixelCoding coding) {
    switch (coding) {
        case PixelCoding::Mono8:
        case PixelCoding::Raw8: return 8;
        case PixelCoding::Yuv411: return 12;
        case PixelCoding::Yuv422:
        case PixelCoding::Mono16:
        case PixelCoding::SignedMono16:
        case PixelCoding::Raw16: return 16;
        case PixelCoding::Yuv444:
        case PixelCoding::Rgb8: return 24;
        case PixelCoding::Rgb16:
        case PixelCoding::SignedRgb16: return 48;
    }
    return 8;
}

FrameGeometry FrameGeometry::of(const StreamState& s) {
    FrameGeometry g;
    if (s.format == 7) {
        const Format7Region& r = s.format7;
        // Also keeps the cast below inside PixelCoding and the packet division away from zero.
        if (!r.valid || r.width == 0 || r.height == 0 || r.bytesPerPacket == 0 || r.colorCodingId > 10) return g;
        g.width = r.width;
        g.height = r.height;
        g.coding = static_cast<PixelCoding>(r.colorCodingId);
        g.frameBytes = static_cast<std::uint32_t>(std::uint64_t{g.width} * g.height * bitsPerPixel(g.coding) / 8);
        g.packetBytes = r.bytesPerPacket;
        // Rounded up for a part-filled last packet: 307200 bytes at 4096 make 75 packets, or 9375
        // us.
        g.packets = (g.frameBytes + g.packetBytes - 1) / g.packetBytes;
        g.intervalUs = std::uint64_t{g.packets} * 125;
    } else {
        const FixedModeGeometry* m = findFixedMode(s.format, s.mode);
        if (!m || s.rate > 7) return g;
        g.width = m->width;
        g.height = m->height;
        g.coding = m->coding;
        g.sensors = m->sensors;
        g.layout = m->layout;
        g.frameBytes = m->width * m->height * bitsPerPixel(m->coding) / 8;
        // 1.875 x 2^r frames per second: 8,000 cycles per second shared out over the frame.
        const double fps = 1.875 * static_cast<double>(1u << s.rate);
        g.intervalUs = static_cast<std::uint64_t>(1e6 / fps + 0.5);
        // Rate 3 is 15 frames per second: 8000 / 15 gives 533 packets, and 614400 bytes then need
        // 1153 in each, rounded up.
        g.packets = static_cast<std::uint32_t>(8000.0 / fps);
        g.packetBytes = g.packets ? (g.frameBytes + g.packets - 1) / g.packets : g.frameBytes;
    }
    g.valid = g.frameBytes > 0;
    return g;
}

}  // namespace sim
