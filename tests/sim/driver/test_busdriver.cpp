// The simulated driver's answers, sent as raw request buffers through the OS layer's device I/O.
#include <gtest/gtest.h>

#include <thread>

#include "driver/abi.h"
#include "os/device.h"
#include "sim/driver/testbus.h"
#include "sim/support/fakecamera.h"

namespace drv = zyn::abi;
using sim::DeviceKind;
using simtest::FakeCamera;

namespace {

// Opens the device anew for each call and passes buf as both input and output, so an answer
// overwrites the request. A failed open returns its own status and leaves buf as it was.
os::Status request(const std::string& path, std::uint32_t code, std::vector<std::uint8_t>& buf,
                   std::uint32_t* bytes = nullptr) {
    os::Device dev;
    if (os::Status s = os::Device::open(path, {}, dev)) return s;
    std::uint32_t ignored = 0;
    return dev.control(code, buf.data(), static_cast<std::uint32_t>(buf.size()), buf.data(),
                       static_cast<std::uint32_t>(buf.size()), bytes ? bytes : &ignored);
}

// Builds the 36-byte header followed by count zero bytes, which a read fills with its answer. The
// count is in bytes: 8 gives a 44-byte buffer with room for two quadlets.
std::vector<std::uint8_t> asyncRequest(std::uint16_t node, std::uint32_t low, std::uint32_t count,
                                       bool byNode = false) {
    std::vector<std::uint8_t> b(drv::async::kHeaderSize + count, 0);
    drv::putU32(b.data(), drv::async::kNodeAddressing, byNode);
    drv::putU32(b.data(), drv::async::kOne, 1);
    drv::putU16(b.data(), drv::async::kNodeId, node);
    drv::putU16(b.data(), drv::async::kAddressHigh, 0xFFFF);
    drv::putU32(b.data(), drv::async::kAddressLow, low);
    drv::putU32(b.data(), drv::async::kByteCount, count);
    return b;
}

TEST(BusDriver, AsyncReadAnswersInBusOrderAndKeepsTheHeader) {
    sim::TestBus bus(simtest::cameras(FakeCamera::make(DeviceKind::ImageClass, 5)));
    bus.camera(0).setRegister(0x800, 0x0A0B0C0D);
    auto b = asyncRequest(bus.nodeId(0), 0xF0F00800, 8);
    // Copied before the call, since the reply lands in the same buffer.
    const auto header = std::vector<std::uint8_t>(b.begin(), b.begin() + 36);
    std::uint32_t bytes = 0;
    ASSERT_EQ(request(bus.path(0), drv::kAsyncRead, b, &bytes), 0u);
    EXPECT_EQ(bytes, 44u);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 36), header);
    const std::vector<std::uint8_t> data(b.begin() + 36, b.begin() + 44);
    // Each quadlet arrives most significant byte first. The second is register 0x804, which the
    // test leaves at its initial 0x80000804.
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C, 0x0D, 0x80, 0, 0x08, 0x04}));
}

TEST(BusDriver, SeparateAndOverlappingBuffersGetTheSameAnswer) {
    sim::TestBus bus(simtest::cameras(FakeCamera::make(DeviceKind::ImageClass, 5)));
    bus.camera(0).setRegister(0x800, 0x0A0B0C0D);
    // This local name hides the helper function, so the test calls dev.control itself, which also
    // lets it pass different input and output buffers.
    const auto request = asyncRequest(bus.nodeId(0), 0xF0F00800, 4);
    os::Device dev;
    ASSERT_EQ(os::Device::open(bus.path(0), {}, dev), 0u);
    std::uint32_t bytes = 0;

    // The 0xEE filling shows that the reply's header was written by the call and was not there
    // before.
    std::vector<std::uint8_t> in = request, out(40, 0xEE);
    ASSERT_EQ(dev.control(drv::kAsyncRead, in.data(), 40, out.data(), 40, &bytes), 0u);
    EXPECT_EQ(in, request);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 36),
              std::vector<std::uint8_t>(request.begin(), request.begin() + 36));
    EXPECT_EQ(drv::getQuadlet(out.data(), 36), 0x0A0B0C0Du);

    // The reply starts four bytes into the request.
    std::vector<std::uint8_t> shared(44, 0);
    // The request occupies bytes 0 to 39 and the reply 4 to 43. Writing the reply's header before
    // the request has been read would destroy fields that are still needed, such as the byte
    // count.
    std::copy(request.begin(), request.end(), shared.begin());
    ASSERT_EQ(dev.control(drv::kAsyncRead, shared.data(), 40, shared.data() + 4, 40, &bytes), 0u);
    EXPECT_EQ(drv::getU32(shared.data(), 4 + drv::async::kByteCount), 4u);
    EXPECT_EQ(drv::getQuadlet(shared.data(), 4 + 36), 0x0A0B0C0Du);
}

TEST(BusDriver, MalformedRequestsAreRefused) {
    sim::TestBus bus(simtest::cameras(FakeCamera::make(DeviceKind::ImageClass, 5)));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> buf;
        std::uint32_t code;
        os::Status expect;
    };
    auto shortData = asyncRequest(bus.nodeId(0), 0xF0F00800, 8);
    shortData.resize(40);  // says 8 bytes, carries 4
    // Four data bytes are present, so the buffer is long enough and only the count of 3 breaks a
    // rule.
    auto odd = asyncRequest(bus.nodeId(0), 0xF0F00800, 4);
    drv::putU32(odd.data(), drv::async::kByteCount, 3);
    std::vector<std::uint8_t> isoch(176, 0);
    std::vector<std::uint8_t> releaseBad(8, 0);
    // Channels run from 0 to 63, so 64 is the first number out of range.
    drv::putU32(releaseBad.data(), 0, 64);
    // The statuses keep the reasons apart: InvalidFunction for a code this device does not serve,
    // InvalidParameter for a code it knows with contents it cannot accept.
    const Case cases[] = {
        {"data shorter than its count", shortData, drv::kAsyncRead, os::status::InvalidParameter},
        {"count not in quadlets", odd, drv::kAsyncRead, os::status::InvalidParameter},
        {"header cut short", std::vector<std::uint8_t>(20), drv::kAsyncWrite, os::status::InvalidParameter},
        {"register request to a node device", std::vector<std::uint8_t>(16), drv::kRegisterRead,
         os::status::InvalidFunction},
        // Stream requests: a flag byte whose halves disagree, no channel 64, a buffer without memory,
        // a channel whose complement does not match.
        {"isochronous start", isoch, drv::kIsochStart, os::status::InvalidParameter},
        {"isochronous release", releaseBad, drv::kIsochRelease, os::status::InvalidParameter},
        {"isochronous buffer", std::vector<std::uint8_t>(48), drv::kIsochBuffer, os::status::InvalidUserBuffer},
        {"isochronous channel", std::vector<std::uint8_t>(44), drv::kIsochReleaseChannel,
         os::status::InvalidParameter},
        {"adapter request to a camera", std::vector<std::uint8_t>(8), drv::kEnumerateAdapterNode,
         os::status::InvalidFunction},
    };
    // Taken by copy because the cases are const and request needs a buffer it can write the answer
    // into.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(request(bus.path(0), c.code, c.buf), c.expect);
    }
}

TEST(BusDriver, RefusalsAndUnplugging) {
    sim::TestBus bus(simtest::cameras(FakeCamera::make(DeviceKind::ImageClass, 5),
                                      FakeCamera::make(DeviceKind::ImageClass, 6)));
    sim::RequestFaults f;
    f.refuseAll = os::status::NotReady;
    bus.camera(1).setFaults(f);
    auto b = asyncRequest(bus.nodeId(1), 0xF0F00800, 4);
    EXPECT_EQ(request(bus.path(1), drv::kAsyncRead, b), os::status::NotReady);

    const std::string path = bus.path(0);
    os::Device open;
    ASSERT_EQ(os::Device::open(path, {}, open), 0u);
    const std::uint32_t generation = bus.driver().busOf(0)->generation();
    // unplug and replug take the number given to make, here 5, while path, nodeId and camera take
    // the position, here 0. The handle opened earlier outlives the camera and its requests fail
    // with GenFailure; a new open does not find the device at all.
    ASSERT_TRUE(bus.unplug(5));
    EXPECT_EQ(bus.driver().busOf(0)->generation(), generation + 1);
    EXPECT_EQ(bus.nodeId(0), 0xFFFF);
    // A literal node id, as nodeId(0) gives 0xFFFF while the camera is away.
    std::vector<std::uint8_t> again = asyncRequest(0xFFC0, 0xF0F00800, 4);
    std::uint32_t bytes = 0;
    EXPECT_EQ(open.control(drv::kAsyncRead, again.data(), 40, again.data(), 40, &bytes),
              os::status::GenFailure);
    os::Device fresh;
    EXPECT_EQ(os::Device::open(path, {}, fresh), os::status::FileNotFound);
    ASSERT_TRUE(bus.replug(5));
    EXPECT_EQ(bus.driver().busOf(0)->generation(), generation + 2);
    EXPECT_EQ(os::Device::open(path, {}, fresh), 0u);
    EXPECT_NE(bus.nodeId(0), 0xFFFF);
    // The camera is already back on the bus, so a second replug has nothing to do and reports
    // false.
    EXPECT_FALSE(bus.replug(5));
}

TEST(BusDriver, CountsRequestsInFlightPerCamera) {
    sim::TestBus bus(simtest::cameras(FakeCamera::make(DeviceKind::ImageClass, 5)));
    EXPECT_EQ(bus.driver().maxConcurrent(0), 0u);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto b = asyncRequest(bus.nodeId(0), 0xF0F00800, 4);
                request(bus.path(0), drv::kAsyncRead, b);
            }
        });
    // Joining comes before the peak is read, so that all 800 requests are counted, and before the
    // vector goes: destroying a std::thread that is still joinable ends the program.
    for (auto& t : threads) t.join();
    // The lower bound is only 1 because the scheduler may run the threads so that no two requests
    // meet. The upper bound is 4 because each thread waits for its answer before it sends again.
    EXPECT_GE(bus.driver().maxConcurrent(0), 1u);
    EXPECT_LE(bus.driver().maxConcurrent(0), 4u);
}

TEST(BusDriver, ATestBusStandsInForTheOneBeforeIt) {
    sim::TestBus outer(simtest::cameras(FakeCamera::make(DeviceKind::ImageClass, 5)));
    const std::string outerPath = outer.path(0);
    {
        // While inner lives, its devices are the ones that can be opened. Leaving the block
        // destroys it and the outer path works again. The cameras carry different numbers, 5 and
        // 9, so that an open of the outer path is not answered by the inner camera.
        sim::TestBus inner(simtest::cameras(FakeCamera::make(DeviceKind::ImageClass, 9)));
        os::Device dev;
        EXPECT_EQ(os::Device::open(outerPath, {}, dev), os::status::FileNotFound);
        EXPECT_EQ(os::Device::open(inner.path(0), {}, dev), 0u);
    }
    os::Device dev;
    EXPECT_EQ(os::Device::open(outerPath, {}, dev), 0u);
}

}  // namespace
