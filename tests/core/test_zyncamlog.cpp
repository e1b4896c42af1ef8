// `zyncam log SERIAL` in its own process: another process's register traffic on that camera comes
// out as one CSV line per transfer, in the columns of the message log file, until SIGINT.
#include <gtest/gtest.h>

#include <signal.h>

#include <zyn/vistrel.h>

#include "core/zyncamerareg.h"
#include "sim/driver/testbus.h"
#include "sim/support/fakecamera.h"
#include "support/peerprocess.h"

TEST(ZyncamLog, PrintsEachRegisterTransferAsACsvLineUntilInterrupted) {
    constexpr std::uint32_t kSerial = 62101;
    coretest::PeerProcess log({ZYNCAM, "log", std::to_string(kSerial)});
    ASSERT_TRUE(log.line());  // the header: the slot is held from here on
    {
        coretest::PeerProcess second({ZYNCAM, "log", std::to_string(kSerial)});
        EXPECT_NE(second.wait(), 0);  // refused while the first listens
    }

    sim::TestBus bus(simtest::cameras(simtest::FakeCamera::make(sim::DeviceKind::ImageClass, kSerial)));
    ZYNCameraReg reg;
    reg.setDevicePath(bus.path(0).c_str());
    reg.setNodeId(bus.nodeId(0));
    reg.setCommandBase(0xF0F00000);
    reg.setCameraName("Lumetra LM-1394");
    reg.setSerialNumber(kSerial);
    reg.setBusIndex(1);
    std::uint32_t value = 0, block[4] = {};
    ASSERT_TRUE(reg.ReadQuadlet(0x400, &value));
    reg.WriteQuadlet(0x7FC, 5, false);  // unmapped: fails
    ASSERT_EQ(reg.ReadBlock(0xF0F00800, 0xFFFF, block, 2), 0u);

    const std::string node = std::to_string(bus.nodeId(0) & 0x3F);
    const std::string head = "Lumetra LM-1394,62101,1," + node + ",";
    const std::string name400 = vistrelGetRegisterName(0x400), name7FC = vistrelGetRegisterName(0x7FC),
                      name800 = vistrelGetRegisterName(0x800);
    // Lines end in CR LF, as in the message log file.
    EXPECT_EQ(log.line(), "READ," + head + "0xF0F00400," + name400 + ",0x80000400,,Success,,,,\r");
    EXPECT_EQ(log.line(), "WRITE," + head + "0xF0F007FC," + name7FC + ",0x00000005,,Problem,,,,\r");
    EXPECT_EQ(log.line(), "RDBLOCK," + head + "0xF0F00800," + name800 + ",,2,Success,,,,\r");
    // A configuration ROM read is not named after the command register with the same low bits.
    ASSERT_EQ(reg.ReadBlock(0xF000040C, 0xFFFF, block, 1), 0u);
    EXPECT_EQ(log.line(), "RDBLOCK," + head + "0xF000040C,Configuration ROM,,1,Success,,,,\r");
    log.signal(SIGINT);
    EXPECT_EQ(log.wait(), 0);
}
