// One camera frame as the viewer keeps it: a copy of the bytes the camera delivered (the exact
// values a snapshot or a lossless recording keeps), the camera's time stamp and sequence number,
// and, when the live view wants it, the BGRU picture it shows. Frames are shared read-only between
// the capture thread, the window and the recorder.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct Frame {
    int width = 0;
    int height = 0;
    std::uint32_t pixelFormat = 0;  // PixelFormat of raw
    int rowBytes = 0;
    std::vector<std::uint8_t> raw;  // height x rowBytes; sixteen-bit samples most significant byte first
    std::uint32_t sequence = 0;
    std::uint64_t captureTime = 0;  // 100 ns units since 1601-01-01, UTC
    QImage picture;                 // Format_RGB32; null when the live view did not ask for this frame
};
using FramePtr = std::shared_ptr<const Frame>;

// The shape of a frame's samples, as snapshots and recordings store them.
enum class SampleLayout {
    Grey8,    // Mono8 and raw Bayer 8: one byte a pixel, kept as it is
    Grey16,   // Mono16, signed Mono16 and raw Bayer 16: one sixteen-bit sample a pixel
    Rgb16,    // RGB16 and signed RGB16: three sixteen-bit samples a pixel
    Colour8,  // everything else, through the BGRU picture
};
SampleLayout sampleLayout(std::uint32_t pixelFormat);
bool isRawBayer(std::uint32_t pixelFormat);

// The format's name as the camera lists it ("Mono8", "4:2:2YUV8", ...).
QString pixelFormatName(std::uint32_t pixelFormat);

// The image with the frame's own values: Grayscale8, Grayscale16, RGBX64 or RGB32 (the picture).
// Null when a colour frame carries no picture.
QImage exactImage(const Frame& frame);

// "x, y: value": the raw value for grey and raw Bayer frames, "R r G g B b" for colour ones; empty
// outside the frame.
QString pixelReadout(const Frame& frame, int x, int y);
