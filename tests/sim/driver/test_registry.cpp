// What the simulated driver puts into the device registry for the bus enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "driver/abi.h"
#include "os/devicechange.h"
#include "os/deviceregistry.h"
#include "sim/driver/testbus.h"
#include "sim/support/fakecamera.h"

namespace drv = zyn::abi;
using sim::DeviceKind;
using simtest::FakeCamera;

namespace {

// Turns a failed lookup into a visible marker. A property that exists but is empty comes back as
// an empty string, so comparing with the marker tests presence alone.
std::string prop(os::DeviceNodeId id, os::DeviceProperty p) {
    std::string out;
    return os::DeviceRegistry::instance().property(id, p, out) == 0 ? out : "<missing>";
}

// The index of the host controller (of the class) whose child the node is, or -1.
int busIndex(std::string_view controllerClass, const std::string& instanceId) {
    // Walks the controllers in the registry's order and compares the instance IDs of their direct
    // children; deeper descendants are not searched. A child of the second controller of the class
    // gives 1. The counter runs within one class, so USB and 1394 controllers are numbered
    // separately.
    auto& reg = os::DeviceRegistry::instance();
    int found = -1, i = 0;
    for (os::DeviceNodeId c : reg.devicesOfClass(controllerClass)) {
        for (os::DeviceNodeId k = reg.firstChild(c); k != os::kNoDeviceNode; k = reg.nextSibling(k))
            if (reg.node(k)->instanceId == instanceId) found = i;
        ++i;
    }
    return found;
}

class Registry : public ::testing::Test {
  protected:
    // The tests address these cameras by position, 0 to 6, and unplug them by serial, 11 to 17:
    // camera 1 is serial 12. The third argument is the bus. gtest builds a new fixture for each
    // test, so a camera unplugged or given faults in one test does not affect the next.
    Registry()
        : bus(simtest::cameras(
              FakeCamera::make(DeviceKind::MakerFirst, 11), FakeCamera::make(DeviceKind::ImageClass, 12),
              FakeCamera::make(DeviceKind::MakerSecond, 13, 1), FakeCamera::make(DeviceKind::Adapter, 14, 2),
              FakeCamera::make(DeviceKind::Adapter, 15, 2), FakeCamera::make(DeviceKind::Usb, 16),
              FakeCamera::make(DeviceKind::InterfaceGuid, 17))) {}
    sim::TestBus bus;
};

TEST_F(Registry, EachKindHasItsInterfaceClassAndPathForm) {
    auto& reg = os::DeviceRegistry::instance();
    struct Case {
        DeviceKind kind;
        std::size_t camera;
        const char* pattern;
    };
    // The whole path must match. The serial appears in hexadecimal: camera 0 has serial 11, so its
    // identifier ends in 0b, and the USB camera with serial 16 shows 00000010. The adapter's path
    // has a number but no camera serial, which is why two cameras can share it.
    const Case cases[] = {
        {DeviceKind::MakerFirst, 0,
         R"(\\\\\?\\1394#zynetra&lumetra_lm-1394#00a5f3010000000b#\{4f1c2a91-.*\})"},
        {DeviceKind::ImageClass, 1, R"(\\\\\?\\1394#.*#\{6bdd1fc6-810f-11d0-bec7-08002be2092f\})"},
        {DeviceKind::MakerSecond, 2, R"(\\\\\?\\1394#.*#\{4f1c2a92-.*\})"},
        {DeviceKind::Adapter, 3, R"(\\\\\?\\zyn1394b#adapter#2#\{4f1c2a93-.*\})"},
        {DeviceKind::Usb, 5, R"(\\\\\?\\usb#vid_1e7a&pid_0400#00000010#\{4f1c2a94-.*\})"},
        {DeviceKind::InterfaceGuid, 6, R"(\\\\\?\\1394#.*#\{4f1c2a90-7d3b-4e6a-9b52-0c8e1d7a3f15\})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(bus.path(c.camera));
        EXPECT_TRUE(std::regex_match(bus.path(c.camera), std::regex(c.pattern)));
        bool listed = false;
        // The kind's enum value is the index into the class table, so the order of the two must
        // stay in step.
        for (const auto& i : reg.interfaces(drv::kDeviceKindClasses[static_cast<std::size_t>(c.kind)]))
            listed |= i.path == bus.path(c.camera);
        EXPECT_TRUE(listed);
    }
    // One adapter path for both cameras behind it; the interface-GUID path carries the driver's GUID.
    EXPECT_EQ(bus.path(3), bus.path(4));
    // Cameras 3 and 4 sit behind the same adapter, so the class holds one interface, not two.
    EXPECT_EQ(reg.interfaces(drv::kClassMakerAdapter).size(), 1u);
    EXPECT_NE(bus.path(6).find(drv::kDriverInterfaceGuid), std::string::npos);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(bus.path(i).find(drv::kDriverInterfaceGuid), std::string::npos);
}

TEST_F(Registry, CameraNodesHangUnderTheirHostControllerWithAllPropertiesAndClassKeys) {
    auto& reg = os::DeviceRegistry::instance();
    struct Case {
        DeviceKind kind;
        std::size_t camera;
        std::string_view controllerClass;
        int bus;
        const char* driver;
    };
    // The bus column is the controller's position within its own class. The second maker's camera
    // was put on bus 1 and is expected under the second 1394 controller, while the USB camera
    // counts from 0 among the USB controllers.
    const Case cases[] = {
        {DeviceKind::MakerFirst, 0, drv::kClass1394HostController, 0, "zyn1394b.sys"},
        {DeviceKind::ImageClass, 1, drv::kClass1394HostController, 0, "zyn1394b.sys"},
        {DeviceKind::MakerSecond, 2, drv::kClass1394HostController, 1, "ZYN1394.sys"},
        {DeviceKind::Usb, 5, drv::kClassUsbHostController, 0, "zynusbcam.sys"},
        {DeviceKind::InterfaceGuid, 6, drv::kClass1394HostController, 0, "zyn1394b.sys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(bus.path(c.camera));
        const auto ifaces = reg.interfaces(drv::kDeviceKindClasses[static_cast<std::size_t>(c.kind)]);
        auto it = std::find_if(ifaces.begin(), ifaces.end(),
                               [&](const auto& i) { return i.path == bus.path(c.camera); });
        // Asserted, not merely expected, because the iterator is dereferenced from here on.
        ASSERT_NE(it, ifaces.end());
        const auto node = reg.node(it->node);
        ASSERT_TRUE(node);
        EXPECT_EQ(busIndex(c.controllerClass, node->instanceId), c.bus);
        // Goes through the property enum by number, so a property added to it is checked here
        // without a change to the test.
        for (std::size_t p = 0; p < os::kDevicePropertyCount; ++p)
            EXPECT_NE(prop(it->node, static_cast<os::DeviceProperty>(p)), "<missing>") << p;
        EXPECT_EQ(prop(it->node, os::DeviceProperty::Manufacturer), "Zynetra");
        // The Driver property is the tail of the class key: a GUID in braces with upper-case
        // digits, a backslash and a four-digit instance number. Appended to the fixed prefix it
        // names the key that holds the driver's values.
        const std::string key =
            "SYSTEM\\CurrentControlSet\\Control\\Class\\" + prop(it->node, os::DeviceProperty::Driver);
        EXPECT_TRUE(std::regex_match(
            key, std::regex(R"(SYSTEM\\CurrentControlSet\\Control\\Class\\\{[0-9A-F-]{36}\}\\\d{4})")));
        // A value that is absent becomes an empty string and fails the comparison like a wrong
        // one.
        EXPECT_EQ(reg.classKeyValue(key, "NTMPDriver").value_or(""), c.driver);
        EXPECT_TRUE(std::regex_match(reg.classKeyValue(key, "DriverVersion").value_or(""),
                                     std::regex(R"(\d+\.\d+\.\d+\.\d+)")));
        for (const char* name : {"InfPath", "ProviderName", "DriverDate", "MatchingDeviceId", "DriverDesc",
                                 "Vendor", "FriendlyName"})
            EXPECT_FALSE(reg.classKeyValue(key, name).value_or("").empty()) << name;
    }
}

TEST_F(Registry, DecoysAreThereForTheFiltersToDrop) {
    auto& reg = os::DeviceRegistry::instance();
    int synchronisers = 0, otherVendor = 0, orphans = 0;
    // The synchroniser is recognised by its path first, so it can never be counted as an orphan as
    // well. An orphan is an interface whose node is not a child of any 1394 host controller. The
    // real cameras of this class fall through both branches.
    for (const auto& i : reg.interfaces(drv::kClassMakerFirst1394)) {
        const auto node = reg.node(i.node);
        if (i.path.find("camera_synchronizer") != std::string::npos) {
            ++synchronisers;
            EXPECT_EQ(busIndex(drv::kClass1394HostController, node->instanceId), 0);
        } else if (busIndex(drv::kClass1394HostController, node->instanceId) < 0) {
            ++orphans;
        }
    }
    // A foreign device is one whose path mentions usb but neither of the two known vendor IDs.
    for (const auto& i : reg.interfaces(drv::kClassMakerUsb)) {
        if (i.path.find("usb") != std::string::npos &&
            i.path.find(drv::kUsbVendorFirst) == std::string::npos &&
            i.path.find(drv::kUsbVendorSecond) == std::string::npos)
            ++otherVendor;
    }
    EXPECT_EQ(synchronisers, 1);
    EXPECT_EQ(otherVendor, 1);
    EXPECT_EQ(orphans, 1);
}

TEST_F(Registry, UnpluggingRemovesTheInterfaceAndAMissingPropertyCanBeInjected) {
    auto& reg = os::DeviceRegistry::instance();
    // Counts are taken relative to this one, so the test does not depend on what else the class
    // holds.
    const auto before = reg.interfaces(drv::kClassImageDevice).size();
    ASSERT_TRUE(bus.unplug(12));
    EXPECT_EQ(reg.interfaces(drv::kClassImageDevice).size(), before - 1);
    sim::RequestFaults f;
    f.missingFriendlyName = true;
    // The fault is set while the camera is away, so that its new registry entry is made without
    // the friendly name.
    bus.camera(1).setFaults(f);
    ASSERT_TRUE(bus.replug(12));
    const auto ifaces = reg.interfaces(drv::kClassImageDevice);
    ASSERT_EQ(ifaces.size(), before);
    std::string name;
    // The replugged interface is expected at the end of the list, hence the last element. The
    // missing name must be reported as an error status, not as an empty string.
    EXPECT_EQ(reg.property(ifaces.back().node, os::DeviceProperty::FriendlyName, name),
              os::status::InvalidData);
}

// Hot-plug news is given with no lock of the bus held: a listener may plug the camera back at once.
TEST_F(Registry, AListenerMayReplugTheCameraItHearsLeave) {
    auto& notifier = os::DeviceChangeNotifier::instance();
    bool replugged = false;
    // The listener reacts to removals alone, so the arrival caused by its own replug does not set
    // it off again. It holds a reference to a local variable and must be unsubscribed before the
    // test ends. The result is checked right after the unplug, so the news has to be delivered
    // before that call returns.
    const auto id = notifier.subscribe([&](const os::DeviceChange& c) {
        if (c.kind == os::DeviceChangeKind::Removal) replugged = bus.replug(c.serialNumber);
    });
    ASSERT_TRUE(bus.unplug(12));
    notifier.unsubscribe(id);
    EXPECT_TRUE(replugged);
    EXPECT_NE(bus.nodeId(1), 0xFFFF);
}

// Without the fixture, because its bus would already be installed when the first snapshot is
// taken.
TEST(RegistryOwner, UninstallingPutsBackWhatWasThereBefore) {
    auto& reg = os::DeviceRegistry::instance();
    // A multiset of instance IDs, so a node left behind or restored twice changes the result even
    // if its ID was there before.
    auto instances = [&] {
        std::multiset<std::string> ids;
        for (os::DeviceNodeId id : reg.devicesOfClass("")) ids.insert(reg.node(id)->instanceId);
        return ids;
    };
    const auto before = instances();
    {
        sim::TestBus bus(simtest::cameras(FakeCamera::make(DeviceKind::ImageClass, 1)));
        const auto during = instances();
        // Exactly one camera node while the bus is alive shows that installing really changed the
        // registry; otherwise the final comparison would prove nothing.
        EXPECT_EQ(std::count_if(
                      during.begin(), during.end(),
                      [](const std::string& i) { return i.find("LUMETRA_LM-1394") != std::string::npos; }),
                  1);
    }
    EXPECT_EQ(instances(), before);
}

}  // namespace
