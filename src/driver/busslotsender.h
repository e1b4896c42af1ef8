// The sender of bus-wide records: bus resets, device arrivals and removals, and bus errors go to
// the bus slot "\\.\mailslot\999999999" as whole 424-byte records (kinds RESET, ARRIVAL, REMOVAL,
// ERROR), for whichever process listens there. Like every sender it drops a record silently when
// nobody listens. It stands where the bus driver's own event service would stand and speaks to the
// listener only through the OS layer's mailslots.
#pragma once

#include <cstdint>
#include <string>

#include <zyn/vistrel.h>

namespace zyn::driver {

class BusSlotSender {
  public:
    static void busReset(std::int32_t bus);
    static void arrival(const std::string& name, std::uint32_t serial, std::int32_t bus, std::int32_t node);
    static void removal(const std::string& name, std::uint32_t serial, std::int32_t bus, std::int32_t node);
    // code: the packet event code of the failed transfer (0 to 31).
    static void busError(const std::string& name, std::uint32_t serial, std::int32_t bus, std::int32_t node,
                         std::uint32_t code);

    // The records as sent, stamped with the local time now.
    static BusEventRecord resetRecord(std::int32_t bus);
    static BusEventRecord deviceRecord(BusEventKind kind, const std::string& name, std::uint32_t serial,
                                       std::int32_t bus, std::int32_t node, std::uint32_t code = 0);
};

}  // namespace zyn::driver
