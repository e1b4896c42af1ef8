// Frames of every sample layout on their own: the pixel readout gives the raw values, and snapshots
// read back through Qt's image reader with their bit depth kept.
#include <gtest/gtest.h>

#include <QImageReader>

#include <zyn/vistrel.h>

#include "frame.h"
#include "snapshot.h"
#include "viewertestenv.h"

namespace {

// A 5 x 3 frame whose samples are all different: byte k of the raw data is 3k + 1.
Frame frameOf(std::uint32_t format) {
    Frame f;
    f.width = 5;
    f.height = 3;
    f.pixelFormat = format;
    const SampleLayout layout = sampleLayout(format);
    // The 6 bytes are three sixteen-bit samples. The remaining colour formats get the same size,
    // which is more than they need, as their tests look at the picture.
    const int bytes = layout == SampleLayout::Grey8 ? 1 : layout == SampleLayout::Grey16 ? 2 : 6;
    f.rowBytes = f.width * bytes + 3;  // rows padded, as a camera's may be
    f.raw.resize(static_cast<std::size_t>(f.rowBytes) * f.height);
    // The values wrap at 256, yet stay different: the largest frame has 99 bytes, and steps of 3
    // do not meet the same byte value again within 256 of them.
    for (std::size_t k = 0; k < f.raw.size(); ++k) f.raw[k] = static_cast<std::uint8_t>(3 * k + 1);
    // The picture is filled by a rule of its own, unrelated to raw, so a result tells which of the
    // two it was taken from.
    f.picture = QImage(f.width, f.height, QImage::Format_RGB32);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) f.picture.setPixel(x, y, qRgb(10 * x, 20 * y, 7));
    return f;
}

// Takes a byte offset, not a pixel index. Offset 0 of a test frame holds 1 and 4, which gives 1 *
// 256 + 4 = 260.
unsigned be16(const Frame& f, std::size_t at) {
    return static_cast<unsigned>(f.raw[at] << 8 | f.raw[at + 1]);
}

TEST(FrameReadout, GivesRawValuesForGreyAndBayerAndRedGreenBlueForColour) {
    const Frame raw8 = frameOf(PixelFormatRaw8), raw16 = frameOf(PixelFormatRaw16), mono16 = frameOf(PixelFormatMono16);
    const Frame rgb16 = frameOf(PixelFormatRgb16), yuv = frameOf(PixelFormatYuv422);
    const std::size_t row2 = 2;  // y = 2
    // Rows are 5 + 3 = 8 bytes here, so the sample is byte 2 * 8 + 4 = 20 with the value 61. A
    // readout that ignored the padding would take byte 14 and give 43.
    EXPECT_EQ(pixelReadout(raw8, 4, 2), QString("4, 2: %1").arg(raw8.raw[row2 * raw8.rowBytes + 4]));
    EXPECT_EQ(pixelReadout(raw16, 4, 2), QString("4, 2: %1").arg(be16(raw16, row2 * raw16.rowBytes + 8)));
    EXPECT_EQ(pixelReadout(mono16, 0, 1), QString("0, 1: %1").arg(be16(mono16, mono16.rowBytes)));
    // A row is 5 * 6 + 3 = 33 bytes, so pixel 3 of row 2 starts at byte 66 + 18 = 84, with green 2
    // and blue 4 bytes further on.
    const std::size_t p = row2 * rgb16.rowBytes + 6 * 3;
    EXPECT_EQ(pixelReadout(rgb16, 3, 2),
              QString("3, 2: R %1 G %2 B %3").arg(be16(rgb16, p)).arg(be16(rgb16, p + 2)).arg(be16(rgb16, p + 4)));
    // These are the picture's colours, 10 * 3, 20 * 2 and 7, and not bytes of the raw data.
    EXPECT_EQ(pixelReadout(yuv, 3, 2), "3, 2: R 30 G 40 B 7");
    // Off the frame, and a frame cut short, read nothing.
    for (const auto& [x, y] : {std::pair{5, 0}, std::pair{0, 3}, std::pair{-1, 0}, std::pair{0, -1}})
        EXPECT_TRUE(pixelReadout(mono16, x, y).isEmpty()) << x << ", " << y;
    Frame cut = mono16;
    // Of 3 rows of 13 bytes, 19 of the 39 bytes are left. Row 2 would start at byte 26, so it is
    // gone completely.
    cut.raw.resize(cut.raw.size() / 2);
    EXPECT_TRUE(pixelReadout(cut, 4, 2).isEmpty());
    EXPECT_TRUE(exactImage(cut).isNull());
}

// One format to save and read back. Format_Invalid in read means that the reader's format is not
// checked, just the pixels.
struct Layout {
    const char* name;
    std::uint32_t format;
    QImage::Format read;  // what the reader gives back
};

class SnapshotReadsBack : public ::testing::TestWithParam<Layout> {};

TEST_P(SnapshotReadsBack, WithEverySampleAndItsDepth) {
    const Frame f = frameOf(GetParam().format);
    const QImage exact = exactImage(f);
    ASSERT_FALSE(exact.isNull());
    const QString dir = viewertest::scratch(QString("layout-%1").arg(GetParam().name));
    for (const char* suffix : {"png", "tif"}) {
        SCOPED_TRACE(suffix);
        const QString path = QString("%1/shot.%2").arg(dir, suffix);
        QString error;
        ASSERT_TRUE(snapshot::save(f, path, &error)) << error.toStdString();
        QImage back = QImageReader(path).read();
        ASSERT_FALSE(back.isNull());
        if (GetParam().read != QImage::Format_Invalid) {
            EXPECT_EQ(back.format(), GetParam().read);
        }
        // QImage's comparison needs equal formats, hence the conversion. It cannot hide a lost
        // depth: samples cut to 8 bits in the file do not regain their low bits by being widened
        // again.
        EXPECT_EQ(back.convertToFormat(exact.format()), exact);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SnapshotReadsBack,
                         ::testing::Values(Layout{"Mono8", PixelFormatMono8, QImage::Format_Grayscale8},
                                           Layout{"Raw16", PixelFormatRaw16, QImage::Format_Grayscale16},
                                           Layout{"Rgb16", PixelFormatRgb16, QImage::Format_Invalid},
                                           Layout{"Yuv422", PixelFormatYuv422, QImage::Format_Invalid}),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST(SnapshotNames, CarryTheSerialTheModeAndTheTimeAndRefuseUnknownFormats) {
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    // Fixed-width time fields keep names of one camera and mode in time order when sorted as text,
    // which is why 89 milliseconds appear as 089.
    EXPECT_EQ(snapshot::fileName(222, "Format 7 mode 0, 2448 x 2048", when, "png"),
              "222_Format-7-mode-0-2448-x-2048_20260304-050607-089.png");
    QString error;
    // The folder exists and the frame is complete, so the suffix is the one thing left to refuse.
    EXPECT_FALSE(snapshot::save(frameOf(PixelFormatMono8), viewertest::scratch("names") + "/x.bmp", &error));
    EXPECT_NE(error.indexOf("unknown snapshot format"), -1);
}

}  // namespace
