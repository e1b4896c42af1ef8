#include "eventlog.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/events/zynmessagemanager.h"
#include "os/sync.h"

namespace eventlog {

namespace {

const char* const kKindNames[] = {"RESET", "ARRIVAL", "REMOVAL", "ERROR",  "IMAGE",
                                  "READ",  "RDBLOCK", "WRITE",   "WRBLOCK"};

volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) {
    interrupted = 1;
}

std::string format(const char* f, auto... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}
std::string timeText(const BusEventTime& t) {
    return format("%02d:%02d.%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
}
// Texts from another process end at their field's end even when it sent no NUL.
std::string text(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

}  // namespace

std::string header() {
    return "Event,Device,Serial#,Bus,Node,Register,Name,Value,Quadlets,Error,Sequence,Bytes,Time,Error Code";
}

std::string line(const BusEventRecord& r) {
    // Device, Serial#, Bus, Node, Register, Name, Value, Quadlets, Error, Sequence, Bytes, Time, Error Code
    std::string f[13];
    auto camera = [&](const BusEventCamera& c) {
        f[0] = text(c.name, sizeof c.name);
        f[1] = format("%lu", static_cast<unsigned long>(c.serialNumber));
        f[2] = format("%d", c.busNumber);
        f[3] = format("%d", c.nodeNumber);
    };
    const char* kind = r.kind < 9 ? kKindNames[r.kind] : "";
    switch (r.kind) {
        case BusEventReset:
            f[2] = format("%d", r.body.reset.busNumber);
            f[11] = timeText(r.body.reset.time);
            break;
        case BusEventArrival:
        case BusEventRemoval:
        case BusEventError:
            camera(r.body.device.camera);
            f[11] = timeText(r.body.device.time);
            if (r.kind == BusEventError)
                f[12] = format("%lu", static_cast<unsigned long>(r.body.device.errorCode));
            break;
        case BusEventImage:
            camera(r.body.image.camera);
            f[9] = format("%lu", static_cast<unsigned long>(r.body.image.sequenceNumber));
            f[10] = format("%lu", static_cast<unsigned long>(r.body.image.byteCount));
            f[11] = timeText(r.body.image.time);
            break;
        case BusEventRead:
        case BusEventWrite:
        case BusEventReadBlock:
        case BusEventWriteBlock: {
            const BusEventTransferData& t = r.body.transfer;
            camera(t.camera);
            f[4] = format("0x%08X", t.registerOffset);
            f[5] = vistrelGetRegisterName(static_cast<std::uint16_t>(t.registerOffset & 0xFFFF));
            if (r.kind == BusEventRead || r.kind == BusEventWrite)
                f[6] = format("0x%08X", t.value);
            else
                f[7] = format("%lu", static_cast<unsigned long>(t.value));
            f[8] = text(t.status, sizeof t.status);
            break;
        }
        default:
            kind = "";
    }
    std::string out = kind;
    for (const std::string& s : f) {
        out += ',';
        out += s;
    }
    return out;
}

int run(const char* serialText) {
    char* end = nullptr;
    const unsigned long long serial = std::strtoull(serialText, &end, 10);
    if (!*serialText || *end || serial > 0xFFFFFFFFull) {
        std::fprintf(stderr, "zyncam: '%s' is not a serial number\n", serialText);
        return 2;
    }
    const auto number = static_cast<std::uint32_t>(serial);
    ZYNSingletonRef<ZYNMessageManager> manager;
    if (manager->createSlot(number) != VistrelOk) {
        std::fprintf(stderr, "zyncam: cannot listen to %u: another process listens there\n", number);
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    std::printf("%s\n", header().c_str());
    std::fflush(stdout);
    os::Event event(os::EventReset::Manual);
    os::Overlapped ov(&event);
    BusEventRecord record{};
    bool pending = false;
    int result = 0;
    while (!interrupted) {
        if (!pending) {
            if (manager->readSlot(number, &record, &ov) != VistrelOk) {
                std::fprintf(stderr, "zyncam: reading the slot of %u failed\n", number);
                result = 1;
                break;
            }
            pending = true;
        }
        // Flush only when no record is waiting, so a burst goes out in few writes.
        if (!ov.completed()) std::fflush(stdout);
        if (ov.wait(std::chrono::milliseconds(100)) != os::WaitResult::Signalled) continue;
        pending = false;
        if (ov.status() != os::status::Success) continue;
        std::printf("%s\n", line(record).c_str());
    }
    std::fflush(stdout);
    manager->closeSlot(number);
    return result;
}

}  // namespace eventlog
