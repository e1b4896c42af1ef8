#include "eventlog.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/events/zynmessagemanager.h"
#include "cli.h"
#include "core/registernames.h"
#include "os/runtimedir.h"
#include "os/sync.h"

namespace eventlog {

namespace {

// Indexed by the record's kind, so the order has to follow the BusEvent values. line() compares
// the kind with 9, the number of names here; both change together.
const char* const kKindNames[] = {"RESET", "ARRIVAL", "REMOVAL", "ERROR",  "IMAGE",
                                  "READ",  "RDBLOCK", "WRITE",   "WRBLOCK"};

// A signal handler may portably write little more than a volatile sig_atomic_t, so the handler
// sets this and leaves printing and closing to the loop in run().
volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) {
    interrupted = 1;
}

// A result longer than 159 characters is cut, since snprintf keeps the last byte of buf for the
// NUL. The arguments must match the format as in printf.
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

// CSR names are tried with the full address; the other lookup takes only the low 16 bits. If
// 0xF0F00800 has no CSR name, it is looked up as 0x0800.
std::string registerName(std::uint32_t address) {
    if (const char* csr = RegisterNames::csrSpaceName(address)) return csr;
    return vistrelGetRegisterName(static_cast<std::uint16_t>(address & 0xFFFF));
}

}  // namespace

std::string header() {
    return "Event,Device,Serial#,Bus,Node,Register,Name,Value,Quadlets,Error,Sequence,Bytes,Time,Error Code";
}

namespace {

// The 14 columns of a record: Event, then Device, Serial#, Bus, Node, Register, Name, Value,
// Quadlets, Error, Sequence, Bytes, Time, Error Code.
std::array<std::string, 14> columns(const BusEventRecord& r) {
    std::array<std::string, 14> all;
    std::string* f = all.data() + 1;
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
            f[5] = registerName(t.registerOffset);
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
    all[0] = kind;
    return all;
}

}  // namespace

std::string line(const BusEventRecord& r) {
    const std::array<std::string, 14> f = columns(r);
    std::string out = f[0];
    for (std::size_t i = 1; i < f.size(); ++i) {
        out += ',';
        out += f[i];
    }
    return out;
}

std::string jsonLine(const BusEventRecord& r) {
    static const char* const kKeys[] = {"event", "device",   "serial",   "bus",   "node",  "register", "name",
                                        "value", "quadlets", "error",    "sequence", "bytes", "time", "errorCode"};
    const std::array<std::string, 14> f = columns(r);
    cli::Json j;
    for (std::size_t i = 0; i < f.size(); ++i)
        if (!f[i].empty() || i == 0) j[kKeys[i]] = f[i];
    return j.dump();
}

// Records the senders dropped because this listener read too slowly: said on standard error when
// the count grows (at most once a second) and at the end, so the CSV on standard output stays clean.
void reportDropped(std::uint64_t now, std::uint64_t& told, bool last) {
    static auto lastTold = std::chrono::steady_clock::time_point{};
    const auto clock = std::chrono::steady_clock::now();
    // An unchanged count is silent during the run, but the last call repeats a total above zero
    // even if it was told before. With told and now both 5, only the last call prints.
    if (now == told && !(last && now > 0)) return;
    // Returning here leaves told as it was, so growth held back by the one-second limit is still
    // reported by a later call.
    if (!last && clock - lastTold < std::chrono::seconds(1)) return;
    std::fprintf(stderr, "zyncam: %llu record(s) lost%s: the log was read more slowly than they came\n",
                 static_cast<unsigned long long>(now), last ? " in all" : " so far");
    told = now;
    lastTold = clock;
}

void addLogCommand(CLI::App& app) {
    auto serial = std::make_shared<std::string>();
    CLI::App* log = app.add_subcommand(
        "log", "Prints the message log of a camera or of the bus as CSV.\n"
               "Captures the bus message log of one camera (or, with serial 999999999, of the bus: resets,\n"
               "arrivals, removals) from every process that uses it, and prints one CSV line a record with\n"
               "the Message Logging page's columns and the log file's CR LF line ends, until interrupted\n"
               "(Ctrl-C). Records lost because they came faster than they were read are counted on standard\n"
               "error. Only one listener per serial.");
    cli::addSerial(*log, *serial, "the camera's serial number, or 999999999 for the bus");
    auto seconds = std::make_shared<double>(0.0);
    log->add_option("--seconds", *seconds, "stop after this many seconds (else at Ctrl-C)")
        ->check(CLI::PositiveNumber);
    cli::addJson(*log);
    log->footer("With --json, one JSON object a record and line (JSON lines; see docs/cli.md), no header.\n\n"
                "Examples:\n  zyncam log 7100001 --seconds 2 > ZYNMessageLog.csv\n"
                "  zyncam log 999999999 --seconds 1\n  zyncam log 7100001 --json --seconds 1");
    cli::onRun(*log, [serial, seconds] { return run(cli::toNumber32(*serial), *seconds); });
}

int run(std::uint32_t serial, double seconds) {
    const auto number = static_cast<std::uint32_t>(serial);
    ZYNSingletonRef<ZYNMessageManager> manager;
    errno = 0;
    if (manager->createSlot(number) != VistrelOk) {
        const os::Status why = os::lastError();
        const int systemError = errno;
        std::string dir;
        if (os::RuntimeDirectory::path(dir) != os::status::Success)
            std::fprintf(stderr, "zyncam: cannot listen to %u: %s\n", number, os::RuntimeDirectory::problem().c_str());
        else if (why == os::status::AlreadyExists)
            std::fprintf(stderr, "zyncam: cannot listen to %u: another process listens there\n", number);
        else
            std::fprintf(stderr, "zyncam: cannot listen to %u: the slot's files cannot be made in %s: %s\n", number,
                         dir.c_str(), systemError != 0 ? std::strerror(systemError) : cli::systemText(why).c_str());
        return 1;
    }
    // A serial number with no camera behind it (mistyped, say) would wait in silence: its records
    // still come once such a camera arrives, but the wait is said.
    if (number != 999999999 && !cli::onBus(number))
        std::fprintf(stderr, "zyncam log: no camera with serial number %u is on the bus now ('zyncam list' shows them); "
                             "its records are printed once it arrives\n", number);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // Lines end as in the message log file (CSV, CR LF); JSON lines end in LF and have no header.
    if (!cli::json()) std::printf("%s\r\n", header().c_str());
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::fflush(stdout);
    os::Event event(os::EventReset::Manual);
    os::Overlapped ov(&event);
    BusEventRecord record{};
    bool pending = false;
    int result = 0;
    std::uint64_t dropped = 0;
    while (!interrupted && (seconds <= 0 || std::chrono::steady_clock::now() < end)) {
        if (!pending) {
            if (manager->readSlot(number, &record, &ov) != VistrelOk) {
                std::fprintf(stderr, "zyncam: reading the slot of %u failed\n", number);
                result = 1;
                break;
            }
            pending = true;
        }
        // Flush only when no record is waiting, so a burst goes out in few writes. A log that cannot
        // be written (a full disk) ends the command rather than lose every record after it.
        if ((!ov.completed() && std::fflush(stdout) != 0) || std::ferror(stdout)) {
            std::fprintf(stderr, "zyncam: the log cannot be written to standard output: %s\n", std::strerror(errno));
            result = 1;
            break;
        }
        if (ov.wait(std::chrono::milliseconds(100)) != os::WaitResult::Signalled) continue;
        pending = false;
        if (ov.status() != os::status::Success) continue;
        if (cli::json())
            std::printf("%s\n", jsonLine(record).c_str());
        else
            std::printf("%s\r\n", line(record).c_str());
        reportDropped(manager->droppedRecords(number), dropped, false);
    }
    if (std::fflush(stdout) != 0 && result == 0) {
        std::fprintf(stderr, "zyncam: the log cannot be written to standard output: %s\n", std::strerror(errno));
        result = 1;
    }
    reportDropped(manager->droppedRecords(number), dropped, true);
    manager->closeSlot(number);
    return result;
}

}  // namespace eventlog
