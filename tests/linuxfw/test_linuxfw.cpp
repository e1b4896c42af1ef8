// The Linux firewire driver over the device emulator in this process: the same requests answered
// through the simulated bus's own paths and through /dev/fw*, byte for byte; the choice of driver;
// nodes the user may not open; streams across bus resets, an unplugged camera and a refused channel;
// the camera core's streams over the driver.
#include <errno.h>
#include <fcntl.h>
#include <linux/firewire-cdev.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zyn/vistrel.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "core/driverstream.h"
#include "core/events/zynmessagemanager.h"
#include "core/zynbusmaster.h"
#include "core/zyncamera.h"
#include "core/zyncameracontext.h"
#include "driver/abi.h"
#include "driver/interface.h"
#include "fwemu/emulator.h"
#include "linuxfw/driverchoice.h"
#include "linuxfw/linuxdriver.h"
#include "linuxfwsupport.h"
#include "os/devicechange.h"
#include "os/deviceregistry.h"
#include "sim/driver/framepattern.h"
#include "sim/driver/testbus.h"
#include "sim/support/expectedframe.h"
#include "support/slotreader.h"

namespace {

namespace abi = zyn::abi;
namespace iso = zyn::abi::isoch;
namespace st = os::status;
using namespace std::chrono_literals;

constexpr std::uint32_t kMono = 77, kColour = 78;
constexpr std::uint32_t kBase = 0xF0F00000;

using linuxfwtest::EmulatedKernel;
using Stream = linuxfwtest::DriverStream;
constexpr std::uint32_t kFrame = 640 * 480;

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The frame number the simulated camera stamps into a frame's second quadlet.
std::uint32_t stampedSequence(const std::uint8_t* d) {
    return std::uint32_t{d[4]} << 24 | std::uint32_t{d[5]} << 16 | std::uint32_t{d[6]} << 8 | d[7];
}

class LinuxDriver : public ::testing::Test {
  protected:
    void SetUp() override { fwemu::resetForTests(); }
    // The emulator in this process finds its nodes in the same device registry the driver fills;
    // tests that change the bus keep the driver's entries out of it, so the emulator sees only the
    // simulated bus below it.
    static constexpr bool kNoRegistry = false;

    // The Linux driver's path of the simulated camera with this serial.
    std::string linuxPath(linuxfw::LinuxFwDriver& driver, std::uint32_t serial) {
        for (const auto& c : driver.cameras())
            if (static_cast<std::uint32_t>(c.guid) == serial) return c.path;
        return {};
    }

    // The monochrome camera's path and node id through the driver.
    std::pair<std::string, std::uint16_t> monoCamera(linuxfw::LinuxFwDriver& driver) {
        const std::string path = linuxPath(driver, kMono);
        std::uint16_t node = 0;
        EXPECT_EQ(DriverGetNodeId(path.c_str(), &node), st::Success);
        return {path, node};
    }

    sim::TestBus bus{{"mono-fixed", kMono}, {"colour-f7", kColour}};
    EmulatedKernel kernel;
};

TEST_F(LinuxDriver, FindsTheIidcCamerasUnderTheirHostController) {
    linuxfw::LinuxFwDriver driver(kernel);
    driver.install();
    const auto cams = driver.cameras();
    ASSERT_EQ(cams.size(), 2u);
    auto& reg = os::DeviceRegistry::instance();
    for (const auto& c : cams) {
        EXPECT_EQ(c.vendor, "Zynetra Inc.");
        EXPECT_EQ(c.path.rfind("\\\\?\\firewire#", 0), 0u) << c.path;
        bool listed = false;
        for (const auto& itf : reg.interfaces(abi::kClassImageDevice)) {
            if (itf.path != c.path) continue;
            listed = true;
            const auto node = reg.node(itf.node);
            ASSERT_TRUE(node);
            const auto host = reg.node(node->parent);
            ASSERT_TRUE(host);
            EXPECT_EQ(host->properties[static_cast<std::size_t>(os::DeviceProperty::ClassGuid)],
                      std::string(abi::kClass1394HostController));
        }
        EXPECT_TRUE(listed) << c.path;
    }
    driver.uninstall();
    for (const auto& itf : reg.interfaces(abi::kClassImageDevice))
        EXPECT_EQ(itf.path.find("firewire#"), std::string::npos);
}

// Each request, once through the simulator's own path and once through /dev/fw*: the same answer.
TEST_F(LinuxDriver, AnswersEveryRequestAsTheSimulatedDriverDoes) {
    linuxfw::LinuxFwDriver driver(kernel);
    driver.install();
    for (std::size_t cam = 0; cam < 2; ++cam) {
        const std::string simPath = bus.path(cam);
        const std::string fwPath = linuxPath(driver, bus.camera(cam).identity().serial);
        ASSERT_FALSE(fwPath.empty());
        const char* paths[2] = {simPath.c_str(), fwPath.c_str()};
        std::uint16_t node[2] = {};
        for (int i = 0; i < 2; ++i) ASSERT_EQ(DriverGetNodeId(paths[i], &node[i]), st::Success);
        EXPECT_EQ(node[0], node[1]);

        const std::uint32_t addresses[] = {0xF0000400, 0xF0000410, kBase + 0x400, kBase + 0x800, kBase + 0x608};
        for (std::uint32_t a : addresses) {
            std::uint32_t v[2] = {1, 2};
            for (int i = 0; i < 2; ++i) ASSERT_EQ(DriverReadQuadlet(paths[i], node[i], a, 0xFFFF, &v[i], false), 0);
            EXPECT_EQ(v[0], v[1]) << std::hex << a;
        }
        // The whole ROM as one block.
        const auto n = static_cast<std::uint32_t>(bus.camera(cam).configRom().size());
        std::vector<std::uint32_t> block[2] = {std::vector<std::uint32_t>(n), std::vector<std::uint32_t>(n)};
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(DriverReadBlock(paths[i], node[i], 0xF0000400, 0xFFFF, block[i].data(), n), st::Success);
        EXPECT_EQ(block[0], block[1]);

        // Written through /dev/fw*, read back through the simulator.
        std::uint32_t brightness = 0;
        ASSERT_EQ(DriverReadQuadlet(paths[0], node[0], kBase + 0x800, 0xFFFF, &brightness, false), 0);
        const std::uint32_t wanted = (brightness & ~0xFFFu) | 0x021;
        ASSERT_EQ(DriverWriteQuadlet(paths[1], node[1], kBase + 0x800, 0xFFFF, wanted, false), st::Success);
        std::uint32_t back = 0;
        ASSERT_EQ(DriverReadQuadlet(paths[0], node[0], kBase + 0x800, 0xFFFF, &back, false), 0);
        EXPECT_EQ(back, wanted);

        std::uint32_t offset[2] = {}, vendor[2] = {}, chip[2] = {}, vs[2] = {}, ms[2] = {};
        char vt[2][64] = {}, mt[2][64] = {};
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(DriverGetConfigRomParts(paths[i], node[i], nullptr, nullptr, nullptr, nullptr, nullptr, &vs[i],
                                              &ms[i]),
                      st::Success);
            vs[i] = ms[i] = 64;
            ASSERT_EQ(DriverGetConfigRomParts(paths[i], node[i], &offset[i], &vendor[i], &chip[i], vt[i], mt[i],
                                              &vs[i], &ms[i]),
                      st::Success);
        }
        EXPECT_EQ(offset[0], offset[1]);
        EXPECT_EQ(vendor[0], vendor[1]);
        EXPECT_EQ(chip[0], chip[1]);
        EXPECT_STREQ(vt[0], vt[1]);
        EXPECT_STREQ(mt[0], mt[1]);

        std::uint32_t speed[2] = {node[0], node[1]};
        for (int i = 0; i < 2; ++i) ASSERT_EQ(DriverGetMaxSpeed(paths[i], &speed[i]), st::Success);
        EXPECT_EQ(speed[0], speed[1]);
        EXPECT_EQ(DriverSetAsyncSpeed(paths[1], 4), st::Success);
        EXPECT_EQ(DriverSetAsyncSpeed(paths[1], 3), st::InvalidParameter);

        // What the kernel does not offer is refused as unsupported.
        std::uint32_t phy = 0;
        EXPECT_EQ(DriverReadPhyRegister(paths[1], node[1], 0, 0, 1, &phy), st::InvalidFunction);
        std::uint8_t cpu[abi::kProcessorRequestSize] = {};
        EXPECT_EQ(DriverReadProcessorRegister(paths[1], cpu), st::InvalidFunction);
    }
    // A broadcast write reaches every camera on the bus.
    const std::string fw = linuxPath(driver, kMono);
    std::uint32_t before = 0;
    ASSERT_EQ(DriverReadQuadlet(bus.path(1).c_str(), bus.nodeId(1), kBase + 0x800, 0xFFFF, &before, false), 0);
    const std::uint32_t both = (before & ~0xFFFu) | 0x033;
    ASSERT_EQ(DriverWriteQuadlet(fw.c_str(), bus.nodeId(0), kBase + 0x800, 0xFFFF, both, true), st::Success);
    for (std::size_t cam = 0; cam < 2; ++cam) {
        std::uint32_t now = 0;
        ASSERT_EQ(DriverReadQuadlet(bus.path(cam).c_str(), bus.nodeId(cam), kBase + 0x800, 0xFFFF, &now, false), 0);
        EXPECT_EQ(now & 0xFFF, 0x033u) << cam;
    }

    // Addresses a camera lacks fail alike through both.
    std::uint32_t v = 0;
    EXPECT_NE(DriverReadQuadlet(fw.c_str(), 0, 0xF0F0FFF0, 0xFFFF, &v, false), st::Success);

    // The topology: one self-ID per node, as many as the bus has, the map's CRC right.
    std::vector<std::uint32_t> map;
    ASSERT_EQ(DriverReadTopologyMap(fw.c_str(), map), st::Success);
    ASSERT_EQ(map.size(), 3u);  // the host and two cameras
    for (std::size_t i = 0; i < map.size(); ++i) EXPECT_EQ(map[i] & 0xFF, 0x80u | i) << i;
}

TEST_F(LinuxDriver, ANodeThatMayNotBeOpenedIsReportedWithTheFix) {
    linuxfw::LinuxFwDriver probe(kernel);
    probe.scan();
    ASSERT_EQ(probe.cameras().size(), 2u);
    const int mono = probe.cameras()[0].index;
    kernel.denied = {mono};
    linuxfw::LinuxFwDriver driver(kernel);
    driver.scan();
    EXPECT_EQ(driver.cameras().size(), 1u);
    ASSERT_EQ(driver.denied().size(), 1u);
    EXPECT_EQ(driver.denied()[0].index, mono);
    const std::string advice = linuxfw::permissionAdvice(driver.denied()[0]);
    EXPECT_NE(advice.find("/dev/fw" + std::to_string(mono)), std::string::npos) << advice;
    EXPECT_NE(advice.find("udev rule"), std::string::npos) << advice;

    // Nothing openable at all: the simulated bus, and the choice says why.
    for (const auto& c : probe.cameras()) kernel.denied.insert(c.index);
    const auto choice = linuxfw::chooseDriver(kernel, nullptr);
    EXPECT_EQ(choice.name, "sim");
    EXPECT_EQ(choice.denied.size(), 2u);
    EXPECT_NE(choice.reason.find("may open"), std::string::npos) << choice.reason;
}

TEST_F(LinuxDriver, TheDriverIsChosenByTheEnvironmentOrByTheBus) {
    struct Case {
        const char* asked;
        bool cameras;
        const char* name;
        const char* reasonHas;
    } cases[] = {
        {"linux", true, "linux", "ZYN_DRIVER=linux"}, {"sim", true, "sim", "ZYN_DRIVER=sim"},
        {nullptr, true, "linux", "2 IIDC cameras"},   {"", true, "linux", "2 IIDC cameras"},
        {"usb", true, "linux", "neither linux nor sim"}, {nullptr, false, "sim", "no IIDC camera"},
        {"linux", false, "linux", "0 IIDC cameras"},
    };
    for (const Case& c : cases) {
        kernel.denied.clear();
        if (!c.cameras)
            for (int i : fwemu::presentDevices()) kernel.denied.insert(i);
        const auto choice = linuxfw::chooseDriver(kernel, c.asked);
        EXPECT_EQ(choice.name, c.name) << (c.asked ? c.asked : "(unset)");
        EXPECT_NE(choice.reason.find(c.reasonHas), std::string::npos) << choice.reason;
    }
}

// The Linux driver asked for with no camera to open says what to look at: the kernel's modules when
// there is no /dev/fw* at all, the camera when only other nodes are there.
TEST_F(LinuxDriver, AskedForWithNoCameraTheChoiceSaysWhatToLookAt) {
    struct Nodes : EmulatedKernel {
        std::vector<int> shown;
        std::vector<int> devices() override { return shown; }
    } kernel;
    EXPECT_EQ(linuxfw::chooseDriver(kernel, "linux").advice.find("no /dev/fw* devices: load"), 0u);
    kernel.shown = {fwemu::presentDevices().front()};  // the host controller alone
    const std::string advice = linuxfw::chooseDriver(kernel, "linux").advice;
    EXPECT_EQ(advice.find("1 firewire node on /dev/fw*, none an IIDC camera"), 0u) << advice;
    // With cameras, or with the simulated bus, there is nothing to say.
    EXPECT_EQ(linuxfw::chooseDriver(this->kernel, "linux").advice, "");
    EXPECT_EQ(linuxfw::chooseDriver(kernel, "sim").advice, "");
}

TEST_F(LinuxDriver, FramesKeepComingAcrossABusReset) {
    linuxfw::LinuxFwDriver driver(kernel);
    driver.install(kNoRegistry);
    const std::string path = linuxPath(driver, kMono);
    std::uint16_t node = 0;
    ASSERT_EQ(DriverGetNodeId(path.c_str(), &node), st::Success);
    std::atomic<int> resets{0};
    const auto sub = os::DeviceChangeNotifier::instance().subscribe([&](const os::DeviceChange& c) {
        if (c.kind == os::DeviceChangeKind::BusReset) ++resets;
    });
    {
        Stream s(path, node);
        ASSERT_EQ(s.started, st::Success);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(s.next(), std::make_pair(st::Success, kFrame)) << i;

        const int local = fwemu::presentDevices().front();
        const int fd = kernel.open(local, O_RDWR);
        ASSERT_GE(fd, 0);
        fw_cdev_initiate_bus_reset r{FW_CDEV_SHORT_RESET};
        ASSERT_EQ(kernel.ioctl(fd, FW_CDEV_IOC_INITIATE_BUS_RESET, &r), 0);
        EXPECT_TRUE(eventually([&] { return resets.load() > 0; }));
        // Requests made with the old generation are asked again with the new one.
        std::uint32_t v = 0;
        EXPECT_EQ(DriverReadQuadlet(path.c_str(), node, kBase + 0x614, 0xFFFF, &v, false), st::Success);
        int good = 0;
        for (int i = 0; i < 6; ++i) good += s.next() == std::make_pair(st::Success, kFrame);
        EXPECT_GE(good, 5);
        kernel.close(fd);
    }
    os::DeviceChangeNotifier::instance().unsubscribe(sub);
}

// An unpaced camera sends its next frame as soon as it can; a host with one buffer that hands it back
// a little late still gets every frame: the frame waits in the ring for the buffer.
TEST_F(LinuxDriver, AHostThatHandsItsBufferBackLateLosesNoFrame) {
    bus.driver().isochronous().setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    linuxfw::LinuxFwDriver driver(kernel);
    driver.install(kNoRegistry);
    const std::string path = linuxPath(driver, kMono);
    std::uint16_t node = 0;
    ASSERT_EQ(DriverGetNodeId(path.c_str(), &node), st::Success);
    Stream s(path, node, {}, true, 0, 1);
    ASSERT_EQ(s.started, st::Success);
    std::uint32_t sequence = 0;
    auto look = [&](const std::uint8_t* d, std::uint32_t) { sequence = stampedSequence(d); };
    ASSERT_EQ(s.next(3000ms, 3ms, look), std::make_pair(st::Success, kFrame));
    const std::uint64_t brokenBefore = driver.brokenFrames(path);
    const std::uint32_t first = sequence;
    for (std::uint32_t i = 1; i <= 8; ++i) {
        ASSERT_EQ(s.next(3000ms, 3ms, look), std::make_pair(st::Success, kFrame)) << i;
        EXPECT_EQ(sequence, first + i);
    }
    EXPECT_EQ(driver.brokenFrames(path), brokenBefore);
}

// Frames lost whole on their way (here two the camera sends without data, as a ring overrun drops a
// frame's packets, sync packet and all) leave a gap in the frame numbers: the driver counts frame
// periods from the cycles of the frames' first packets, as the camera sends them on the bus, so its
// numbers keep following the camera's own (stamped in each frame).
TEST_F(LinuxDriver, FramesLostWholeLeaveAGapInTheFrameNumbers) {
    linuxfw::LinuxFwDriver driver(kernel);
    driver.install(kNoRegistry);
    const auto [path, node] = monoCamera(driver);
    Stream s(path, node);
    ASSERT_EQ(s.started, st::Success);
    std::uint32_t stamp = 0;
    auto look = [&](const std::uint8_t* d, std::uint32_t) { stamp = stampedSequence(d); };
    ASSERT_EQ(s.next(3000ms, 0ms, look), std::make_pair(st::Success, kFrame));
    const std::uint32_t firstStamp = stamp, firstNumber = s.lastSequence();
    bool gap = false;
    for (int i = 0; i < 8; ++i) {
        if (i == 2) {
            sim::IsochFaults lost;
            lost.zeroByteFrames = 2;
            bus.driver().isochronous().setFaults(lost);
        }
        ASSERT_EQ(s.next(3000ms, 0ms, look), std::make_pair(st::Success, kFrame)) << i;
        EXPECT_EQ(s.lastSequence() - firstNumber, stamp - firstStamp) << i;
        gap = gap || stamp - firstStamp > static_cast<std::uint32_t>(i + 1);
    }
    EXPECT_TRUE(gap);  // frames were lost
}

// A 2448 x 2048 frame comes from the camera in many pieces, each cut into 8192-byte packets: it
// arrives whole and in order, and so do the frames after it.
TEST(LinuxDriverLarge, AFrameOfManyPiecesArrivesWholeAndInOrder) {
    fwemu::resetForTests();
    sim::TestBus bus{{"mono-5mp", 5555}};
    bus.driver().isochronous().setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    EmulatedKernel kernel;
    linuxfw::LinuxFwDriver driver(kernel);
    driver.install(false);
    ASSERT_EQ(driver.cameras().size(), 1u);
    const std::string path = driver.cameras()[0].path;
    std::uint16_t node = 0;
    ASSERT_EQ(DriverGetNodeId(path.c_str(), &node), st::Success);
    // Format 7 mode 0 at full size, as the camera powered up.
    constexpr std::uint32_t kWidth = 2448, kHeight = 2048, kPacket = 8192;
    Stream s(path, node, {kPacket, kWidth * kHeight, 8}, true, 0, 2);
    ASSERT_EQ(s.started, st::Success);
    const auto& camera = bus.camera(0);
    // Rendering the expected picture keeps this host from keeping up: a frame that lost packets to
    // that comes back empty (a broken frame), and only whole ones are compared.
    int whole = 0;
    for (int f = 0; f < 20 && whole < 3; ++f) {
        int wrong = -1;
        auto look = [&](const std::uint8_t* d, std::uint32_t bytes) {
            if (bytes == 0) return;
            const auto expected = simtest::expectedFrame(camera, stampedSequence(d));
            if (expected.size() != std::size_t{kWidth} * kHeight) return;
            // The chart's left part, every 32 rows (each piece holds about 200), away from the turning bar.
            wrong = 0;
            for (std::uint32_t y = 8; y < kHeight; y += 32)
                for (std::uint32_t x = 0; x < 600; x += 6)
                    wrong += std::abs(int{d[y * kWidth + x]} - int{expected[y * kWidth + x]}) > 8;
        };
        // The camera renders its 5-megapixel scene before the first frame: about ten seconds under
        // the thread sanitizer, longer on a busy machine.
        const auto got = s.next(60000ms, 0ms, look);
        ASSERT_EQ(got.first, st::Success) << f;
        if (got.second == 0) continue;
        ++whole;
        EXPECT_EQ(got.second, (kWidth * kHeight + kPacket - 1) / kPacket * kPacket) << f;
        EXPECT_EQ(wrong, 0) << "frame " << f;
    }
    EXPECT_EQ(whole, 3);
}

TEST_F(LinuxDriver, AnUnpluggedCameraEndsItsStreamAndComesBackUnderItsPath) {
    linuxfw::LinuxFwDriver driver(kernel);
    driver.install(kNoRegistry);
    const std::string path = linuxPath(driver, kMono);
    std::uint16_t node = 0;
    ASSERT_EQ(DriverGetNodeId(path.c_str(), &node), st::Success);
    std::vector<os::DeviceChange> seen;
    std::mutex m;
    const auto sub = os::DeviceChangeNotifier::instance().subscribe([&](const os::DeviceChange& c) {
        std::lock_guard lock(m);
        seen.push_back(c);
    });
    // Both the simulated bus and the driver above it report the change.
    auto saw = [&](os::DeviceChangeKind kind) {
        std::lock_guard lock(m);
        return std::count_if(seen.begin(), seen.end(),
                             [&](const auto& c) { return c.kind == kind && c.serialNumber == kMono; }) == 2;
    };
    {
        Stream s(path, node);
        ASSERT_EQ(s.started, st::Success);
        EXPECT_EQ(s.next().first, st::Success);
        ASSERT_TRUE(bus.unplug(kMono));
        // What the stream waits for fails; the camera is gone from the driver and the registry.
        os::Status last = st::Success;
        for (int i = 0; i < 8 && last == st::Success; ++i) last = s.next().first;
        EXPECT_EQ(last, st::GenFailure);
        EXPECT_TRUE(eventually([&] { return linuxPath(driver, kMono).empty(); }));
        EXPECT_TRUE(eventually([&] { return saw(os::DeviceChangeKind::Removal); }));
        std::uint32_t v = 0;
        EXPECT_NE(DriverReadQuadlet(path.c_str(), node, kBase + 0x400, 0xFFFF, &v, false), st::Success);
    }
    ASSERT_TRUE(bus.replug(kMono));
    EXPECT_TRUE(eventually([&] { return linuxPath(driver, kMono) == path; }));
    EXPECT_TRUE(eventually([&] { return saw(os::DeviceChangeKind::Arrival); }));
    std::uint32_t v = 0;
    EXPECT_EQ(DriverReadQuadlet(path.c_str(), 0, kBase + 0x400, 0xFFFF, &v, false), st::Success);
    os::DeviceChangeNotifier::instance().unsubscribe(sub);
}

TEST_F(LinuxDriver, AChannelAnotherStreamHoldsIsRefused) {
    linuxfw::LinuxFwDriver driver(kernel);
    driver.install(kNoRegistry);
    const std::string mono = linuxPath(driver, kMono), colour = linuxPath(driver, kColour);
    std::uint16_t monoNode = 0, colourNode = 0;
    ASSERT_EQ(DriverGetNodeId(mono.c_str(), &monoNode), st::Success);
    ASSERT_EQ(DriverGetNodeId(colour.c_str(), &colourNode), st::Success);
    Stream first(mono, monoNode);
    ASSERT_EQ(first.started, st::Success);
    {
        Stream taken(colour, colourNode, {}, false, first.channel());
        EXPECT_EQ(taken.started, st::NoSystemResources);
    }
    Stream other(colour, colourNode);
    ASSERT_EQ(other.started, st::Success);
    EXPECT_NE(other.channel(), first.channel());
    EXPECT_EQ(first.next(), std::make_pair(st::Success, kFrame));
}

}  // namespace

// The camera core over the driver, as hosts use it: the simulated bus is only what the emulator
// (the kernel) sees, so its entries leave the registry once the emulator has found its nodes and
// the core enumerates the driver's cameras alone.
class CoreOverLinux : public LinuxDriver {
  protected:
    void SetUp() override {
        LinuxDriver::SetUp();
        ASSERT_FALSE(fwemu::presentDevices().empty());  // the emulator scans the simulated bus now
        os::DeviceRegistry::instance().removeOwner(sim::SimulatedSystem::kOwner);
        driver.install();
        ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
    }
    void TearDown() override {
        vistrelStop(&ctx);
        driver.uninstall();
    }
    linuxfw::LinuxFwDriver driver{kernel};
    ZYNCameraContext ctx{99};  // a context kind that takes any camera
};

TEST_F(CoreOverLinux, FramesCarryTheCamerasPictureWholeAndInSegmentsAndAcrossABusReset) {
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, kMono), 0u);
    EXPECT_EQ(std::string(ctx.shared.camera->reg().devicePath()).find("firewire#"), 4u);
    auto checkFrames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ImageRecord image{};
            ASSERT_EQ(vistrelGrabImage(&ctx, &image, 3000), 0u) << i;
            ASSERT_EQ(image.columns, 640);
            ASSERT_EQ(image.rows, 480);
            // Points away from the scene's turning bar; the sensor's noise moves them a little.
            const auto expected = simtest::expectedFrame(
                bus.driver().camera(static_cast<std::size_t>(bus.driver().cameraIndex(kMono))), image.opaque1[0]);
            for (const auto& [x, y] : {std::pair{320u, 240u}, std::pair{639u, 479u}, std::pair{5u, 400u}})
                EXPECT_NEAR(image.data[y * 640 + x], expected[y * 640 + x], 8) << x << "," << y;
            vistrelReleaseImage(&ctx, &image);
        }
    };
    ASSERT_EQ(vistrelStartLockLatest(&ctx), 0u);
    checkFrames(3);

    const int fd = kernel.open(fwemu::presentDevices().front(), O_RDWR);
    ASSERT_GE(fd, 0);
    fw_cdev_initiate_bus_reset r{FW_CDEV_SHORT_RESET};
    ASSERT_EQ(kernel.ioctl(fd, FW_CDEV_IOC_INITIATE_BUS_RESET, &r), 0);
    kernel.close(fd);
    checkFrames(4);
    EXPECT_EQ(vistrelStop(&ctx), 0u);

    // Segments of 100000 bytes: a frame is whole only when every segment arrived.
    ctx.segmentedTransferWanted = 1;
    ctx.largestSegment = 100000;
    ASSERT_EQ(vistrelStartLockNext(&ctx), 0u);
    ASSERT_EQ(ctx.segmentedTransferActive, 1u);
    checkFrames(3);
}

TEST_F(CoreOverLinux, AStreamThatFindsNoBandwidthDoesNotStart) {
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, kMono), 0u);
    // Another holder takes nearly all of the bus's bandwidth.
    const std::string colour = linuxPath(driver, kColour);
    std::uint16_t node = 0;
    ASSERT_EQ(DriverGetNodeId(colour.c_str(), &node), st::Success);
    linuxfwtest::DriverStream hog(colour, node, {3800, 3800 * 10, 4});
    ASSERT_EQ(hog.started, st::Success);
    EXPECT_EQ(vistrelStartLockLatest(&ctx), static_cast<std::uint32_t>(VistrelNoResources));
    ImageRecord image{};
    EXPECT_NE(vistrelGrabImage(&ctx, &image, 200), 0u);
}

TEST_F(LinuxDriver, ABusResetReachesTheBusMessageLog) {
    ZYNSingletonRef<ZYNMessageManager> manager;
    coretest::SlotReader reader(*manager, ZYNMessageManager::kBusSlot);
    ASSERT_EQ(reader.created(), 0u);
    linuxfw::LinuxFwDriver driver(kernel);
    driver.install(kNoRegistry);
    std::atomic<int> resets{0};
    const auto sub = os::DeviceChangeNotifier::instance().subscribe([&](const os::DeviceChange& c) {
        if (c.kind == os::DeviceChangeKind::BusReset) ++resets;
    });
    const int fd = kernel.open(fwemu::presentDevices().front(), O_RDWR);
    ASSERT_GE(fd, 0);
    fw_cdev_initiate_bus_reset r{FW_CDEV_LONG_RESET};
    ASSERT_EQ(kernel.ioctl(fd, FW_CDEV_IOC_INITIATE_BUS_RESET, &r), 0);
    kernel.close(fd);
    EXPECT_TRUE(eventually([&] { return resets.load() > 0; }));
    os::DeviceChangeNotifier::instance().unsubscribe(sub);
    const auto reset = reader.next();
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->kind, BusEventReset);
    EXPECT_EQ(reset->body.reset.busNumber, 0);
}

// The local node serves TOPOLOGY_MAP: a branched bus (the host, a repeater and the cameras behind it)
// reaches the Topology page as the simulated bus's own self-IDs, not as a chain of its nodes.
TEST(LinuxDriverTopology, TheLocalNodeServesTheSelfIdsOfABranchedBus) {
    fwemu::resetForTests();
    sim::TestBus bus{{"adapter", 100}};
    EmulatedKernel kernel;
    linuxfw::LinuxFwDriver driver(kernel);
    driver.install(false);
    const auto cams = driver.cameras();
    ASSERT_FALSE(cams.empty());
    std::vector<std::uint32_t> simulated, overKernel;
    ASSERT_EQ(DriverReadTopologyMap(bus.path(0).c_str(), simulated), st::Success);
    ASSERT_EQ(DriverReadTopologyMap(cams[0].path.c_str(), overKernel), st::Success);
    ASSERT_GE(simulated.size(), 5u);  // five nodes, the repeater with a second packet for its ports
    EXPECT_EQ(overKernel, simulated);
    driver.uninstall();
}

