/*
 * Passes bus events on to the rest of the program. Resets, arrivals and removals go first to
 * BusSlotSender and then to the DeviceChangeNotifier, while bus errors go to BusSlotSender alone.
 */
#include "sim/driver/buschangereporter.h"

#include "driver/busslotsender.h"
#include "os/devicechange.h"
#include "sim/camera/simcamera.h"

namespace sim {

namespace {
// Keeps the low six bits and drops the bus number: 0xFFC2 gives 2.
std::int32_t nodeNumber(std::uint16_t nodeId) {
    return nodeId & 0x3F;
}
}  // namespace

void BusChangeReporter::busReset(std::uint32_t bus) {
    zyn::driver::BusSlotSender::busReset(static_cast<std::int32_t>(bus));
    // A reset concerns no single camera, so the place of the serial number is 0.
    os::DeviceChangeNotifier::instance().notify({os::DeviceChangeKind::BusReset, bus, 0});
}

void BusChangeReporter::arrival(const SimCamera& camera, std::uint32_t bus, std::uint16_t nodeId) {
    const CameraIdentity& id = camera.identity();
    zyn::driver::BusSlotSender::arrival(id.modelName, id.serial, static_cast<std::int32_t>(bus), nodeNumber(nodeId));
    os::DeviceChangeNotifier::instance().notify({os::DeviceChangeKind::Arrival, bus, id.serial});
}

// Bus::nodeIdOf finds no unplugged camera, so the caller has to fetch nodeId before unplugging it.
void BusChangeReporter::removal(const SimCamera& camera, std::uint32_t bus, std::uint16_t nodeId) {
    const CameraIdentity& id = camera.identity();
    zyn::driver::BusSlotSender::removal(id.modelName, id.serial, static_cast<std::int32_t>(bus), nodeNumber(nodeId));
    os::DeviceChangeNotifier::instance().notify({os::DeviceChangeKind::Removal, bus, id.serial});
}

void BusChangeReporter::busError(const SimCamera& camera, std::uint32_t bus, std::uint16_t nodeId,
                                 std::uint32_t code) {
    const CameraIdentity& id = camera.identity();
    zyn::driver::BusSlotSender::busError(id.modelName, id.serial, static_cast<std::int32_t>(bus), nodeNumber(nodeId),
                            code);
}

}  // namespace sim
