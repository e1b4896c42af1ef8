#include "ui/pages/messagelogtext.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/registernames.h"
#include "ui/settings/coreoperations.h"

namespace {

// Indexed by the kind's value, so the order must follow the event constants from RESET to WRBLOCK.
const char* const kKindNames[] = {"RESET", "ARRIVAL", "REMOVAL", "ERROR",  "IMAGE",
                                  "READ",  "RDBLOCK", "WRITE",   "WRBLOCK"};
// The order must match the enum in csvFields, since names and values are paired by position alone.
const char* const kCsvHeader[MessageLogText::kCsvFields] = {
    "Event", "Device",   "Serial#", "Bus",      "Node",  "Register", "Name",
    "Value", "Quadlets", "Error",   "Sequence", "Bytes", "Time",     "Error Code"};

// Output longer than 511 characters is cut to fit the buffer. The arguments go through C varargs,
// so their types must match the format; a std::string cannot be passed.
template <class... Args>
std::string format(const char* fmt, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

// The cast makes the argument match %lu whatever type the platform uses for uint32_t.
std::string u(std::uint32_t v) {
    return format("%lu", static_cast<unsigned long>(v));
}
std::string d(std::int32_t v) {
    return format("%d", v);
}

// Texts in records are fixed arrays a sender may fill to the end: read them bounded.
std::string bounded(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}
std::string cameraName(const BusEventRecord& r) {
    return bounded(r.body.device.camera.name, sizeof r.body.device.camera.name);
}
std::string statusText(const BusEventRecord& r) {
    return bounded(r.body.transfer.status, sizeof r.body.transfer.status);
}
const char* registerName(std::uint32_t offset) {
    if (const char* csr = RegisterNames::csrSpaceName(offset)) return csr;
    // An SDK without the name table leaves the names unknown.
    return settings::registerName(static_cast<std::uint16_t>(offset & 0xFFFFu));
}
bool isTransfer(std::uint32_t kind) {
    return kind >= BusEventRead && kind <= BusEventWriteBlock;
}
bool isBlock(std::uint32_t kind) {
    return kind == BusEventReadBlock || kind == BusEventWriteBlock;
}

}  // namespace

const char* MessageLogText::kindName(std::uint32_t kind) {
    return kind <= BusEventWriteBlock ? kKindNames[kind] : "";
}

// For offset 0xF0F00610 the full form is "0xF0F00610" and the short form "0x0610", so offsets that
// differ only in their upper half look the same in the short form.
std::string MessageLogText::offsetText(std::uint32_t offset, bool fullOffsets) {
    return fullOffsets ? format("0x%08X", offset) : format("0x%04X", offset & 0xFFFFu);
}

std::string MessageLogText::timeText(const BusEventTime& t) {
    return format("%02d:%02d.%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
}

// Cells that do not apply to a kind stay empty.
std::array<std::string, 4> MessageLogText::columns(const BusEventRecord& r, bool fullOffsets) {
    std::array<std::string, 4> c;
    c[0] = kindName(r.kind);
    const BusEventCamera& camera = r.body.device.camera;  // the same bytes for every kind but RESET
    switch (r.kind) {
        case BusEventArrival:
        case BusEventRemoval:
            c[1] = u(camera.serialNumber);
            break;
        case BusEventError:
            // The serial cell is left blank for an ERROR, and sortKey returns 0 there to match.
            c[3] = u(r.body.device.errorCode);
            break;
        case BusEventImage:
            c[1] = u(camera.serialNumber);
            c[2] = u(r.body.image.sequenceNumber);
            c[3] = u(r.body.image.byteCount);
            break;
        case BusEventRead:
        case BusEventWrite:
        case BusEventReadBlock:
        case BusEventWriteBlock:
            c[1] = u(camera.serialNumber);
            c[2] = offsetText(r.body.transfer.registerOffset, fullOffsets);
            // For block transfers the value field holds a quadlet count and is shown in decimal;
            // for single ones it is the register's content, shown in hex.
            c[3] = isBlock(r.kind) ? u(r.body.transfer.value) : format("0x%08X", r.body.transfer.value);
            break;
        default:
            break;
    }
    return c;
}

// The lowest byte is red: 0x0000FF is pure red, 0xFF0000 pure blue and 0x006400 a dark green.
// ERROR and unknown kinds get 0, black.
std::uint32_t MessageLogText::colour(const BusEventRecord& r) {
    switch (r.kind) {
        case BusEventReset:
        case BusEventArrival:
        case BusEventRemoval:
            return 0xFF3EBF;
        case BusEventImage:
            return 0x006400;
        case BusEventRead:
        case BusEventReadBlock:
            // The comparison is exact, so a status other than "Success", an empty one included,
            // turns the row red.
            return statusText(r) == "Success" ? 0x640000 : 0x0000FF;
        case BusEventWrite:
        case BusEventWriteBlock:
            return statusText(r) == "Success" ? 0xFF0000 : 0x0000FF;
        default:
            return 0;
    }
}

// Keys are numbers, not the cell texts, so 9 sorts before 10. A cell left blank gets 0 and comes
// first in ascending order.
std::uint32_t MessageLogText::sortKey(const BusEventRecord& r, int column) {
    const std::uint32_t kind = r.kind;
    switch (column) {
        case 0:
            return kind;
        case 1:
            // A RESET has a body without a camera, so reading a serial number from it would yield
            // unrelated bytes.
            return kind == BusEventReset || kind == BusEventError ? 0 : r.body.device.camera.serialNumber;
        case 2:
            if (kind == BusEventImage) return r.body.image.sequenceNumber;
            // The whole offset is the key even when the list shows its low 16 bits, so rows can be
            // ordered by digits that are not visible.
            return isTransfer(kind) ? r.body.transfer.registerOffset : 0;
        case 3:
            if (kind == BusEventError) return r.body.device.errorCode;
            if (kind == BusEventImage) return r.body.image.byteCount;
            return isTransfer(kind) ? r.body.transfer.value : 0;
        default:
            return 0;
    }
}

MessageLogText::Details MessageLogText::details(const BusEventRecord& r, bool fullOffsets) {
    // lines: 0 = 8584, 1 = 8585, 2 = 8587, 3 = 8588, 4 = 8586
    Details out;
    auto& l = out.lines;
    const BusEventCamera& camera = r.body.device.camera;
    // Every case below but RESET uses this line.
    const std::string serial = "Serial#: " + u(camera.serialNumber);
    switch (r.kind) {
        case BusEventReset:
            l[0] = "Bus: " + d(r.body.reset.busNumber);
            l[2] = "Time: " + timeText(r.body.reset.time);
            break;
        case BusEventArrival:
        case BusEventRemoval:
            l[0] = serial;
            l[2] = "Bus: " + d(camera.busNumber);
            l[4] = "Node: " + d(camera.nodeNumber);
            l[1] = "Time: " + timeText(r.body.device.time);
            break;
        case BusEventError:
            l[0] = serial;
            l[2] = "Bus: " + d(camera.busNumber);
            l[4] = "Node: " + d(camera.nodeNumber);
            l[1] = "Error Code: " + u(r.body.device.errorCode);
            l[3] = "Time: " + timeText(r.body.device.time);
            out.errorDetails = true;
            break;
        case BusEventImage:
            l[0] = serial;
            l[2] = "Sequence: " + u(r.body.image.sequenceNumber);
            l[4] = "Bytes: " + u(r.body.image.byteCount);
            l[1] = "Time: " + timeText(r.body.image.time);
            break;
        case BusEventRead:
        case BusEventWrite:
        case BusEventReadBlock:
        case BusEventWriteBlock: {
            const std::uint32_t offset = r.body.transfer.registerOffset;
            l[0] = serial;
            l[2] = "Register: " + offsetText(offset, fullOffsets);
            l[4] = std::string("Name: ") + registerName(offset);
            l[1] = isBlock(r.kind) ? "Quadlets: " + u(r.body.transfer.value)
                                   : format("Value: 0x%08X", r.body.transfer.value);
            l[3] = "Error: " + statusText(r);
            break;
        }
        default:
            break;
    }
    return out;
}

// Fields that do not apply stay empty rather than being left out, so each record yields all 14 and
// the columns line up with the header.
std::array<std::string, MessageLogText::kCsvFields> MessageLogText::csvFields(const BusEventRecord& r,
                                                                              bool fullOffsets) {
    std::array<std::string, kCsvFields> f;
    enum {
        Event,
        Device,
        Serial,
        Bus,
        Node,
        Register,
        Name,
        Value,
        Quadlets,
        Error,
        Sequence,
        Bytes,
        Time,
        Code
    };
    f[Event] = kindName(r.kind);
    const BusEventCamera& camera = r.body.device.camera;
    // Fills the four camera columns. RESET does not call it and takes its bus number from its own
    // body.
    auto cameraFields = [&] {
        f[Device] = cameraName(r);
        f[Serial] = u(camera.serialNumber);
        f[Bus] = d(camera.busNumber);
        f[Node] = d(camera.nodeNumber);
    };
    switch (r.kind) {
        case BusEventReset:
            f[Bus] = d(r.body.reset.busNumber);
            f[Time] = timeText(r.body.reset.time);
            break;
        case BusEventArrival:
        case BusEventRemoval:
        case BusEventError:
            cameraFields();
            f[Time] = timeText(r.body.device.time);
            // Code is the number an ERROR carries, while the Error column holds the status text of
            // a transfer.
            if (r.kind == BusEventError) f[Code] = u(r.body.device.errorCode);
            break;
        case BusEventImage:
            cameraFields();
            f[Sequence] = u(r.body.image.sequenceNumber);
            f[Bytes] = u(r.body.image.byteCount);
            f[Time] = timeText(r.body.image.time);
            break;
        case BusEventRead:
        case BusEventWrite:
        case BusEventReadBlock:
        case BusEventWriteBlock: {
            cameraFields();
            const std::uint32_t offset = r.body.transfer.registerOffset;
            f[Register] = offsetText(offset, fullOffsets);
            f[Name] = registerName(offset);
            // Value and Quadlets are separate columns fed from the same field, and one of them is
            // filled per transfer.
            if (isBlock(r.kind))
                f[Quadlets] = u(r.body.transfer.value);
            else
                f[Value] = format("0x%08X", r.body.transfer.value);
            f[Error] = statusText(r);
            break;
        }
        default:
            break;
    }
    return f;
}

// The text 5" lens becomes "5"" lens", while text without special characters is returned
// unchanged.
std::string MessageLogText::csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string MessageLogText::csvLine(const std::array<std::string, kCsvFields>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The comma goes before each field but the first, so 14 fields give 13 commas and none
        // trails.
        if (i) line += ',';
        line += csvField(fields[i]);
    }
    line += "\r\n";
    return line;
}

std::string MessageLogText::csvHeader() {
    std::array<std::string, kCsvFields> names;
    for (std::size_t i = 0; i < kCsvFields; ++i) names[i] = kCsvHeader[i];
    return csvLine(names);
}

bool MessageLogText::writeCsv(const std::string& path, const std::vector<const BusEventRecord*>& rows,
                              bool fullOffsets) {
    // Binary mode keeps the CR LF endings as written; text mode on Windows would turn each into CR
    // CR LF. An existing file is replaced.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << csvHeader();
    for (const BusEventRecord* r : rows) file << csvLine(csvFields(*r, fullOffsets));
    // Flushing first brings out errors of writes still in the buffer, so a full disk also returns
    // false. The file may then be left incomplete.
    return static_cast<bool>(file.flush());
}
