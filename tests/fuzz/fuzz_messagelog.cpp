// Bus event records of any content into the logging page's decoding: the list's columns, colours and
// sort keys, the details pane and the log file's comma-separated fields.
#include <cstdint>
#include <cstring>

#include <zyn/vistrel.h>

#include "ui/pages/messagelogtext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BusEventRecord record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
    for (const bool full : {false, true}) {
        (void)MessageLogText::columns(record, full);
        (void)MessageLogText::details(record, full);
        (void)MessageLogText::csvLine(MessageLogText::csvFields(record, full));
    }
    (void)MessageLogText::colour(record);
    for (int column = 0; column < 5; ++column) (void)MessageLogText::sortKey(record, column);
    (void)MessageLogText::kindName(record.kind);
    return 0;
}
