/*
 * Builds the chosen cameras, wraps them in a SimulatedSystem with request logging on, and keeps
 * that system installed from constructor to destructor.
 */
#include "sim/driver/testbus.h"

#include <stdexcept>

namespace sim {

namespace {
TestBusViewMaker viewMaker = nullptr;

std::vector<std::unique_ptr<SimCamera>> build(std::initializer_list<CameraChoice> choices) {
    BusDescription description;
    for (const CameraChoice& c : choices) {
        CameraSpec setup;
        setup.profile = c.profile;
        setup.serial = c.serial;
        setup.bus = c.bus;
        description.cameras.push_back(std::move(setup));
    }
    std::string error;
    auto cameras = buildCameras(description, &error);
    // The error text alone decides failure: when it is set, the camera list is dropped and the
    // text becomes the exception's message.
    if (!error.empty()) throw std::invalid_argument(error);
    return cameras;
}
}  // namespace

TestBus::TestBus(std::initializer_list<CameraChoice> cameras, SystemOptions options)
    : TestBus(build(cameras), options) {}

// The maker may change options, so it must run before system_ receives them; this holds because
// view_ is declared before system_.
TestBus::TestBus(std::vector<std::unique_ptr<SimCamera>> cameras, SystemOptions options)
    : view_(viewMaker ? viewMaker(options) : nullptr),
      system_(std::make_unique<SimulatedSystem>(std::move(cameras), options)) {
    system_->driver().setRequestLogging(true);
    system_->install();
    if (view_) view_->attach(*this);
}

TestBus::~TestBus() {
    if (view_) view_->detach();
    system_->uninstall();
}

void TestBus::setViewMaker(TestBusViewMaker maker) {
    viewMaker = maker;
}

// A missing bus and a camera without an identifier on its bus both give 0xFFFF.
std::uint16_t TestBus::nodeId(std::size_t i) const {
    Bus* bus = system_->driver().busOf(i);
    auto id = bus ? bus->nodeIdOf(&system_->driver().camera(i)) : std::nullopt;
    return id.value_or(0xFFFF);
}

}  // namespace sim
