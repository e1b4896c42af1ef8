/*
 * Maps each pixel format to one of four sample layouts and reads a frame's values through that
 * layout, either as a whole image or as the text for one pixel. Grey and 16-bit colour values come
 * from the raw bytes; the other formats depend on the frame's converted picture. Sizes are checked
 * against the raw bytes first, and a frame that is too short gives a null image or an empty text.
 */
#include "frame.h"

#include <zyn/vistrel.h>

namespace {

// Builds the value from its bytes, so the host's byte order does not matter: 0x12, 0x34 gives
// 0x1234.
std::uint16_t sample16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

}  // namespace

SampleLayout sampleLayout(std::uint32_t pixelFormat) {
    switch (pixelFormat) {
        case PixelFormatMono8:
        case PixelFormatRaw8:
            return SampleLayout::Grey8;
        case PixelFormatMono16:
        case PixelFormatSignedMono16:
        case PixelFormatRaw16:
            return SampleLayout::Grey16;
        case PixelFormatRgb16:
        case PixelFormatSignedRgb16:
            return SampleLayout::Rgb16;
        // YUV, RGB8 and unknown formats end here, so CaptureThread converts them even when no
        // picture is wanted.
        default:
            return SampleLayout::Colour8;
    }
}

bool isRawBayer(std::uint32_t pixelFormat) {
    return pixelFormat == PixelFormatRaw8 || pixelFormat == PixelFormatRaw16;
}

QString pixelFormatName(std::uint32_t pixelFormat) {
    switch (pixelFormat) {
        case PixelFormatMono8: return "Mono8";
        case PixelFormatYuv411: return "4:1:1YUV8";
        case PixelFormatYuv422: return "4:2:2YUV8";
        case PixelFormatYuv444: return "4:4:4YUV8";
        case PixelFormatRgb8: return "RGB8";
        case PixelFormatMono16: return "Mono16";
        case PixelFormatRgb16: return "RGB16";
        case PixelFormatSignedMono16: return "Signed Mono16";
        case PixelFormatSignedRgb16: return "Signed RGB16";
        case PixelFormatRaw8: return "Raw8";
        case PixelFormatRaw16: return "Raw16";
        // Padded to eight digits: 0x2a gives "format 0x0000002a".
        default: return QString("format 0x%1").arg(pixelFormat, 8, 16, QChar('0'));
    }
}

QImage exactImage(const Frame& frame) {
    const int w = frame.width, h = frame.height;
    const std::size_t need = static_cast<std::size_t>(frame.rowBytes) * static_cast<std::size_t>(h);
    switch (sampleLayout(frame.pixelFormat)) {
        case SampleLayout::Grey8: {
            // Both tests are needed: the first keeps the last row inside raw, the second keeps a
            // row from running into the next one.
            if (frame.raw.size() < need || frame.rowBytes < w) return {};
            QImage image(w, h, QImage::Format_Grayscale8);
            // Copied row by row because QImage pads its lines to four bytes: a 5 pixel wide image
            // has 8 byte lines, whatever rowBytes is.
            for (int y = 0; y < h; ++y)
                std::copy_n(frame.raw.data() + static_cast<std::size_t>(y) * frame.rowBytes, w, image.scanLine(y));
            return image;
        }
        case SampleLayout::Grey16: {
            if (frame.raw.size() < need || frame.rowBytes < 2 * w) return {};
            QImage image(w, h, QImage::Format_Grayscale16);
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* in = frame.raw.data() + static_cast<std::size_t>(y) * frame.rowBytes;
                auto* out = reinterpret_cast<std::uint16_t*>(image.scanLine(y));
                // QImage holds these samples in host order, hence the rebuild. Signed samples keep
                // their bit pattern, so -1 is stored as 65535.
                for (int x = 0; x < w; ++x) out[x] = sample16(in + 2 * x);
            }
            return image;
        }
        case SampleLayout::Rgb16: {
            if (frame.raw.size() < need || frame.rowBytes < 6 * w) return {};
            QImage image(w, h, QImage::Format_RGBX64);
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* in = frame.raw.data() + static_cast<std::size_t>(y) * frame.rowBytes;
                auto* out = reinterpret_cast<std::uint16_t*>(image.scanLine(y));
                for (int x = 0; x < w; ++x) {
                    // Three samples in, four words out: pixel 2 reads bytes 12 to 17 and fills
                    // words 8 to 11.
                    out[4 * x] = sample16(in + 6 * x);
                    out[4 * x + 1] = sample16(in + 6 * x + 2);
                    out[4 * x + 2] = sample16(in + 6 * x + 4);
                    // RGBX64 requires the unused fourth word to be 65535.
                    out[4 * x + 3] = 0xFFFF;
                }
            }
            return image;
        }
        case SampleLayout::Colour8:
            // Shares the picture's pixels until one side writes to them.
            return frame.picture;
    }
    return {};
}

QString pixelReadout(const Frame& frame, int x, int y) {
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return {};
    const QString at = QString("%1, %2: ").arg(x).arg(y);
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.rowBytes);
    switch (sampleLayout(frame.pixelFormat)) {
        case SampleLayout::Grey8:
            // A frame can have a size and yet no raw bytes, when the grabbed image carried no
            // data, so the index is checked as well.
            if (row + x < frame.raw.size()) return at + QString::number(frame.raw[row + x]);
            return {};
        case SampleLayout::Grey16:
            if (row + 2 * x + 1 < frame.raw.size()) return at + QString::number(sample16(&frame.raw[row + 2 * x]));
            return {};
        case SampleLayout::Rgb16: {
            const std::size_t p = row + 6 * static_cast<std::size_t>(x);
            // p + 5 is the low byte of the blue sample, the last one read.
            if (p + 5 >= frame.raw.size()) return {};
            return at + QString("R %1 G %2 B %3")
                            .arg(sample16(&frame.raw[p]))
                            .arg(sample16(&frame.raw[p + 2]))
                            .arg(sample16(&frame.raw[p + 4]));
        }
        case SampleLayout::Colour8: {
            if (frame.picture.isNull()) return {};
            const QRgb c = frame.picture.pixel(x, y);
            // These are the 8-bit values of the converted picture, not the camera's raw samples.
            return at + QString("R %1 G %2 B %3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
        }
    }
    return {};
}
