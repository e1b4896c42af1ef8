// The firewire device emulator seen through its descriptors: what GET_INFO and transactions answer,
// generations across bus resets, nodes that leave, faults of the simulated cameras, iso resources
// two holders contend for, the receive context's packet handling, and the errno of every bad use.
#include <fcntl.h>
#include <linux/firewire-cdev.h>
#include <linux/firewire-constants.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "fwemu/emulator.h"
#include "fwemu/isocontext.h"
#include "sim/driver/testbus.h"

namespace {

constexpr std::uint64_t kCsr = 0xFFFFF0000000ull;
constexpr std::uint64_t kRom = kCsr + 0x400;
constexpr std::uint64_t kChannelsHi = kCsr + 0x224;
constexpr std::uint64_t kBandwidth = kCsr + 0x220;
// The simulated cameras' command registers start at base 0xF0F00000.
constexpr std::uint64_t kBrightness = 0xFFFFF0F00800ull;
constexpr std::uint64_t kNoRegister = 0xFFFFF0F0FFF0ull;

std::uint32_t be(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct Event {
    std::vector<std::uint8_t> bytes;
    std::uint32_t type() const { return reinterpret_cast<const fw_cdev_event_common*>(bytes.data())->type; }
    template <typename T>
    const T& as() const { return *reinterpret_cast<const T*>(bytes.data()); }
    std::uint32_t quadlet(std::size_t i) const {
        const auto& r = as<fw_cdev_event_response>();
        const auto* b = reinterpret_cast<const std::uint8_t*>(r.data) + 4 * i;
        return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    }
};

std::optional<Event> nextEvent(int fd, int timeoutMs = 5000) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return std::nullopt;
    Event e;
    e.bytes.resize(65536);
    const ssize_t n = fwemu::read(fd, e.bytes.data(), e.bytes.size());
    if (n <= 0) return std::nullopt;
    e.bytes.resize(static_cast<std::size_t>(n));
    return e;
}

// The next event of a type, skipping others (bus resets among them).
std::optional<Event> nextOfType(int fd, std::uint32_t type, int timeoutMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        auto e = nextEvent(fd, timeoutMs);
        if (!e) return std::nullopt;
        if (e->type() == type) return e;
    }
    return std::nullopt;
}

fw_cdev_get_info info(int fd, std::uint32_t version = 5, fw_cdev_event_bus_reset* reset = nullptr,
                      std::vector<std::uint32_t>* rom = nullptr) {
    fw_cdev_get_info a{};
    a.version = version;
    if (rom) {
        rom->assign(256, 0);
        a.rom = reinterpret_cast<std::uintptr_t>(rom->data());
        a.rom_length = 1024;
    }
    a.bus_reset = reinterpret_cast<std::uintptr_t>(reset);
    a.bus_reset_closure = 0xB05;
    EXPECT_EQ(fwemu::ioctl(fd, FW_CDEV_IOC_GET_INFO, &a), 0);
    if (rom) rom->resize(a.rom_length / 4);
    return a;
}

std::uint32_t generationOf(int fd) {
    fw_cdev_event_bus_reset r{};
    info(fd, 5, &r);
    return r.generation;
}

// One transaction: the response event it produced.
std::optional<Event> transact(int fd, std::uint32_t tcode, std::uint64_t offset, std::vector<std::uint32_t> data,
                              std::uint32_t length, std::uint32_t generation, unsigned long request = FW_CDEV_IOC_SEND_REQUEST) {
    std::vector<std::uint8_t> bytes(data.size() * 4);
    for (std::size_t i = 0; i < data.size(); ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<std::uint8_t>(data[i] >> (24 - 8 * b));
    fw_cdev_send_request r{};
    r.tcode = tcode;
    r.length = length;
    r.offset = offset;
    r.closure = 0xC105;
    r.data = reinterpret_cast<std::uintptr_t>(bytes.data());
    r.generation = generation;
    if (fwemu::ioctl(fd, request, &r) != 0) return std::nullopt;
    auto e = nextOfType(fd, FW_CDEV_EVENT_RESPONSE);
    if (e) {
        EXPECT_EQ(e->as<fw_cdev_event_response>().closure, 0xC105u);
    }
    return e;
}

std::uint32_t rcodeOf(const std::optional<Event>& e) {
    return e ? e->as<fw_cdev_event_response>().rcode : 0xFFFF;
}

// Opens every descriptor a test asks for and closes them at the end.
class Emulator : public ::testing::Test {
  protected:
    // The emulator scans the bus at its first use after this: the test's own bus.
    void SetUp() override { fwemu::resetForTests(); }
    int openDevice(int index, int flags = O_RDWR) {
        const int fd = fwemu::open(index, flags);
        if (fd >= 0) fds_.push_back(fd);
        return fd;
    }
    void closeDevice(int fd) {
        fwemu::close(fd);
        fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    }
    void TearDown() override {
        for (int fd : fds_) fwemu::close(fd);
    }
    std::vector<int> fds_;
};

TEST(DevicePaths, OnlyTheDeviceNamesOfDevAreEmulated) {
    struct Case {
        const char* path;
        int index;
    } cases[] = {
        {"/dev/fw0", 0}, {"/dev/fw12", 12}, {"/dev//fw3", 3}, {"/dev/./fw4", 4}, {"/dev/fw", -1},
        {"/dev/fw01", -1}, {"/dev/fwx", -1}, {"/dev/fw1/", -1}, {"/devfw1", -1}, {"/dev/fw99999", -1},
        {"fw1", -1}, {"/dev/fw1a", -1}, {"/dev/video0", -1}, {nullptr, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(fwemu::deviceIndexOfPath(c.path), c.index) << (c.path ? c.path : "null");
}

TEST_F(Emulator, GetInfoGivesTheNodesRomResetRecordAndTheKernelsVersion) {
    sim::TestBus bus{{"colour-f7", 1234}, {"mono-fixed", 77}};
    EXPECT_EQ(fwemu::presentDevices(), (std::vector<int>{0, 1, 2}));
    const int local = openDevice(0), camera = openDevice(1);
    ASSERT_GE(local, 0);
    ASSERT_GE(camera, 0);

    fw_cdev_event_bus_reset reset{};
    std::vector<std::uint32_t> rom;
    const fw_cdev_get_info a = info(camera, 4, &reset, &rom);
    EXPECT_EQ(a.version, fwemu::kKernelVersion);
    EXPECT_EQ(a.card, 0u);
    ASSERT_GE(rom.size(), 5u);
    EXPECT_EQ(rom[1], 0x31333934u);  // "1394"
    EXPECT_EQ(rom[4], 1234u);         // chip id low: the serial number
    EXPECT_EQ(reset.closure, 0xB05u);
    EXPECT_EQ(reset.type, static_cast<std::uint32_t>(FW_CDEV_EVENT_BUS_RESET));
    EXPECT_EQ(reset.node_id, bus.nodeId(0));
    EXPECT_EQ(reset.local_node_id, reset.root_node_id);
    EXPECT_EQ(reset.irm_node_id, reset.local_node_id);
    EXPECT_NE(reset.node_id, reset.local_node_id);

    // The local node's ROM, and a ROM buffer shorter than the ROM: filled as far as it goes.
    fw_cdev_event_bus_reset localReset{};
    info(local, 5, &localReset);
    EXPECT_EQ(localReset.node_id, localReset.local_node_id);
    std::uint32_t two[3] = {0, 0, 0xDEAD};
    fw_cdev_get_info shortRom{};
    shortRom.version = 5;
    shortRom.rom = reinterpret_cast<std::uintptr_t>(two);
    shortRom.rom_length = 8;
    ASSERT_EQ(fwemu::ioctl(camera, FW_CDEV_IOC_GET_INFO, &shortRom), 0);
    EXPECT_EQ(shortRom.rom_length, 4 * rom.size());
    EXPECT_EQ(two[1], rom[1]);
    EXPECT_EQ(two[2], 0xDEADu);

    // Speed codes: the colour camera is S800, the monochrome one S400.
    EXPECT_EQ(fwemu::ioctl(camera, FW_CDEV_IOC_GET_SPEED, nullptr), SCODE_800);
    const int mono = openDevice(2);
    EXPECT_EQ(fwemu::ioctl(mono, FW_CDEV_IOC_GET_SPEED, nullptr), SCODE_400);
}

TEST_F(Emulator, ReadsWritesAndTheirResponseCodes) {
    sim::TestBus bus{{"colour-f7", 1234}};
    const int fd = openDevice(1);
    std::vector<std::uint32_t> rom;
    info(fd, 5, nullptr, &rom);
    const std::uint32_t g = generationOf(fd);

    auto q = transact(fd, TCODE_READ_QUADLET_REQUEST, kRom, {}, 4, g);
    ASSERT_TRUE(q);
    EXPECT_EQ(rcodeOf(q), RCODE_COMPLETE);
    EXPECT_EQ(q->as<fw_cdev_event_response>().length, 4u);
    EXPECT_EQ(q->quadlet(0), rom[0]);  // the payload in bus order

    auto block = transact(fd, TCODE_READ_BLOCK_REQUEST, kRom, {}, 20, g);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->as<fw_cdev_event_response>().length, 20u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(block->quadlet(i), rom[i]);

    auto before = transact(fd, TCODE_READ_QUADLET_REQUEST, kBrightness, {}, 4, g);
    const std::uint32_t wanted = (before->quadlet(0) & ~0xFFFu) | 0x21;
    EXPECT_EQ(rcodeOf(transact(fd, TCODE_WRITE_QUADLET_REQUEST, kBrightness, {wanted}, 4, g)), RCODE_COMPLETE);
    EXPECT_EQ(transact(fd, TCODE_READ_QUADLET_REQUEST, kBrightness, {}, 4, g)->quadlet(0) & 0xFFF, 0x21u);
    EXPECT_EQ(bus.camera(0).registerValue(0x800) & 0xFFF, 0x21u);

    EXPECT_EQ(rcodeOf(transact(fd, TCODE_READ_QUADLET_REQUEST, kNoRegister, {}, 4, g)), RCODE_ADDRESS_ERROR);
    // The cameras take no lock transactions.
    EXPECT_EQ(rcodeOf(transact(fd, TCODE_LOCK_COMPARE_SWAP, kBrightness, {0, 1}, 8, g)), RCODE_TYPE_ERROR);
}

TEST_F(Emulator, DescriptorsAreReadableInPollSelectAndEpollWhileEventsWait) {
    sim::TestBus bus{{"colour-f7", 1234}};
    const int fd = openDevice(1, O_RDWR | O_NONBLOCK);
    const std::uint32_t g = generationOf(fd);
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    epoll_event want{};
    want.events = EPOLLIN;
    want.data.fd = fd;
    ASSERT_EQ(epoll_ctl(ep, EPOLL_CTL_ADD, fd, &want), 0);
    auto readable = [&] {
        pollfd p{fd, POLLIN, 0};
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval now{0, 0};
        epoll_event got{};
        const bool byPoll = poll(&p, 1, 0) == 1, bySelect = select(fd + 1, &set, nullptr, nullptr, &now) == 1;
        const bool byEpoll = epoll_wait(ep, &got, 1, 0) == 1;
        EXPECT_EQ(byPoll, bySelect);
        EXPECT_EQ(byPoll, byEpoll);
        return byPoll;
    };
    EXPECT_FALSE(readable());
    for (int i = 0; i < 2; ++i) {
        fw_cdev_send_request r{TCODE_READ_QUADLET_REQUEST, 4, kRom, static_cast<std::uint64_t>(i), 0, g};
        ASSERT_EQ(fwemu::ioctl(fd, FW_CDEV_IOC_SEND_REQUEST, &r), 0);
    }
    EXPECT_TRUE(readable());
    std::uint8_t buffer[64];
    EXPECT_GT(fwemu::read(fd, buffer, sizeof buffer), 0);
    EXPECT_TRUE(readable());  // one still waits
    // A buffer too small for the event takes its start; the rest is gone.
    EXPECT_EQ(fwemu::read(fd, buffer, 8), 8);
    EXPECT_EQ(reinterpret_cast<const fw_cdev_event_common*>(buffer)->closure, 1u);
    EXPECT_FALSE(readable());
    close(ep);
}

TEST_F(Emulator, CameraFaultsShowAsResponseCodes) {
    struct Case {
        const char* what;
        sim::RequestFaults faults;
        std::uint32_t tcode, length, rcode;
    } cases[] = {
        {"data error", {1, false, std::nullopt, std::nullopt, 0, false}, TCODE_READ_QUADLET_REQUEST, 4, RCODE_DATA_ERROR},
        {"block timeout", {0, true, std::nullopt, std::nullopt, 0, false}, TCODE_READ_BLOCK_REQUEST, 16, RCODE_CANCELLED},
        {"refused writes", {0, false, std::nullopt, os::status::AccessDenied, 0, false}, TCODE_WRITE_QUADLET_REQUEST, 4,
         RCODE_TYPE_ERROR},
        {"refused everything", {0, false, os::status::GenFailure, std::nullopt, 0, false}, TCODE_READ_QUADLET_REQUEST, 4,
         RCODE_ADDRESS_ERROR},
    };
    sim::TestBus bus{{"mono-fixed", 77}};
    const int fd = openDevice(1);
    const std::uint32_t g = generationOf(fd);
    for (const Case& c : cases) {
        bus.camera(0).setFaults(c.faults);
        EXPECT_EQ(rcodeOf(transact(fd, c.tcode, kBrightness, {0x80000000u, 0, 0, 0}, c.length, g)), c.rcode) << c.what;
    }
    // A data error lasts for the reads it was set for.
    bus.camera(0).setFaults({1, false, std::nullopt, std::nullopt, 0, false});
    EXPECT_EQ(rcodeOf(transact(fd, TCODE_READ_QUADLET_REQUEST, kRom, {}, 4, g)), RCODE_DATA_ERROR);
    EXPECT_EQ(rcodeOf(transact(fd, TCODE_READ_QUADLET_REQUEST, kRom, {}, 4, g)), RCODE_COMPLETE);
}

TEST_F(Emulator, BusResetsMoveTheGenerationOnAndStaleRequestsFail) {
    sim::TestBus bus{{"colour-f7", 1234}, {"mono-fixed", 77}};
    const int local = openDevice(0), camera = openDevice(1);
    const std::uint32_t g0 = generationOf(camera);
    generationOf(local);

    // A reset this program asks for reaches every descriptor of the card.
    fw_cdev_initiate_bus_reset r{FW_CDEV_SHORT_RESET};
    ASSERT_EQ(fwemu::ioctl(local, FW_CDEV_IOC_INITIATE_BUS_RESET, &r), 0);
    for (int fd : {local, camera}) {
        auto e = nextOfType(fd, FW_CDEV_EVENT_BUS_RESET);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->as<fw_cdev_event_bus_reset>().closure, 0xB05u);
        EXPECT_EQ(e->as<fw_cdev_event_bus_reset>().generation, g0 + 1);
    }
    EXPECT_EQ(rcodeOf(transact(camera, TCODE_READ_QUADLET_REQUEST, kRom, {}, 4, g0)), RCODE_GENERATION);
    EXPECT_EQ(rcodeOf(transact(camera, TCODE_READ_QUADLET_REQUEST, kRom, {}, 4, g0 + 1)), RCODE_COMPLETE);

    // A reset on the bus itself (a node leaves and comes back): seen without asking.
    ASSERT_TRUE(bus.unplug(77));
    auto gone = nextOfType(camera, FW_CDEV_EVENT_BUS_RESET);
    ASSERT_TRUE(gone);
    const std::uint32_t g2 = gone->as<fw_cdev_event_bus_reset>().generation;
    EXPECT_GT(g2, g0 + 1);
    EXPECT_EQ(gone->as<fw_cdev_event_bus_reset>().node_id, bus.nodeId(0));
    EXPECT_EQ(rcodeOf(transact(camera, TCODE_READ_QUADLET_REQUEST, kRom, {}, 4, g0 + 1)), RCODE_GENERATION);
    EXPECT_EQ(rcodeOf(transact(camera, TCODE_READ_QUADLET_REQUEST, kRom, {}, 4, g2)), RCODE_COMPLETE);
}

TEST_F(Emulator, AnUnpluggedNodeLeavesDevAndItsDescriptorsFailWithNoDevice) {
    sim::TestBus bus{{"colour-f7", 1234}, {"mono-fixed", 77}};
    const int fd = openDevice(2, O_RDWR | O_NONBLOCK);
    info(fd);
    ASSERT_TRUE(bus.unplug(77));
    // The descriptor turns readable; once its queue is empty, reads and requests fail.
    pollfd p{fd, POLLIN, 0};
    for (int i = 0; i < 500 && fwemu::isPresent(2); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fwemu::isPresent(2));
    EXPECT_EQ(poll(&p, 1, 5000), 1);
    std::uint8_t buffer[256];
    while (fwemu::read(fd, buffer, sizeof buffer) > 0) {
    }
    EXPECT_EQ(errno, ENODEV);
    fw_cdev_get_info a{};
    EXPECT_EQ(fwemu::ioctl(fd, FW_CDEV_IOC_GET_INFO, &a), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(fwemu::open(2, O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(fwemu::presentDevices(), (std::vector<int>{0, 1}));

    // Back on the bus, the node has its old device number.
    ASSERT_TRUE(bus.replug(77));
    for (int i = 0; i < 500 && !fwemu::isPresent(2); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fwemu::isPresent(2));
    const int again = openDevice(2);
    std::vector<std::uint32_t> rom;
    info(again, 5, nullptr, &rom);
    EXPECT_EQ(rom[4], 77u);
}

std::optional<fw_cdev_event_iso_resource> allocateOnce(int fd, std::uint64_t channels, std::uint32_t bandwidth,
                                                       unsigned long request = FW_CDEV_IOC_ALLOCATE_ISO_RESOURCE_ONCE) {
    fw_cdev_allocate_iso_resource a{};
    a.closure = 7;
    a.channels = channels;
    a.bandwidth = bandwidth;
    if (fwemu::ioctl(fd, request, &a) != 0) return std::nullopt;
    auto e = nextOfType(fd, request == FW_CDEV_IOC_DEALLOCATE_ISO_RESOURCE_ONCE ? FW_CDEV_EVENT_ISO_RESOURCE_DEALLOCATED
                                                                                : FW_CDEV_EVENT_ISO_RESOURCE_ALLOCATED);
    if (!e) return std::nullopt;
    return e->as<fw_cdev_event_iso_resource>();
}

TEST_F(Emulator, TwoHoldersContendForChannelsAndBandwidth) {
    sim::TestBus bus{{"colour-f7", 1234}};
    const int first = openDevice(0), second = openDevice(1);
    info(first);
    info(second);

    auto a = allocateOnce(first, 1ull << 5, 100);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->channel, 5);
    EXPECT_EQ(a->bandwidth, 100);
    auto taken = allocateOnce(second, 1ull << 5, 100);
    ASSERT_TRUE(taken);
    EXPECT_LT(taken->channel, 0);  // nothing allocated: neither the channel nor the bandwidth
    auto other = allocateOnce(second, 1ull << 5 | 1ull << 6, 0);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->channel, 6);
    // Channel 31 is kept for broadcast.
    EXPECT_LT(allocateOnce(second, 1ull << 31, 0)->channel, 0);

    // The IRM's registers on the local node show it; compare-swap takes channel 7 directly.
    const std::uint32_t g = generationOf(first);
    auto hi = transact(first, TCODE_READ_QUADLET_REQUEST, kChannelsHi, {}, 4, g);
    ASSERT_TRUE(hi);
    EXPECT_EQ(hi->quadlet(0), 0xFFFFFFFEu & ~(1u << (31 - 5)) & ~(1u << (31 - 6)));
    auto swap = transact(first, TCODE_LOCK_COMPARE_SWAP, kChannelsHi, {hi->quadlet(0), hi->quadlet(0) & ~(1u << 24)}, 8, g);
    ASSERT_TRUE(swap);
    EXPECT_EQ(rcodeOf(swap), RCODE_COMPLETE);
    EXPECT_EQ(swap->quadlet(0), hi->quadlet(0));  // the old value: the swap happened
    auto stale = transact(first, TCODE_LOCK_COMPARE_SWAP, kChannelsHi, {hi->quadlet(0), 0}, 8, g);
    EXPECT_NE(stale->quadlet(0), hi->quadlet(0));  // the register moved on: no swap
    EXPECT_LT(allocateOnce(second, 1ull << 7, 0)->channel, 0);

    // Bandwidth runs out, and comes back when freed.
    EXPECT_LT(allocateOnce(second, 0, 4915)->bandwidth, 0);
    auto freed = allocateOnce(first, 1ull << 5, 100, FW_CDEV_IOC_DEALLOCATE_ISO_RESOURCE_ONCE);
    ASSERT_TRUE(freed);
    EXPECT_EQ(freed->channel, 5);
    EXPECT_EQ(allocateOnce(second, 1ull << 5, 0)->channel, 5);
    auto bw = transact(first, TCODE_READ_QUADLET_REQUEST, kBandwidth, {}, 4, g);
    EXPECT_EQ(bw->quadlet(0), 4915u);

    // An allocation for the descriptor's lifetime ends with the descriptor.
    fw_cdev_allocate_iso_resource held{};
    held.channels = 1ull << 9;
    held.bandwidth = 50;
    ASSERT_EQ(fwemu::ioctl(first, FW_CDEV_IOC_ALLOCATE_ISO_RESOURCE, &held), 0);
    EXPECT_EQ(nextOfType(first, FW_CDEV_EVENT_ISO_RESOURCE_ALLOCATED)->as<fw_cdev_event_iso_resource>().handle, held.handle);
    EXPECT_LT(allocateOnce(second, 1ull << 9, 0)->channel, 0);
    closeDevice(first);
    EXPECT_EQ(allocateOnce(second, 1ull << 9, 0)->channel, 9);
}

// As the kernel's, a descriptor's resource handles are the lowest free ones: a handle given back is
// the next one given, and a failed allocation holds none. libdc1394 frees by the handle it expects.
TEST_F(Emulator, ResourceHandlesAreTheLowestFreeOnesAndFreedResourcesGoBack) {
    sim::TestBus bus{{"colour-f7", 1234}};
    const int fd = openDevice(0);
    const std::uint32_t g = generationOf(fd);
    auto allocate = [&](std::uint64_t channels, std::uint32_t bandwidth) {
        fw_cdev_allocate_iso_resource a{};
        a.channels = channels;
        a.bandwidth = bandwidth;
        EXPECT_EQ(fwemu::ioctl(fd, FW_CDEV_IOC_ALLOCATE_ISO_RESOURCE, &a), 0);
        auto e = nextOfType(fd, FW_CDEV_EVENT_ISO_RESOURCE_ALLOCATED);
        EXPECT_TRUE(e);
        EXPECT_EQ(e->as<fw_cdev_event_iso_resource>().handle, a.handle);
        return std::pair{a.handle, e->as<fw_cdev_event_iso_resource>().channel};
    };
    auto release = [&](std::uint32_t handle) {
        fw_cdev_deallocate d{handle};
        return fwemu::ioctl(fd, FW_CDEV_IOC_DEALLOCATE_ISO_RESOURCE, &d) == 0 &&
               nextOfType(fd, FW_CDEV_EVENT_ISO_RESOURCE_DEALLOCATED).has_value();
    };
    EXPECT_EQ(allocate(1ull << 1, 100).first, 0u);
    EXPECT_EQ(allocate(1ull << 2, 100).first, 1u);
    EXPECT_EQ(allocate(1ull << 3, 100).first, 2u);
    ASSERT_TRUE(release(1));
    EXPECT_EQ(allocate(1ull << 4, 100), std::pair(1u, 4));
    // Channel 4 is held: the allocation fails and its handle is free again.
    auto failed = allocate(1ull << 4, 0);
    EXPECT_EQ(failed.first, 3u);
    EXPECT_LT(failed.second, 0);
    fw_cdev_deallocate gone{3};
    EXPECT_EQ(fwemu::ioctl(fd, FW_CDEV_IOC_DEALLOCATE_ISO_RESOURCE, &gone), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(allocate(1ull << 5, 100).first, 3u);
    // Twelve rounds of allocate and free, as twelve capture setups: the handle stays 4, nothing leaks.
    for (int round = 0; round < 12; ++round) {
        const auto [handle, channel] = allocate(1ull << 6 | 1ull << 7, 400);
        EXPECT_EQ(handle, 4u) << round;
        EXPECT_EQ(channel, 6) << round;
        ASSERT_TRUE(release(handle)) << round;
    }
    for (std::uint32_t h : {0u, 1u, 2u, 3u}) ASSERT_TRUE(release(h)) << h;
    EXPECT_EQ(transact(fd, TCODE_READ_QUADLET_REQUEST, kBandwidth, {}, 4, g)->quadlet(0), 4915u);
    EXPECT_EQ(transact(fd, TCODE_READ_QUADLET_REQUEST, kChannelsHi, {}, 4, g)->quadlet(0), 0xFFFFFFFEu);
}

// The system maps whole pages, so the kernel's device sees any length rounded up: a receive buffer
// of any length maps, and all of its last page is usable.
TEST_F(Emulator, ABufferOfAnyLengthMapsAsWholePages) {
    sim::TestBus bus{{"colour-f7", 1234}};
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t length : {std::size_t{1}, std::size_t{4097}, std::size_t{480600}, 8 * page}) {
        const int fd = openDevice(1);
        fw_cdev_create_iso_context ctx{FW_CDEV_ISO_CONTEXT_RECEIVE, 8, 0, 0, 0, 0};
        ASSERT_EQ(fwemu::ioctl(fd, FW_CDEV_IOC_CREATE_ISO_CONTEXT, &ctx), 0);
        void* map = fwemu::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ASSERT_NE(map, MAP_FAILED) << length << ": " << std::strerror(errno);
        const std::size_t whole = (length + page - 1) / page * page;
        static_cast<std::uint8_t*>(map)[whole - 1] = 1;
        std::uint32_t last = FW_CDEV_ISO_PAYLOAD_LENGTH(4) | FW_CDEV_ISO_HEADER_LENGTH(8);
        fw_cdev_queue_iso q{reinterpret_cast<std::uintptr_t>(&last), reinterpret_cast<std::uintptr_t>(map) + whole - 4,
                            4, 0};
        EXPECT_EQ(fwemu::ioctl(fd, FW_CDEV_IOC_QUEUE_ISO, &q), 0) << length;
        munmap(map, length);
        closeDevice(fd);
    }
}

TEST_F(Emulator, BadUseGetsTheKernelsErrno) {
    sim::TestBus bus{{"colour-f7", 1234}};
    const int fd = openDevice(1, O_RDWR | O_NONBLOCK);
    const std::uint32_t g = generationOf(fd);
    std::uint8_t buffer[64];
    auto err = [](int r) { return r == -1 ? errno : 0; };
    void* bad = reinterpret_cast<void*>(16);

    EXPECT_EQ(err(static_cast<int>(fwemu::read(fd, buffer, sizeof buffer))), EAGAIN);  // nothing queued
    EXPECT_EQ(err(fwemu::ioctl(fd, _IO('#', 0x30), nullptr)), ENOTTY);
    EXPECT_EQ(err(fwemu::ioctl(fd, _IO('x', 0x01), nullptr)), ENOTTY);
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_ALLOCATE, buffer)), ENOTTY);  // address ranges: not modelled
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_GET_INFO, bad)), EFAULT);
    fw_cdev_get_info badRom{5, 1024, 16, 0, 0, 0};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_GET_INFO, &badRom)), EFAULT);

    fw_cdev_send_request r{TCODE_WRITE_QUADLET_REQUEST, 4, kBrightness, 0, 16, g};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_SEND_REQUEST, &r)), EFAULT);  // the payload pointer
    std::vector<std::uint8_t> big(8192);
    r = {TCODE_WRITE_BLOCK_REQUEST, 8192, kBrightness, 0, reinterpret_cast<std::uintptr_t>(big.data()), g};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_SEND_REQUEST, &r)), EIO);
    r = {TCODE_STREAM_DATA, 4, kBrightness, 0, reinterpret_cast<std::uintptr_t>(big.data()), g};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_SEND_REQUEST, &r)), EINVAL);
    r = {TCODE_WRITE_QUADLET_REQUEST, 4, kRom, 0, reinterpret_cast<std::uintptr_t>(big.data()), g};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_SEND_BROADCAST_REQUEST, &r)), EACCES);
    r = {TCODE_READ_QUADLET_REQUEST, 4, kBrightness, 0, 0, g};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_SEND_BROADCAST_REQUEST, &r)), EINVAL);

    fw_cdev_deallocate unknown{42};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_DEALLOCATE_ISO_RESOURCE, &unknown)), EINVAL);
    fw_cdev_allocate_iso_resource nothing{};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_ALLOCATE_ISO_RESOURCE_ONCE, &nothing)), EINVAL);

    fw_cdev_queue_iso q{};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_QUEUE_ISO, &q)), EINVAL);  // no context yet
    fw_cdev_create_iso_context odd{FW_CDEV_ISO_CONTEXT_RECEIVE, 6, 0, 0, 0, 0};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_CREATE_ISO_CONTEXT, &odd)), EINVAL);
    fw_cdev_create_iso_context ctx{FW_CDEV_ISO_CONTEXT_RECEIVE, 8, 0, 0, 0, 0};
    EXPECT_EQ(fwemu::ioctl(fd, FW_CDEV_IOC_CREATE_ISO_CONTEXT, &ctx), 0);
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_CREATE_ISO_CONTEXT, &ctx)), EBUSY);  // one per descriptor
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_QUEUE_ISO, &q)), EINVAL);  // nothing mapped
    fw_cdev_start_iso noTags{-1, 0, 0, 0};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_START_ISO, &noTags)), EINVAL);
    fw_cdev_stop_iso otherHandle{3};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_STOP_ISO, &otherHandle)), EINVAL);
    EXPECT_EQ(fwemu::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0), MAP_FAILED);
    EXPECT_EQ(errno, EINVAL);
    // More than memory holds: the kernel cannot allocate the buffer's pages.
    EXPECT_EQ(fwemu::mmap(nullptr, std::size_t{1} << 40, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    EXPECT_EQ(errno, ENOMEM);
    void* map = fwemu::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    EXPECT_EQ(fwemu::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
    EXPECT_EQ(errno, EBUSY);
    std::uint32_t beyond = FW_CDEV_ISO_PAYLOAD_LENGTH(8192) | FW_CDEV_ISO_HEADER_LENGTH(8);
    q = {reinterpret_cast<std::uintptr_t>(&beyond), reinterpret_cast<std::uintptr_t>(map), 4, 0};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_QUEUE_ISO, &q)), EFAULT);  // past the mapped buffer
    q.packets = 16;
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_QUEUE_ISO, &q)), EFAULT);
    munmap(map, 4096);

    // A closed descriptor: every call says so, none crashes.
    closeDevice(fd);
    fw_cdev_get_info a{};
    EXPECT_EQ(err(fwemu::ioctl(fd, FW_CDEV_IOC_GET_INFO, &a)), EBADF);
    EXPECT_EQ(err(static_cast<int>(fwemu::read(fd, buffer, sizeof buffer))), EBADF);
    EXPECT_EQ(err(fwemu::close(fd)), EBADF);
    EXPECT_EQ(fwemu::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
    EXPECT_EQ(errno, EBADF);
}

bool writeRegister(int fd, std::uint32_t g, std::uint32_t offset, std::uint32_t value) {
    return rcodeOf(transact(fd, TCODE_WRITE_QUADLET_REQUEST, 0xFFFFF0F00000ull + offset, {value}, 4, g)) == RCODE_COMPLETE;
}

// 640 x 480 Mono8 at 30 frames/s: 240 packets of 1280 bytes.
constexpr std::uint32_t kPackets = 240, kPacket = 1280, kFrame = kPackets * kPacket;

// Sets the camera of descriptor `fd` to that mode on `channel` at S400.
void setMono640(int fd, std::uint32_t g, std::uint32_t channel) {
    ASSERT_TRUE(writeRegister(fd, g, 0x608, 0u << 29));
    ASSERT_TRUE(writeRegister(fd, g, 0x604, 5u << 29));
    ASSERT_TRUE(writeRegister(fd, g, 0x600, 4u << 29));
    ASSERT_TRUE(writeRegister(fd, g, 0x60C, channel << 28 | SCODE_400 << 24));
}

// A receive context of one frame's packets on a descriptor, as a capture program sets it up.
class Receiver {
  public:
    Receiver(int fd, std::uint32_t channel) : fd_(fd), channel_(channel) {
        map_ = fwemu::mmap(nullptr, kFrame, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        EXPECT_NE(map_, MAP_FAILED);
        fw_cdev_create_iso_context ctx{FW_CDEV_ISO_CONTEXT_RECEIVE, 8, channel, SCODE_400, 0x150, 0};
        EXPECT_EQ(fwemu::ioctl(fd, FW_CDEV_IOC_CREATE_ISO_CONTEXT, &ctx), 0);
    }
    ~Receiver() {
        stop();
        unmap();
    }
    void* view() const { return map_; }
    // The program's view goes; the buffer stays the descriptor's until it is closed.
    void unmap() {
        if (map_) munmap(map_, kFrame);
        map_ = nullptr;
    }
    void queueFrame() {
        std::vector<std::uint32_t> controls(kPackets, FW_CDEV_ISO_PAYLOAD_LENGTH(kPacket) | FW_CDEV_ISO_HEADER_LENGTH(8));
        controls.front() |= FW_CDEV_ISO_SYNC;
        controls.back() |= FW_CDEV_ISO_INTERRUPT;
        fw_cdev_queue_iso q{reinterpret_cast<std::uintptr_t>(controls.data()), reinterpret_cast<std::uintptr_t>(map_),
                            kPackets * 4, 0};
        ASSERT_EQ(fwemu::ioctl(fd_, FW_CDEV_IOC_QUEUE_ISO, &q), 0);
        EXPECT_EQ(q.size, 0u);
        EXPECT_EQ(q.data, reinterpret_cast<std::uintptr_t>(map_) + kFrame);
    }
    void start() {
        fw_cdev_start_iso start{-1, 1, FW_CDEV_ISO_CONTEXT_MATCH_ALL_TAGS, 0};
        ASSERT_EQ(fwemu::ioctl(fd_, FW_CDEV_IOC_START_ISO, &start), 0);
    }
    void stop() {
        fw_cdev_stop_iso stop{0};
        fwemu::ioctl(fd_, FW_CDEV_IOC_STOP_ISO, &stop);
    }
    // Waits for the queued frame; checks its headers and the camera's stamp, gives its sequence number.
    std::uint32_t frame(std::uint32_t serial) {
        auto e = nextOfType(fd_, FW_CDEV_EVENT_ISO_INTERRUPT, 5000);
        EXPECT_TRUE(e);
        if (!e) return 0;
        const auto& i = e->as<fw_cdev_event_iso_interrupt>();
        EXPECT_EQ(i.closure, 0x150u);
        EXPECT_EQ(i.header_length, kPackets * 8);
        std::vector<std::uint8_t> h(e->bytes.begin() + offsetof(fw_cdev_event_iso_interrupt, header), e->bytes.end());
        EXPECT_EQ(be(h, 0), kPacket << 16 | 1u << 14 | channel_ << 8 | 0xAu << 4 | 1u);  // the frame's start
        EXPECT_EQ(be(h, 8) & 0xF, 0u);                                                  // the next packet: sy 0
        const auto* image = static_cast<const std::uint8_t*>(map_);
        const std::vector<std::uint8_t> stamp(image, image + 8);
        EXPECT_EQ(be(stamp, 0), serial);
        return be(stamp, 4);
    }

  private:
    int fd_;
    std::uint32_t channel_;
    void* map_ = nullptr;
};

TEST_F(Emulator, ACameraFramesArriveAsItsPacketsAndOverrunsAreCounted) {
    sim::TestBus bus{{"mono-fixed", 77}};
    bus.driver().isochronous().setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    const int fd = openDevice(1);
    const std::uint32_t g = generationOf(fd);
    setMono640(fd, g, 2);
    Receiver r(fd, 2);
    r.queueFrame();
    r.start();
    ASSERT_TRUE(writeRegister(fd, g, 0x614, 0x80000000u));  // ISO_EN
    const std::uint32_t first = r.frame(77);
    // Nothing queued while the camera goes on sending: the packets are lost and counted.
    for (int i = 0; i < 200 && fwemu::droppedPackets(fd) < 2 * kPackets; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(fwemu::droppedPackets(fd), 2 * kPackets);
    // Queued again with SYNC, the buffer starts at a frame's first packet once more.
    r.queueFrame();
    EXPECT_GT(r.frame(77), first + 1);
}

// An unpaced camera goes at the pace of a receiver that queues its slots again a little late: its
// packets wait for the slots, and no frame is lost.
TEST_F(Emulator, AnUnpacedCameraWaitsForAReceiverThatQueuesLate) {
    sim::TestBus bus{{"mono-fixed", 77}};
    bus.driver().isochronous().setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    const int fd = openDevice(1);
    const std::uint32_t g = generationOf(fd);
    setMono640(fd, g, 5);
    Receiver r(fd, 5);
    r.queueFrame();
    r.start();
    ASSERT_TRUE(writeRegister(fd, g, 0x614, 0x80000000u));
    const std::uint32_t first = r.frame(77);
    for (std::uint32_t i = 1; i <= 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        r.queueFrame();
        EXPECT_EQ(r.frame(77), first + i);
    }
    EXPECT_EQ(fwemu::droppedPackets(fd), 0u);
}

TEST_F(Emulator, TwoReceiversOfOneChannelBothGetTheCamerasFrames) {
    sim::TestBus bus{{"mono-fixed", 77}};
    bus.driver().isochronous().setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    const int one = openDevice(1), two = openDevice(1);
    const std::uint32_t g = generationOf(one);
    generationOf(two);
    setMono640(one, g, 3);
    Receiver a(one, 3), b(two, 3);
    a.queueFrame();
    b.queueFrame();
    a.start();
    b.start();
    ASSERT_TRUE(writeRegister(one, g, 0x614, 0x80000000u));
    a.frame(77);
    b.frame(77);
    // One listener stopping leaves the stream to the other.
    a.stop();
    b.queueFrame();
    b.frame(77);
}

TEST_F(Emulator, AContextGoesOnFillingItsBufferAfterTheProgramUnmapsItsView) {
    sim::TestBus bus{{"mono-fixed", 77}};
    bus.driver().isochronous().setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    const int fd = openDevice(1);
    const std::uint32_t g = generationOf(fd);
    setMono640(fd, g, 4);
    Receiver r(fd, 4);
    for (int i = 0; i < 3; ++i) r.queueFrame();
    // The address range stays reserved and inaccessible, so a write through the old view faults.
    void* const view = r.view();
    r.unmap();
    void* guard = mmap(view, kFrame, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(guard, view);
    r.start();
    ASSERT_TRUE(writeRegister(fd, g, 0x614, 0x80000000u));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(nextOfType(fd, FW_CDEV_EVENT_ISO_INTERRUPT)) << i;
    closeDevice(fd);
    munmap(guard, kFrame);
}

// The receive side on its own: packets handed to a context as the controller would see them.
struct Received {
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> interrupts;
    fwemu::IsoContext::InterruptSink sink() {
        return [this](std::uint32_t cycle, const std::vector<std::uint8_t>& h) { interrupts.emplace_back(cycle, h); };
    }
};

TEST(IsoReceive, PacketsFillSlotsWaitForSyncAndInterruptWithHeaders) {
    Received got;
    fwemu::IsoContext ctx(0, 5, 12, 5, got.sink());
    std::vector<std::uint8_t> buffer(64, 0xEE);
    ctx.setBuffer(buffer.data(), buffer.size());
    ctx.setFilter(1, FW_CDEV_ISO_CONTEXT_MATCH_TAG1);
    // Two slots of 8 bytes; the first waits for sy 1, the second interrupts.
    ctx.queue({{0, 8, false, true}, {8, 8, true, false}});
    const std::uint8_t p0[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::uint8_t p1[12] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    ctx.receive(0, 1, p1, 12, 100);  // not the frame start: dropped while the slot waits
    ctx.receive(1, 2, p0, 12, 101);  // tag 2 is filtered out
    ctx.receive(1, 1, p0, 12, 102);
    ctx.receive(0, 1, p1, 12, 103);
    ASSERT_EQ(got.interrupts.size(), 1u);
    EXPECT_EQ(got.interrupts[0].first, 103u);
    const auto& h = got.interrupts[0].second;
    ASSERT_EQ(h.size(), 24u);  // two packets, 12 bytes of header each
    EXPECT_EQ(be(h, 0), 12u << 16 | 1u << 14 | 5u << 8 | 0xAu << 4 | 1u);  // length, tag, channel, tcode, sy
    EXPECT_EQ(be(h, 4), 102u);                                             // the timestamp
    EXPECT_EQ(be(h, 8), 0x00010203u);                                      // the first payload quadlet
    EXPECT_EQ(be(h, 12) & 0xF, 0u);
    // The payload after the stripped quadlet lands in the slots, cut to the slot's size.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 17),
              (std::vector<std::uint8_t>{4, 5, 6, 7, 8, 9, 10, 11, 24, 25, 26, 27, 28, 29, 30, 31, 0xEE}));
    EXPECT_EQ(ctx.dropped(), 0u);

    // With no slot queued, packets are lost and counted.
    ctx.receive(1, 1, p0, 12, 104);
    ctx.receive(0, 1, p1, 12, 105);
    EXPECT_EQ(ctx.dropped(), 2u);
    // A flush reports what completed without an interrupt.
    ctx.queue({{16, 8, false, false}});
    ctx.receive(0, 1, p1, 12, 106);
    ctx.flush();
    ASSERT_EQ(got.interrupts.size(), 2u);
    EXPECT_EQ(got.interrupts[1].second.size(), 12u);
}

// Packets handed over together, as the camera's segments come: consecutive cycles across the cycle
// count's end (into the next second), sy 1 only on a frame's first, and a context that interrupts
// every 64 packets reports every header once.
TEST(IsoReceive, PacketsTogetherGetConsecutiveCyclesAndEveryHeaderIsReported) {
    Received got;
    fwemu::IsoContext ctx(0, 2, 8, 5, got.sink());
    constexpr std::uint32_t kCount = 200, kBytes = 16;
    std::vector<std::uint8_t> buffer(kCount * kBytes);
    ctx.setBuffer(buffer.data(), buffer.size());
    ctx.setFilter(1, FW_CDEV_ISO_CONTEXT_MATCH_ALL_TAGS);
    std::vector<fwemu::IsoSlot> slots;
    for (std::uint32_t i = 0; i < kCount; ++i)
        slots.push_back({i * kBytes, kBytes, (i + 1) % 64 == 0, false});
    ctx.queue(slots);
    EXPECT_TRUE(ctx.waitForSlots(kCount, std::chrono::steady_clock::now()));
    std::vector<std::uint8_t> data(kCount * kBytes);
    for (std::uint32_t i = 0; i < kCount; ++i) data[i * kBytes] = static_cast<std::uint8_t>(i);
    const std::uint32_t start = 1u << 13 | 7950;  // second 1, cycle 7950
    ctx.receivePackets(true, 1, data.data(), 120, kBytes, start);
    ctx.receivePackets(false, 1, data.data() + 120 * kBytes, kCount - 120, kBytes, (2u << 13) + 70);
    ctx.flush();
    std::vector<std::uint8_t> headers;
    for (const auto& [cycle, h] : got.interrupts) headers.insert(headers.end(), h.begin(), h.end());
    EXPECT_EQ(got.interrupts.size(), 4u);  // at 64, 128, 192 and the flush
    ASSERT_EQ(headers.size(), kCount * 8u);
    for (std::uint32_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(be(headers, i * 8) & 0xF, i == 0 ? 1u : 0u) << i;
        const std::uint32_t cycle = i < 50 ? 1u << 13 | (7950 + i) : 2u << 13 | (i - 50);
        EXPECT_EQ(be(headers, i * 8 + 4), cycle) << i;
        EXPECT_EQ(buffer[i * kBytes], static_cast<std::uint8_t>(i)) << i;
    }
    EXPECT_EQ(ctx.dropped(), 0u);
    // No slot left: waiting for one ends at its time limit.
    EXPECT_FALSE(ctx.waitForSlots(1, std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
}

TEST(IsoReceive, HeadersPastTheKernelsBufferFlushForVersionFiveAndAreDroppedBefore) {
    for (std::uint32_t version : {4u, 5u}) {
        Received got;
        fwemu::IsoContext ctx(0, 0, 8, version, got.sink());
        std::vector<std::uint8_t> buffer(4096);
        ctx.setBuffer(buffer.data(), buffer.size());
        ctx.setFilter(0, FW_CDEV_ISO_CONTEXT_MATCH_ALL_TAGS);
        std::vector<fwemu::IsoSlot> slots(600, {0, 4, false, false});
        slots.back().interrupt = true;
        ctx.queue(slots);
        const std::uint8_t p[4] = {1, 2, 3, 4};
        for (std::uint32_t i = 0; i < 600; ++i) ctx.receive(0, 1, p, 4, i);
        std::size_t headerBytes = 0;
        for (auto& [cycle, h] : got.interrupts) headerBytes += h.size();
        if (version >= 5) {
            EXPECT_EQ(got.interrupts.size(), 2u);
            EXPECT_EQ(headerBytes, 600u * 8);
        } else {
            ASSERT_EQ(got.interrupts.size(), 1u);
            EXPECT_EQ(headerBytes, 4096u);
        }
    }
}

}  // namespace
