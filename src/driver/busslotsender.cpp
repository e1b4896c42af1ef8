/*
 * Turns each bus event into one fixed-size record stamped with the local time and posts it to the
 * bus mailslot. Resets have their own builder, while arrivals, removals and errors share one and
 * differ by kind. Nothing is kept between calls, so they may come in any order.
 */
#include "driver/busslotsender.h"

#include <algorithm>
#include <cstring>

#include "os/mailslotclient.h"
#include "os/systemtime.h"

namespace zyn::driver {

namespace {

constexpr const char* kBusSlotName = "\\\\.\\mailslot\\999999999";

BusEventTime now() {
    const os::SystemTime t = os::localNow();
    return BusEventTime{t.hour, t.minute, t.second, t.millisecond};
}

void send(const BusEventRecord& record) {
    // Nobody listening is the usual case; the record is dropped, as every sender drops it.
    os::mailslotSend(kBusSlotName, &record, sizeof record);
}

}  // namespace

BusEventRecord BusSlotSender::resetRecord(std::int32_t bus) {
    BusEventRecord r{};
    r.kind = BusEventReset;
    r.body.reset.busNumber = bus;
    r.body.reset.time = now();
    return r;
}

BusEventRecord BusSlotSender::deviceRecord(BusEventKind kind, const std::string& name, std::uint32_t serial,
                                           std::int32_t bus, std::int32_t node, std::uint32_t code) {
    BusEventRecord r{};
    r.kind = kind;
    BusEventCamera& c = r.body.device.camera;
    // The copy stops one byte short of the field, so a long name still leaves room for a
    // terminating zero. The copy itself writes no terminator, which is why the record must start
    // out zeroed.
    const std::size_t n = std::min(name.size(), sizeof c.name - 1);
    std::memcpy(c.name, name.data(), n);
    c.serialNumber = serial;
    c.busNumber = bus;
    c.nodeNumber = node;
    r.body.device.time = now();
    // For the other kinds a code passed in is ignored and the field keeps its initial value.
    if (kind == BusEventError) r.body.device.errorCode = code;
    return r;
}

void BusSlotSender::busReset(std::int32_t bus) {
    send(resetRecord(bus));
}

void BusSlotSender::arrival(const std::string& name, std::uint32_t serial, std::int32_t bus,
                            std::int32_t node) {
    send(deviceRecord(BusEventArrival, name, serial, bus, node));
}

void BusSlotSender::removal(const std::string& name, std::uint32_t serial, std::int32_t bus,
                            std::int32_t node) {
    send(deviceRecord(BusEventRemoval, name, serial, bus, node));
}

void BusSlotSender::busError(const std::string& name, std::uint32_t serial, std::int32_t bus,
                             std::int32_t node, std::uint32_t code) {
    send(deviceRecord(BusEventError, name, serial, bus, node, code));
}

}  // namespace zyn::driver
