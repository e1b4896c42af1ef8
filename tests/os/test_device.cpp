/*
 * Exercises the device layer through a fake in-process driver, the device registry as a plain
 * local object, and the ranked driver loaders. In the first test a request goes from Device to the
 * file EchoDriver opened, and its result comes back either at once or through an Overlapped
 * completed on a worker thread. The registry test fills one instance, then removes an owner to see
 * what stays. Drivers and loaders are registered through free functions: the first test takes its
 * driver out again, while the loaders stay set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "os/device.h"
#include "os/deviceregistry.h"

using namespace std::chrono_literals;

namespace {

// A tiny driver: code 1 echoes its input, code 2 completes later from another thread.
class EchoFile : public os::DeviceFile {
  public:
    ~EchoFile() override {
        // Destroying a joinable thread ends the process, so the file waits here for a pending code
        // 2 request.
        if (worker_.joinable()) worker_.join();
    }
    os::Status control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* bytes, os::Overlapped* ov) override {
        if (code == 1) {
            std::memcpy(out, in, std::min(inSize, outSize));
            *bytes = std::min(inSize, outSize);
            return os::status::Success;
        }
        if (code == 2 && ov) {
            // Only the pointer is captured, so ov and its event must live until complete() has
            // run. One such request per file: assigning to a thread that is still joinable ends
            // the process.
            worker_ = std::thread([ov] {
                std::this_thread::sleep_for(10ms);
                ov->complete(os::status::Success, 48);
            });
            return os::status::IoPending;
        }
        return os::status::InvalidFunction;
    }

  private:
    std::thread worker_;
};

class EchoDriver : public os::DeviceDriver {
  public:
    bool handles(std::string_view path) const override { return path.starts_with("\\\\?\\echo"); }
    os::Status open(std::string_view, const os::OpenFlags&, std::unique_ptr<os::DeviceFile>& out) override {
        out = std::make_unique<EchoFile>();
        return os::status::Success;
    }
};

}  // namespace

TEST(Device, RoutesRequestsToTheDriverOfThePathAndReportsOverlappedResults) {
    auto driver = std::make_shared<EchoDriver>();
    os::registerDriver(driver);

    os::Device none;
    EXPECT_EQ(os::Device::open("\\\\?\\nothing", {}, none), os::status::FileNotFound);
    EXPECT_EQ(os::lastError(), os::status::FileNotFound);

    os::Device dev;
    ASSERT_EQ(os::Device::open("\\\\?\\echo#1", {}, dev), os::status::Success);
    std::uint32_t in = 0x12345678, out = 0, bytes = 0;
    EXPECT_EQ(dev.control(1, &in, 4, &out, 4, &bytes), os::status::Success);
    EXPECT_EQ(out, in);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(dev.control(9, nullptr, 0, nullptr, 0, &bytes), os::status::InvalidFunction);
    // EchoFile only returns the status, so the last error has to be recorded by the layer above
    // it.
    EXPECT_EQ(os::lastError(), os::status::InvalidFunction);

    os::Event done(os::EventReset::Manual, true);  // the submission clears it
    os::Overlapped ov(&done);
    EXPECT_EQ(dev.control(2, nullptr, 0, nullptr, 0, &bytes, &ov), os::status::IoPending);
    std::uint32_t got = 0;
    // The event was built signalled. Had the submission left it so, this wait would return before
    // the worker's 10 ms were over, and the 48 bytes would not be there yet.
    EXPECT_EQ(done.wait(5000ms), os::WaitResult::Signalled);
    EXPECT_EQ(dev.overlappedResult(ov, &got, false), os::status::Success);
    EXPECT_EQ(got, 48u);

    // A request that finished at once still completes its overlapped state.
    os::Overlapped immediate;
    EXPECT_EQ(dev.control(1, &in, 4, &out, 4, &bytes, &immediate), os::status::Success);
    // EchoFile leaves ov alone for code 1, so the completion must come from the layer above.
    EXPECT_TRUE(immediate.completed());
    dev.close();
    os::unregisterDriver(driver.get());
}

TEST(DeviceRegistry, InterfacesNodesChildrenAndClassKeys) {
    os::DeviceRegistry reg;
    os::DeviceNode controller;
    controller.instanceId = "PCI\\VEN_1&DEV_2\\0";
    controller.properties[static_cast<int>(os::DeviceProperty::ClassGuid)] =
        "{6BDD1FC1-810F-11D0-BEC7-08002BE2092F}";
    controller.owner = "t";
    auto c = reg.addNode(controller);
    os::DeviceNode cam;
    cam.instanceId = "1394\\CAM\\1";
    cam.parent = c;
    cam.owner = "t";
    auto k1 = reg.addNode(cam);
    cam.instanceId = "1394\\CAM\\2";
    auto k2 = reg.addNode(cam);
    // The two spellings of the class differ only in case and must share one list: index 1 is cam2,
    // index 2 is past the end.
    reg.addInterface("{ABC}", "\\\\?\\cam1", k1);
    reg.addInterface("{abc}", "\\\\?\\cam2", k2);
    reg.setClassKeyValue("SYSTEM\\X\\0000", "NTMPDriver", "zyn1394b.sys", "t");

    os::DeviceInterface iface;
    EXPECT_EQ(reg.interfaceAt("{AbC}", 1, iface), os::status::Success);
    EXPECT_EQ(iface.path, "\\\\?\\cam2");
    EXPECT_EQ(reg.interfaceAt("{ABC}", 2, iface), os::status::NoMoreItems);
    EXPECT_EQ(reg.devicesOfClass("{6bdd1fc1-810f-11d0-bec7-08002be2092f}"), std::vector<int>{c});
    EXPECT_EQ(reg.firstChild(c), k1);
    EXPECT_EQ(reg.nextSibling(k1), k2);
    EXPECT_EQ(reg.nextSibling(k2), os::kNoDeviceNode);
    std::string text;
    EXPECT_EQ(reg.property(k1, os::DeviceProperty::FriendlyName, text), os::status::InvalidData);
    EXPECT_EQ(reg.classKeyValue("system\\x\\0000", "ntmpdriver").value_or(""), "zyn1394b.sys");

    // A camera of another driver under the controller stays when the controller's driver goes.
    cam.instanceId = "1394\\CAM\\3";
    cam.owner = "other";
    auto k3 = reg.addNode(cam);

    // Takes the controller, both its cameras, the interfaces and the class key; k3 belongs to
    // "other" and stays although its parent is gone.
    reg.removeOwner("t");
    EXPECT_TRUE(reg.interfaces("{abc}").empty());
    EXPECT_FALSE(reg.node(k1).has_value());
    EXPECT_FALSE(reg.classKeyExists("SYSTEM\\X\\0000"));
    EXPECT_TRUE(reg.node(k3).has_value());
    EXPECT_EQ(reg.nextSibling(k3), os::kNoDeviceNode);
    // Ids of removed nodes are not handed out again, so an old id never names a new node.
    const auto again = reg.addNode(controller);
    EXPECT_GT(again, k3);
    // The new node repeats the removed controller's instance id, yet k3 does not become its child.
    EXPECT_EQ(reg.firstChild(again), os::kNoDeviceNode);
    EXPECT_EQ(reg.devicesOfClass("{6bdd1fc1-810f-11d0-bec7-08002be2092f}"), std::vector<int>{again});
}

namespace {
// At namespace scope because the loaders stay set after the test, when a captured local would be
// gone.
std::vector<int> loadersRun;
}  // namespace

// A loader that decides against its own driver hands over to the highest below it, and the latest
// loader named at a rank replaces the earlier one. (Ranks below every driver's, so the process's own
// load is not disturbed.)
TEST(DriverLoader, HandsOverToTheHighestRankBelow) {
    os::setDriverLoader([] { loadersRun.push_back(-30); }, -30);
    os::setDriverLoader([] { loadersRun.push_back(0); }, -20);  // replaced below
    os::setDriverLoader([] { loadersRun.push_back(-20); }, -20);
    os::setDriverLoader(
        [] {
            loadersRun.push_back(-10);
            os::runDriverLoaderBelow(-10);
        },
        -10);
    EXPECT_TRUE(os::runDriverLoaderBelow(-5));
    // Below -5 the highest rank is -10, which hands over to -20; that one hands over to nobody, so
    // -30 does not run. A 0 here would mean the replaced loader ran.
    EXPECT_EQ(loadersRun, (std::vector<int>{-10, -20}));
    loadersRun.clear();
    EXPECT_TRUE(os::runDriverLoaderBelow(-20));
    EXPECT_FALSE(os::runDriverLoaderBelow(-30));
    EXPECT_EQ(loadersRun, (std::vector<int>{-30}));
}
