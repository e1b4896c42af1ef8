// The bus model: tree, physical ids, self-ID packets, TOPOLOGY_MAP and PHY registers.
#include <gtest/gtest.h>

#include "driver/abi.h"
#include "driver/interface.h"
#include "sim/driver/bus.h"
#include "sim/support/fakecamera.h"

using sim::DeviceKind;
using simtest::FakeCamera;

namespace {

// Each entry of ports is a two-bit code: 3 a child, 2 the parent, 1 nothing connected, 0 no such
// port. In an extended packet link means nothing, since bit 14 is then part of the sequence
// number.
struct Packet {
    unsigned phy, link, more, extended;
    std::vector<unsigned> ports;
};

// Decodes packets the way the topology page reads them.
std::vector<Packet> decode(const std::vector<std::uint32_t>& ids) {
    std::vector<Packet> out;
    for (std::uint32_t q : ids) {
        // The packet's first byte is the low byte of the quadlet, so its fields lie in reversed
        // byte order. That is why an extended packet's first port is at bit 8 and the next at bit
        // 22.
        Packet p{q & 0x3F, q >> 14 & 1, q >> 24 & 1, q >> 15 & 1, {}};
        if (!p.extended)
            for (int s : {30, 28, 26}) p.ports.push_back(q >> s & 3);
        else
            for (int s : {8, 22, 20, 18, 16, 30, 28, 26}) p.ports.push_back(q >> s & 3);
        out.push_back(p);
    }
    return out;
}

TEST(Bus, AdapterBusIsBranchedWithAnExtendedSelfIdAndTheHostAsRoot) {
    auto a = FakeCamera::make(DeviceKind::Adapter, 1, 2), b = FakeCamera::make(DeviceKind::Adapter, 2, 2),
         c = FakeCamera::make(DeviceKind::Adapter, 3, 2);
    sim::Bus bus(2, false);
    bus.attach(a.get());
    bus.attach(b.get());
    bus.attach(c.get());
    EXPECT_EQ(bus.nodeCount(), 5u);
    const auto packets = decode(bus.selfIds());
    ASSERT_EQ(packets.size(), 6u);  // five nodes, the repeater's in two packets
    // Cameras 0..2 first (children before parents), then the repeater, then the host as root.
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(packets[i].phy, i);
        EXPECT_EQ(packets[i].link, 1u);
        EXPECT_EQ(packets[i].ports, (std::vector<unsigned>{2, 1, 0}));
    }
    EXPECT_EQ(packets[3].phy, 3u);
    EXPECT_EQ(packets[3].link, 0u);
    // One packet has room for three ports, so more announces a second. Port 0 leads up to the
    // host, ports 1 and 2 down to cameras, and port 3, the first entry of the extended packet, to
    // the third camera.
    EXPECT_EQ(packets[3].more, 1u);
    EXPECT_EQ(packets[3].ports, (std::vector<unsigned>{2, 3, 3}));
    EXPECT_EQ(packets[4].extended, 1u);
    EXPECT_EQ(packets[4].ports[0], 3u);
    EXPECT_EQ(packets[5].phy, 4u);
    EXPECT_EQ(packets[5].ports, (std::vector<unsigned>{3, 1, 1}));
    // A node id is 0xFFC0 plus the physical id: 1 for the camera attached second, 4 for the host.
    EXPECT_EQ(bus.nodeIdOf(b.get()), 0xFFC1);
    EXPECT_EQ(bus.hostNodeId(), 0xFFC4);

    const auto map = bus.topologyMap();
    ASSERT_EQ(map.size(), 7u);
    EXPECT_EQ(map[0] >> 16, 6u);
    EXPECT_EQ(map[0] & 0xFFFF, FakeCamera::crc(&map[1], 6));

    // The repeater's port to the first camera keeps failing: every read reports new errors.
    std::uint32_t errors = 0;
    // Read twice, because a count that was cleared by the first read would still pass once.
    for (int tick = 0; tick < 2; ++tick) {
        ASSERT_EQ(bus.readPhyRegister(0xFFC3, 0, 1, 12, errors), 0u);
        EXPECT_EQ(errors, sim::Bus::kRepeaterPortErrorsDefault);
    }
    ASSERT_EQ(bus.readPhyRegister(0xFFC3, 0, 2, 12, errors), 0u);
    EXPECT_EQ(errors, 0u);
}

TEST(Bus, ResetsRenumberAndCountTheGeneration) {
    auto a = FakeCamera::make(DeviceKind::ImageClass, 1), b = FakeCamera::make(DeviceKind::ImageClass, 2);
    sim::Bus bus(0, false);
    bus.attach(a.get());
    bus.attach(b.get());
    const auto g = bus.generation();
    EXPECT_EQ(bus.nodeIdOf(b.get()), 0xFFC1);
    // The argument is the number the camera was made with, not its position, so a leaves and b
    // moves down from id 1 to 0.
    ASSERT_TRUE(bus.unplug(1));
    EXPECT_EQ(bus.generation(), g + 1);
    EXPECT_EQ(bus.nodeIdOf(a.get()), std::nullopt);
    EXPECT_EQ(bus.nodeIdOf(b.get()), 0xFFC0);
    EXPECT_EQ(bus.cameras().size(), 1u);
    EXPECT_EQ(decode(bus.selfIds()).size(), 2u);
}

TEST(Bus, PhyRegistersFollowTheTreeAndPortErrorsClearOnRead) {
    auto a = FakeCamera::make(DeviceKind::ImageClass, 1);
    sim::Bus bus(0, false);
    bus.attach(a.get());
    std::uint32_t v = 0;
    struct Case {
        std::uint16_t node;
        std::uint32_t page, port, reg, value;
    };
    // Register 0 holds the physical id above two flag bits, root and cable power: the host's 1 <<
    // 2 | 2 | 1 is 0x07. On page 1, registers 10 to 12 give the company id one byte at a time, and
    // 15 is the last byte of the product id.
    const Case cases[] = {
        {0xFFC0, 0, 0, 0, 0x01},     // physical id 0, not root, cable powered
        {0xFFC1, 0, 0, 0, 0x07},     // the host: id 1, root
        {0xFFC0, 0, 0, 2, 0xE2},     // two ports
        {0xFFC0, 0, 0, 3, 3u << 5},  // S800
        {0xFFC0, 1, 0, 10, 0x00},    // the maker's company id 0x00A5F3
        {0xFFC0, 1, 0, 11, 0xA5},   {0xFFC0, 1, 0, 12, 0xF3},
        {0xFFC1, 1, 0, 15, 0x05},  // host product 0x831305
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg);
        ASSERT_EQ(bus.readPhyRegister(c.node, c.page, c.port, c.reg, v), 0u);
        EXPECT_EQ(v, c.value);
    }
    // Ports count from 0, so port 2 is a bad argument on a node that exists; a node id that nobody
    // holds times out instead.
    EXPECT_EQ(bus.readPhyRegister(0xFFC0, 0, 2, 8, v), os::status::InvalidParameter);  // no third port
    EXPECT_EQ(bus.readPhyRegister(0xFFC5, 0, 0, 0, v), os::status::SemTimeout);
    // The count is set on physical id 1, port 0, so the host reports 3 and the camera's own port 0
    // reads 0.
    bus.setPortErrors(1, 0, 3);
    ASSERT_EQ(bus.readPhyRegister(0xFFC1, 0, 0, 12, v), 0u);
    EXPECT_EQ(v, 3u);
    ASSERT_EQ(bus.readPhyRegister(0xFFC0, 0, 0, 12, v), 0u);
    EXPECT_EQ(v, 0u);
}

TEST(Bus, HostRomHasValidCrcs) {
    const auto rom = sim::Bus::hostConfigRom();
    EXPECT_EQ(rom[0] & 0xFFFF, FakeCamera::crc(&rom[1], 4));
    EXPECT_EQ(rom[5] & 0xFFFF, FakeCamera::crc(&rom[6], 2));
    const std::uint32_t check[] = {0x1200A02D, 0x13000102, 0xD4000001};
    // The checks above lean on FakeCamera::crc; here romCrc is held to a literal value.
    EXPECT_EQ(sim::Bus::romCrc(check, 3), 0x937D);
}

}  // namespace
