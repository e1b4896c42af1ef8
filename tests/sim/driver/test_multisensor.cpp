// Cameras of several sensors: each sensor image of a frame sees the scene from its own place, and a
// mode of one image shows one sensor's view. Judged by image statistics, never by pixel dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "sim/driver/framepattern.h"
#include "sim/driver/testbus.h"

namespace {

// One sensor image of a frame, one 8-bit sample per pixel.
struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> px;
    int at(std::uint32_t x, std::uint32_t y) const { return px[std::size_t{y} * width + x]; }
};

// How a's pixels (x, y) differ from b's (x + dx, y) over columns x0..x1 of a, b's columns taken round
// its width: the mean absolute difference, and the pixels further apart than noise makes them (an
// edge or the bar out of place). The first row (the frame's stamp) is left out.
struct Difference {
    double mean = 0;
    std::size_t far = 0;
};
Difference compare(const Image& a, const Image& b, std::uint32_t dx, std::uint32_t x0, std::uint32_t x1) {
    Difference d;
    double sum = 0;
    std::size_t n = 0;
    for (std::uint32_t y = 1; y < a.height; ++y)
        for (std::uint32_t x = x0; x < x1; ++x, ++n) {
            const int e = std::abs(a.at(x, y) - b.at((x + dx) % b.width, y));
            sum += e;
            d.far += e > 40;
        }
    d.mean = n ? sum / static_cast<double>(n) : 0;
    return d;
}
double difference(const Image& a, const Image& b, std::uint32_t dx, std::uint32_t x0, std::uint32_t x1) {
    return compare(a, b, dx, x0, x1).mean;
}
// Alike but for noise: no pixel further apart than noise makes it.
void expectAlike(const Image& a, const Image& b, std::uint32_t dx, std::uint32_t x0, std::uint32_t x1) {
    const Difference d = compare(a, b, dx, x0, x1);
    EXPECT_LT(d.mean, 3.0);
    EXPECT_EQ(d.far, 0u);
}

Image flipped(const Image& a) {
    Image b = a;
    for (std::uint32_t y = 0; y < a.height; ++y)
        std::reverse(b.px.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * a.width),
                     b.px.begin() + static_cast<std::ptrdiff_t>(std::size_t{y + 1} * a.width));
    return b;
}

// The two views of a frame of pixel pairs.
std::array<Image, 2> woven(const std::vector<std::uint8_t>& f, std::uint32_t width) {
    std::array<Image, 2> views{Image{width, static_cast<std::uint32_t>(f.size() / 2 / width), {}}, Image{}};
    views[1] = views[0];
    for (std::size_t i = 0; i < f.size(); i += 2) {
        views[0].px.push_back(f[i]);
        views[1].px.push_back(f[i + 1]);
    }
    return views;
}

struct Camera {
    Camera(const char* profile, std::uint32_t serial, std::uint32_t index) : bus{{profile, serial}}, index(index) {}
    sim::TestBus bus;
    std::uint32_t index;
    sim::SimCamera& camera() { return bus.camera(index); }

    sim::FrameGeometry geometry;
    std::vector<std::uint8_t> frame(std::uint32_t format, std::uint32_t mode, bool mirror = false) {
        sim::StreamState state = camera().streamState();
        state.format = format;
        state.mode = mode;
        state.rate = 2;
        geometry = sim::FrameGeometry::of(state);
        EXPECT_TRUE(geometry.valid) << format << "/" << mode;
        sim::SensorSettings settings = sim::SensorSettings::read(camera(), state, geometry);
        settings.mirror = mirror;
        return sim::FramePattern::render(geometry, settings, 1234567, 3);
    }
    sim::SensorView view(std::uint32_t format, std::uint32_t mode) {
        frame(format, mode);
        sim::StreamState state = camera().streamState();
        state.format = format;
        state.mode = mode;
        return sim::SensorSettings::read(camera(), state, geometry).view;
    }
};

// The images of a frame whose sensors are stacked one under the other.
std::vector<Image> stacked(const std::vector<std::uint8_t>& f, std::uint32_t width, std::uint32_t sensors) {
    const std::uint32_t rows = static_cast<std::uint32_t>(f.size() / width / sensors);
    std::vector<Image> images(sensors);
    for (std::uint32_t i = 0; i < sensors; ++i) {
        images[i] = {width, rows, {}};
        const auto from = f.begin() + static_cast<std::ptrdiff_t>(std::size_t{width} * rows * i);
        images[i].px.assign(from, from + static_cast<std::ptrdiff_t>(std::size_t{width} * rows));
    }
    return images;
}

// The spherical camera (behind the adapter, serial 501): six Bayer images per frame, each sensor
// looking a different way round the head. Neighbours are the scene turned by the same step, and the
// first sensor is what a mode of one image of that size shows.
TEST(MultiSensor, TheSphericalCamerasSensorsEachSeeTheSceneTurnedByTheirPlaceRoundTheHead) {
    struct ModeCase {
        std::uint32_t mode, width, height, shift;
    };
    const ModeCase cases[] = {{0, 1024, 768, 170}, {2, 512, 384, 86}, {3, 256, 192, 42}, {4, 128, 96, 22}};
    Camera c("adapter", 500, 1);
    for (const ModeCase& m : cases) {
        SCOPED_TRACE(m.mode);
        const auto f = c.frame(5, m.mode);
        ASSERT_EQ(f.size(), std::size_t{m.width} * m.height * 6);
        const sim::SensorView v = c.view(5, m.mode);
        EXPECT_EQ(v.sensorWidth, m.width);
        EXPECT_EQ(v.sensorHeight, m.height);
        EXPECT_EQ(v.shift, m.shift);
        const auto images = stacked(f, m.width, 6);
        for (std::uint32_t i = 1; i < 6; ++i) {
            SCOPED_TRACE(i);
            // Unlike its neighbour as it stands, alike once turned by one step (the noise apart).
            EXPECT_GT(difference(images[i], images[i - 1], 0, 0, m.width), 10.0);
            expectAlike(images[i - 1], images[i], m.width - m.shift, 0, m.width);
            // Round the whole head: sensor i is sensor 0 turned i steps.
            expectAlike(images[0], images[i], m.width - i * m.shift % m.width, 0, m.width);
        }
    }
}

// The first sensor image is the camera's view of the plain scene: a frame of one sensor image of the
// same size and coding shows it alike.
TEST(MultiSensor, TheFirstSensorOfAStackedFrameShowsWhatOneSensorAloneWould) {
    Camera c("adapter", 500, 1);
    const auto f = c.frame(5, 3);
    sim::FrameGeometry one = c.geometry;
    one.height /= 6;
    one.frameBytes /= 6;
    one.sensors = 1;
    one.layout = sim::SensorLayout::Single;
    sim::StreamState state = c.camera().streamState();
    const auto single = sim::FramePattern::render(one, sim::SensorSettings::read(c.camera(), state, one), 1234567, 3);
    const auto images = stacked(f, 256, 6);
    Image alone{256, 192, single};
    expectAlike(images[0], alone, 0, 0, 256);
    EXPECT_GT(difference(images[1], alone, 0, 0, 256), 10.0);
}

// The two-sensor stereo camera's low-resolution mode: each 16-bit pixel carries the left sensor's
// sample, then the right's. The right sensor stands a baseline to the right, so the scene lies
// shifted left in its image; the left sensor sees what the camera's 640 x 480 Y8 mode shows.
TEST(MultiSensor, TheStereoCamerasPixelPairsHoldTwoViewsABaselineApart) {
    Camera c("stereo2", 7400001, 0);
    const auto f = c.frame(5, 1);
    ASSERT_EQ(f.size(), 640u * 480u * 2);
    EXPECT_EQ(c.geometry.coding, sim::PixelCoding::Mono16);
    const std::uint32_t baseline = static_cast<std::uint32_t>(c.view(5, 1).shift);
    EXPECT_EQ(baseline, 32u);
    const auto [left, right] = woven(f, 640);
    EXPECT_GT(difference(left, right, 0, 0, 640), 10.0);
    // Away from the edge the right image is the left one moved by the baseline.
    expectAlike(right, left, baseline, 0, 640 - baseline);
    // The edge the right sensor sees beyond the left one's view is new scene, not a copy.
    const Image y8{640, 480, c.frame(0, 5)};
    expectAlike(left, y8, 0, 0, 640);
    EXPECT_GT(difference(right, y8, 0, 0, 640), 10.0);
}

// Mirrored rows: every sensor image is flipped on its own, and the sensors keep their places.
TEST(MultiSensor, MirroredRowsFlipEachSensorsImage) {
    Camera stereo("stereo2", 7400001, 0);
    const auto [left, right] = woven(stereo.frame(5, 1), 640);
    const auto [leftMirrored, rightMirrored] = woven(stereo.frame(5, 1, true), 640);
    expectAlike(leftMirrored, flipped(left), 0, 0, 640);
    expectAlike(rightMirrored, flipped(right), 0, 0, 640);  // the part the left sensor does not see too
    // Round the head the mosaic stays where it is, so the turned views are compared with each other.
    Camera head("adapter", 500, 1);
    const auto images = stacked(head.frame(5, 3, true), 256, 6);
    for (std::uint32_t i = 1; i < 6; ++i) expectAlike(images[i], images[0], 256 - i * 42, 0, 256);
}

}  // namespace
