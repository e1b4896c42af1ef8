// Driver information records read from the device registry the simulated system fills.
#include <gtest/gtest.h>

#include <map>

#include "core/zyndriverinfo.h"
#include "driver/abi.h"
#include "sim/driver/testbus.h"

namespace {

namespace abi = zyn::abi;

// Needs a live TestBus, whose simulated system fills the registry. A failed lookup is reported but
// does not stop the test, and the caller then gets a default interface.
os::DeviceInterface firstInterface(std::string_view cls) {
    os::DeviceInterface iface;
    EXPECT_EQ(os::DeviceRegistry::instance().interfaceAt(cls, 0, iface), 0u) << cls;
    return iface;
}

// ReadDriverInfo() is given only the node, so the path and the instance ID are filled in here from
// the interface and the registry.
ZYNDriverInfo recordOf(const os::DeviceInterface& iface) {
    ZYNDriverInfo info;
    EXPECT_EQ(info.ReadDriverInfo(iface.node), 0);
    info.devicePath = iface.path;
    info.deviceId = os::DeviceRegistry::instance().node(iface.node)->instanceId;
    return info;
}

TEST(DriverInfo, PropertiesAndClassKeyValuesOfACamera) {
    sim::TestBus bus{{"colour-f7", 1234}};
    const ZYNDriverInfo info = recordOf(firstInterface(abi::kClassImageDevice));
    EXPECT_EQ(info.getDriverName(), "zyn1394b.sys");
    EXPECT_EQ(info.getDriverVersion(), "2.6.3.41");
    EXPECT_EQ(info.classGuid, abi::kClassImageDevice);
    EXPECT_EQ(info.classKeyPath.rfind("SYSTEM\\CurrentControlSet\\Control\\Class\\", 0), 0u);
    // The path is the fixed class root followed directly by the driver key, so cutting off the
    // root's length must leave exactly that key.
    EXPECT_EQ(info.classKeyPath.substr(ZYNDriverInfo::kClassKeyRoot.size()), info.driverKey);
    EXPECT_FALSE(info.providerName.empty());
    EXPECT_FALSE(info.infPath.empty());
    EXPECT_FALSE(info.friendlyName.empty());
    EXPECT_EQ(info.FindBusIndex(1), 0);
}

TEST(DriverInfo, OlderDriverOnTheSecondMakerClass) {
    sim::TestBus bus{{"mono-fixed", 77}};
    const ZYNDriverInfo info = recordOf(firstInterface(abi::kClassMakerSecond1394));
    EXPECT_EQ(info.getDriverName(), "ZYN1394.sys");
}

TEST(DriverInfo, MissingFriendlyNameLeavesAnEmptyTextAndTheDriverValues) {
    sim::TestBus bus{{"colour-f7", 1234}};
    sim::RequestFaults f = bus.camera(0).faults();
    f.missingFriendlyName = true;
    bus.camera(0).setFaults(f);
    // The registry was filled when the bus was built, so it has to be filled again for the fault
    // to show.
    bus.system().refreshRegistry();
    const ZYNDriverInfo info = recordOf(firstInterface(abi::kClassImageDevice));
    EXPECT_TRUE(info.friendlyName.empty());
    EXPECT_EQ(info.getDriverName(), "zyn1394b.sys");
}

TEST(DriverInfo, UnknownNodeFailsWithTheNegatedError) {
    sim::TestBus bus{{"colour-f7", 1234}};
    ZYNDriverInfo info;
    // ReadDriverInfo() returns 0 on success and a negative number on failure, so callers must test
    // the sign.
    EXPECT_LT(info.ReadDriverInfo(100000), 0);
}

TEST(BusIndex, CameraOnTheSecondHostControllerHasIndexOne) {
    // The third value picks the host controller: the first camera sits on controller 0, the second
    // on controller 1.
    sim::TestBus bus{{"colour-f7", 1, 0}, {"colour-f7", 2, 1}};
    const auto ifaces = os::DeviceRegistry::instance().interfaces(abi::kClassImageDevice);
    ASSERT_EQ(ifaces.size(), 2u);
    // Keyed by path, so the test does not depend on the order in which the registry lists the two
    // cameras.
    std::map<std::string, std::int32_t> indices;
    for (const auto& i : ifaces) indices[i.path] = recordOf(i).FindBusIndex(1);
    EXPECT_EQ(indices[bus.path(0)], 0);
    EXPECT_EQ(indices[bus.path(1)], 1);
}

TEST(BusIndex, OrphanAndKindRules) {
    sim::TestBus bus{{"colour-f7", 1}, {"usb", 2}};
    auto& reg = os::DeviceRegistry::instance();
    // The orphan decoy of the first maker class hangs under no host controller.
    bool sawOrphan = false;
    for (const auto& i : reg.interfaces(abi::kClassMakerFirst1394)) {
        const ZYNDriverInfo r = recordOf(i);
        if (r.deviceId.find("ORPHAN") != std::string::npos) {
            sawOrphan = true;
            EXPECT_EQ(r.FindBusIndex(0), -1);
        }
    }
    // Without this the test would also pass if the loop never met an orphan.
    EXPECT_TRUE(sawOrphan);
    const ZYNDriverInfo usb = recordOf(firstInterface(abi::kClassMakerUsb));
    // The argument chooses the rule: the same USB record gives 0 for kinds 4 and 5 but -1 for kind
    // 0.
    EXPECT_EQ(usb.FindBusIndex(4), 0);
    EXPECT_EQ(usb.FindBusIndex(0), -1);  // not a child of a 1394 host controller
    EXPECT_EQ(usb.FindBusIndex(5), 0);   // interface-GUID devices are always on bus 0
}

TEST(AdapterIdentifier, VendorModelAndIdsComposedInUpperCase) {
    // Spaces become underscores, "&" joins the parts, and each number is padded to eight hex
    // digits: 0x00A5F3 becomes 0000A5F3 and 0x1B becomes 0000001B.
    EXPECT_EQ(ZYNDriverInfo::composeAdapterId("Zynetra Inc.", "Karvodan KV-13M", 0x00A5F3, 0x1B),
              "ZYNETRA_INC.&KARVODAN_KV-13M&0000A5F30000001B");
}

}  // namespace
