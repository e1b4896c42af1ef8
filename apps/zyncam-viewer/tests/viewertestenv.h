// What the camera tool's tests share: a Qt application on the offscreen platform, and for each test
// process a runtime directory, a settings folder and a bus of its own (a colour camera of the
// custom-image family, serial 111, and a monochrome fixed-mode camera, serial 222), so that tests
// running side by side never meet each other's cameras, settings or files.
#pragma once

#include <QApplication>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace viewertest {

constexpr std::uint32_t kColourSerial = 111;
constexpr std::uint32_t kMonoSerial = 222;

QApplication& app();
// A fresh folder of this test process for the test's files.
QString scratch(const QString& name);
bool waitFor(const std::function<bool()>& done, int ms = 5000);

// A recording as FFmpeg's libraries decode it.
struct Decoded {
    QString error;
    QString codec;
    int width = 0;
    int height = 0;
    std::vector<std::int64_t> pts;  // in microseconds, in decoding order
    // The first frame's first plane, row after row, without padding; 16-bit samples little-endian.
    std::vector<std::uint8_t> firstPlane;
    QString pixelFormat;
};
Decoded decode(const QString& path);

}  // namespace viewertest
