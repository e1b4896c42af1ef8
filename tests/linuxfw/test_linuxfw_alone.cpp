// The Linux driver in a program without the simulated bus: it links on its own, and a choice of the
// simulator, which this program does not have, loads nothing rather than failing.
#include <gtest/gtest.h>

#include "driver/abi.h"
#include "linuxfw/driverchoice.h"
#include "os/deviceregistry.h"

TEST(LinuxDriverAlone, ChoosingTheAbsentSimulatorLoadsNothing) {
    const linuxfw::DriverChoice& choice = linuxfw::currentChoice();  // ZYN_DRIVER=sim from the test's environment
    EXPECT_EQ(choice.name, "sim");
    EXPECT_EQ(linuxfw::installedDriver(), nullptr);
    for (std::string_view cls : zyn::abi::kDeviceKindClasses)
        EXPECT_TRUE(os::DeviceRegistry::instance().devicesOfClass(cls).empty()) << cls;
}
