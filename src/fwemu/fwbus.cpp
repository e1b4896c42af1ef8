/*
 * Builds a table of cards and nodes from the devices the simulated bus's driver lists, and carries
 * reads, writes and locks to them as control requests. A scan finds device paths, reads the ROM
 * behind them and merges the result into nodes_ by GUID, so a node that left stays in the table
 * marked absent. The first query runs that scan and starts a watcher thread, which polls the bus
 * generations, scans again on a change and then calls the reset listener. The transactions do not
 * scan by themselves: until a query has done so, an index gets kRcodeNoAck. mutex_ guards the
 * tables and the listener; it is released around camera reads and writes and around listener
 * calls.
 */
#include "fwemu/fwbus.h"

#include <linux/firewire-constants.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "driver/abi.h"
#include "driver/interface.h"
#include "driver/romcrc.h"
#include "driver/romparts.h"
#include "os/deviceregistry.h"

namespace fwemu {

namespace abi = zyn::abi;
namespace st = os::status;

namespace {

constexpr std::uint64_t kCsrBase = 0xFFFFF0000000ull;
constexpr std::uint64_t kBusManagerId = kCsrBase + 0x21C;
constexpr std::uint64_t kBandwidthAvailable = kCsrBase + 0x220;
constexpr std::uint64_t kChannelsAvailableHi = kCsrBase + 0x224;
constexpr std::uint64_t kChannelsAvailableLo = kCsrBase + 0x228;
constexpr std::uint64_t kRomStart = kCsrBase + 0x400;
constexpr std::uint64_t kTopologyMap = kCsrBase + 0x1000;
// 256 quadlets are 1 KB, so the map covers offsets 0x1000 to 0x13FF above the CSR base; a local
// read that runs past the end gets an address error.
constexpr std::uint32_t kTopologyMapQuadlets = 256;
// The ROM area is 1 KB as well, offsets 0x400 to 0x7FF. This also bounds the directory walk in
// scanLocked when a ROM's lengths or pointers lead further.
constexpr std::uint32_t kRomMaxQuadlets = 256;
// Limits the retries in allocate, which holds mutex_ while it competes with other processes for a
// register.
constexpr int kCompareSwapTries = 64;

// Applies an IEEE 1394 lock operation to one quadlet; false for an operation it does not know.
bool applyLock(std::uint32_t tcode, std::uint32_t old, std::uint32_t arg, std::uint32_t data, std::uint32_t& result) {
    switch (tcode) {
        // The bits named by arg are cleared and data is ORed in whole: old 0xF0, arg 0x0F, data
        // 0x05 gives 0xF5. deallocate passes the same bit as arg and data, which sets that bit and
        // leaves the others alone.
        case TCODE_LOCK_MASK_SWAP: result = data | (old & ~arg); return true;
        case TCODE_LOCK_COMPARE_SWAP: result = old == arg ? data : old; return true;
        case TCODE_LOCK_FETCH_ADD: result = old + data; return true;
        // arg is the value at which counting stops: with arg 10 and data 1, 9 becomes 10 and 10
        // stays 10. The test is for equality, so a step that jumps over arg is not held back.
        case TCODE_LOCK_BOUNDED_ADD: result = old != arg ? old + data : old; return true;
        // Like the bounded add, but reaching arg starts again from data: with arg 10 and data 1, 9
        // becomes 10 and 10 becomes 1.
        case TCODE_LOCK_WRAP_ADD: result = old != arg ? old + data : data; return true;
        default: return false;
    }
}
constexpr auto kWatchInterval = std::chrono::milliseconds(5);
constexpr auto kSettleTime = std::chrono::milliseconds(25);
constexpr const char* kDriverAbove = "zynlinuxfw";  // the Linux firewire driver's registry owner
// 1024 quadlets are 4096 bytes, the largest piece read() asks a camera for in one request.
constexpr std::uint32_t kMaxBlockQuadlets = 1024;
constexpr int kRomReadRetries = 10;

// Opens the device anew for each request and uses one buffer for both directions, so the reply
// overwrites the request. A nonzero status, from the open or from the request, means failure.
os::Status control(const std::string& path, std::uint32_t code, void* buffer, std::uint32_t size) {
    os::Device dev;
    if (os::Status s = os::Device::open(path, os::OpenFlags{true, true, false}, dev)) return s;
    std::uint32_t bytes = 0;
    return dev.control(code, buffer, size, buffer, size, &bytes);
}

// The id comes back in the request's second quadlet. On failure id is left as it was; the scan
// also takes a failure to mean that nothing answers on this path.
bool readNodeId(const std::string& path, std::uint16_t& id) {
    std::array<std::uint8_t, abi::kNodeIdRequestSize> req{};
    if (control(path, abi::kGetNodeId, req.data(), abi::kNodeIdRequestSize)) return false;
    id = static_cast<std::uint16_t>(abi::getU32(req.data(), 4));
    return true;
}

// Finds the smallest code whose power of two reaches the value: 1 gives 0, 4 gives 2, 8 gives 3,
// and 3 is rounded up to 2. Zero gives 0, and values above 32 stop at 5.
std::uint32_t speedCodeOf(std::uint32_t speedValue) {
    std::uint32_t code = 0;
    while (code < 5 && (1u << code) < speedValue) ++code;
    return code;
}

}  // namespace

bool tracing() {
    // The environment is looked at once, on the first call; a later change of the variable has no
    // effect in this process.
    static const bool on = [] {
        const char* v = std::getenv("ZYN_FWEMU_TRACE");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

void trace(const char* format, ...) {
    if (!tracing()) return;
    // Formatting and printing may change errno, so it is put back at the end: a caller can trace
    // between a failed call and its use of errno.
    const int saved = errno;
    // Longer messages are cut to 511 characters by vsnprintf.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "zynfwemu: %s\n", line);
    errno = saved;
}

// Several statuses share one response code, so the mapping cannot be reversed. Code that must tell
// statuses apart, such as the ROM reader's retry on DataError, calls transfer and looks at the raw
// status.
std::uint32_t rcodeOf(std::uint32_t status) {
    switch (status) {
        case st::Success: return kRcodeComplete;
        case st::DataError: return kRcodeDataError;
        case st::SemTimeout: return kRcodeCancelled;
        case st::GenFailure:
        case st::InvalidParameter:
        case st::IoDevice: return kRcodeAddressError;
        case st::AccessDenied:
        case st::InvalidFunction: return kRcodeTypeError;
        case 170: return kRcodeBusy;
        case st::FileNotFound: return kRcodeNoAck;
        default: return kRcodeSendError;
    }
}

void Card::resetIrm() {
    // 0x3F means that no bus manager has been chosen. A contender does a compare-swap from 0x3F to
    // its own physical id: the first gets 0x3F back and has won, the next gets the winner's id.
    // The bandwidth and channel registers are not touched here, since the driver holds them.
    busManagerId = 0x3F;
}

// Tells the registers that must go through the driver from BUS_MANAGER_ID, which is kept in Card
// and answered from there.
static bool isSharedIrmRegister(std::uint64_t offset) {
    return offset == kBandwidthAvailable || offset == kChannelsAvailableHi || offset == kChannelsAvailableLo;
}

FwBus& FwBus::instance() {
    // Never destroyed: descriptors may be used by the program's own static destructors.
    static FwBus* bus = new FwBus;
    return *bus;
}

FwBus::~FwBus() {
    shutdown();
}

// The mutex is released before the join because the watcher needs it to wake up and see stop_. For
// the same reason a caller must not hold mutex_, and the watcher thread itself, which runs the
// reset listener, must not call this: a thread cannot join itself. stop_ is not cleared again, so
// startWatcher does nothing from then on.
void FwBus::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

// A second thread arriving during the first scan waits on the mutex and then finds scanned_ set.
// An empty bus counts as scanned too; later arrivals are the watcher's work. The lock is dropped
// before startWatcher because that takes the same non-recursive mutex.
void FwBus::ensureScanned() {
    std::unique_lock lock(mutex_);
    if (scanned_) return;
    scanLocked();
    scanned_ = true;
    lock.unlock();
    startWatcher();
}

// A running watcher is not stopped; it idles while scanned_ is false and resumes after the next
// scan. Indexes and local reset counts held from before lose their meaning. The registry is kept
// as a bare pointer, so it must outlive its use here.
void FwBus::forget(os::DeviceRegistry* registry) {
    std::lock_guard lock(mutex_);
    registry_ = registry;
    cards_.clear();
    nodes_.clear();
    scanned_ = false;
}

bool FwBus::readGeneration(const std::string& path, std::uint32_t& generation, std::uint32_t& nodes) {
    using namespace abi::businfo;
    std::array<std::uint8_t, kHeaderSize + 8> req{};
    abi::putU32(req.data(), kKind, 1);
    abi::putU32(req.data(), kLength, 8);
    abi::putU16(req.data(), kMarker, 0xFFFF);
    if (control(path, abi::kBusInfo, req.data(), static_cast<std::uint32_t>(req.size()))) return false;
    // The status field may carry a camera's injected failure; the generation is still the bus's.
    generation = abi::getU32(req.data(), kPayload);
    nodes = abi::getU32(req.data(), kPayload + 4);
    // Zero nodes counts as failure because the scan derives the host's id from count - 1. Both
    // outputs have been written by then, so a caller may use them only when this returns true.
    return nodes > 0;
}

// One buffer holds the header and the data, and for a read the driver's reply comes back in the
// same place. Returns the driver's status rather than a response code. A failed read leaves q
// untouched.
std::uint32_t FwBus::transfer(const Node& n, bool write, std::uint64_t offset, std::uint32_t* q,
                              std::uint32_t count) {
    const std::uint32_t size = abi::async::kHeaderSize + 4 * count;
    std::vector<std::uint8_t> req(size);
    abi::putU32(req.data(), abi::async::kNodeAddressing, n.byNode ? 1 : 0);
    abi::putU32(req.data(), abi::async::kOne, 1);
    abi::putU16(req.data(), abi::async::kNodeId, n.nodeId);
    // The 48-bit offset is split into 16 high and 32 low bits: 0xFFFFF0000400, the start of the
    // ROM, becomes 0xFFFF and 0xF0000400.
    abi::putU16(req.data(), abi::async::kAddressHigh, static_cast<std::uint16_t>(offset >> 32));
    abi::putU32(req.data(), abi::async::kAddressLow, static_cast<std::uint32_t>(offset));
    abi::putU32(req.data(), abi::async::kByteCount, 4 * count);
    if (write)
        for (std::uint32_t i = 0; i < count; ++i) abi::putQuadlet(req.data(), abi::async::kData + 4 * i, q[i]);
    const os::Status s = control(n.path, write ? abi::kAsyncWrite : abi::kAsyncRead, req.data(), size);
    if (s) return s;
    if (!write)
        for (std::uint32_t i = 0; i < count; ++i) q[i] = abi::getQuadlet(req.data(), abi::async::kData + 4 * i);
    return st::Success;
}

// Must be called with mutex_ held. It works in a fixed order: collect the paths that answer,
// extend the cards, mark every node absent, then read the ROMs and merge the nodes that were found
// back in.
void FwBus::scanLocked() {
    os::ensureDriversLoaded();
    auto& registry = registry_ ? *registry_ : os::DeviceRegistry::instance();
    // The Linux driver over this emulator lists its devices in the same registry when both are in
    // one process: those are this emulator's own nodes seen from above (asking them would come back
    // here), never a bus below it.
    auto fromAbove = [&](os::DeviceNodeId id) {
        const auto node = registry.node(id);
        return !node || node->owner == kDriverAbove;
    };
    // A controller's position in this filtered list becomes the card number of the devices below
    // it.
    auto controllers = registry.devicesOfClass(abi::kClass1394HostController);
    controllers.erase(std::remove_if(controllers.begin(), controllers.end(), fromAbove), controllers.end());
    struct Found {
        int card;
        std::string path;
        bool byNode;
        std::uint16_t nodeId;
    };
    std::vector<Found> found;
    for (std::string_view cls : {abi::kClassMakerFirst1394, abi::kClassImageDevice, abi::kClassMakerSecond1394}) {
        for (const os::DeviceInterface& itf : registry.interfaces(cls)) {
            const auto node = registry.node(itf.node);
            if (!node) continue;
            // A device is kept when its parent is one of the controllers left in the list, which
            // also drops devices below a controller filtered out above.
            const auto at = std::find(controllers.begin(), controllers.end(), node->parent);
            std::uint16_t id = 0;
            if (at == controllers.end() || !readNodeId(itf.path, id)) continue;
            found.push_back({static_cast<int>(at - controllers.begin()), itf.path, false, id});
        }
    }
    for (const os::DeviceInterface& itf : registry.interfaces(abi::kClassMakerAdapter)) {
        std::array<std::uint8_t, abi::kAdapterBusInfoSize> info{};
        os::Device dev;
        std::uint32_t bytes = 0;
        if (os::Device::open(itf.path, os::OpenFlags{}, dev) ||
            dev.control(abi::kAdapterBusInfo, nullptr, 0, info.data(), abi::kAdapterBusInfoSize, &bytes))
            continue;
        // Here the card number is the adapter's own answer and not a position in the controller
        // list, so it may lie beyond that list.
        const int card = static_cast<int>(abi::getU32(info.data(), 4));
        // A bus has at most 63 nodes, with physical ids 0 to 62. Enumeration goes by index and
        // ends at the first one the driver refuses.
        for (std::uint32_t i = 0; i < 63; ++i) {
            std::array<std::uint8_t, abi::kEnumerateNodeRequestSize> req{};
            abi::putU32(req.data(), 4, i);
            if (dev.control(abi::kEnumerateAdapterNode, req.data(), abi::kEnumerateNodeRequestSize, req.data(),
                            abi::kEnumerateNodeRequestSize, &bytes))
                break;
            found.push_back({card, itf.path, true, static_cast<std::uint16_t>(abi::getU32(req.data(), 4))});
        }
    }

    // The driver lists its devices anew after a change, and a scan in between finds a list without
    // some of them: a node that was here and still answers on its path has not left.
    for (const Node& n : nodes_) {
        // Nodes reached by id are left out: their path is the adapter's, and an answer there would
        // not show that this one node is still connected.
        if (n.local || n.byNode || !n.present) continue;
        if (std::any_of(found.begin(), found.end(), [&](const Found& f) { return f.path == n.path; })) continue;
        std::uint16_t id = 0;
        if (readNodeId(n.path, id)) found.push_back({n.card, n.path, false, id});
    }

    int cardCount = static_cast<int>(controllers.size());
    // Room is made for the highest card number seen: one controller and an adapter reporting card
    // 2 make cards 0, 1 and 2. Cards are not removed in a scan, so a card's number stays equal to
    // its position in cards_.
    for (const Found& f : found) cardCount = std::max(cardCount, f.card + 1);
    while (static_cast<int>(cards_.size()) < cardCount) {
        Card c;
        c.number = static_cast<int>(cards_.size());
        c.resetIrm();
        cards_.push_back(c);
    }
    // This has to come after the loop above, which still needs the previous scan's flags. Nodes
    // found again are replaced below by a fresh Node, whose present flag starts as true; the rest
    // keep their entry as absent.
    for (Node& n : nodes_) n.present = false;

    auto readRom = [&](const Node& n, std::vector<std::uint32_t>& rom) {
        rom.clear();
        // Fetches quadlet i together with those before it that are still unread, so rom grows from
        // the start without gaps. If a read fails, what was read so far stays in rom.
        auto quadlet = [&](std::uint32_t i, std::uint32_t& q) {
            if (i >= kRomMaxQuadlets) return false;
            while (rom.size() <= i) {
                std::uint32_t v = 0;
                // A node that answers with data errors is asked again, as the kernel does while it
                // reads a new node's ROM.
                std::uint32_t s = st::DataError;
                // The first try plus kRomReadRetries repeats, 11 in total. A status other than
                // DataError ends the loop at once.
                for (int attempt = 0; attempt <= kRomReadRetries && s == st::DataError; ++attempt)
                    s = transfer(n, false, kRomStart + 4 * rom.size(), &v, 1);
                if (s) return false;
                rom.push_back(v);
            }
            q = rom[i];
            return true;
        };
        std::uint32_t q0 = 0;
        if (!quadlet(0, q0)) return false;
        // The top byte is the length of the bus information block. With a length of 4, quadlets 1
        // to 4 are that block and the root directory starts at quadlet 5.
        const std::uint32_t infoLength = q0 >> 24;
        std::uint32_t extent = 1 + infoLength;  // quadlets known to belong to the ROM
        // Walks the directories from the root, reading every block they point at.
        std::vector<std::uint32_t> directories{1 + infoLength};
        std::vector<std::uint32_t> seen;
        while (!directories.empty()) {
            const std::uint32_t at = directories.back();
            directories.pop_back();
            // Directories may point back at one another; visiting each position once makes the
            // walk end.
            if (std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
            seen.push_back(at);
            std::uint32_t header = 0;
            if (!quadlet(at, header)) break;
            const std::uint32_t length = header >> 16;
            // The upper half of a directory header is its length in entries: a directory at 5 with
            // 6 entries reaches to quadlet 11, so the extent becomes 12.
            extent = std::max(extent, std::min(kRomMaxQuadlets, at + 1 + length));
            for (std::uint32_t i = 1; i <= length; ++i) {
                std::uint32_t entry = 0;
                if (!quadlet(at + i, entry)) break;
                const std::uint32_t type = entry >> 30;
                // Offsets count quadlets from the entry itself, not from the directory. Entry
                // 0x81000004 at position 8 has type 2, a leaf, and points at quadlet 12.
                const std::uint32_t target = at + i + (entry & 0xFFFFFF);
                // Type 3 is a directory and type 2 a leaf. The other two types, an immediate value
                // and a CSR offset, refer to no block in the ROM.
                if (type == 3) {
                    directories.push_back(target);
                } else if (type == 2) {
                    std::uint32_t leafHeader = 0;
                    if (quadlet(target, leafHeader))
                        extent = std::max(extent, std::min(kRomMaxQuadlets, target + 1 + (leafHeader >> 16)));
                }
            }
        }
        std::uint32_t dummy = 0;
        // Asking for the last quadlet pulls in the ones not yet read, leaf contents included. The
        // result is not checked: a ROM that breaks off later is still used as long as the test
        // below holds.
        if (extent > 0) quadlet(extent - 1, dummy);
        rom.resize(std::min<std::size_t>(rom.size(), extent));
        // Five quadlets are the least that will do, because the GUID is in quadlets 3 and 4.
        return rom.size() >= 5;
    };

    for (Card& c : cards_) {
        // The carrier is chosen anew in each scan, as the first path found on this card. A card
        // with none keeps its last generation and node count.
        c.carrier.clear();
        for (const Found& f : found)
            if (f.card == c.number) {
                c.carrier = f.path;
                break;
            }
        // Read into locals first, so a failed request leaves the card's values as they were.
        std::uint32_t generation = c.simGeneration, count = c.nodeCount;
        if (!c.carrier.empty() && readGeneration(c.carrier, generation, count)) {
            c.simGeneration = generation;
            c.nodeCount = count;
            // The host's PHY is the root and has the highest physical id.
            c.hostNodeId = abi::localNodeId(static_cast<std::uint16_t>(count - 1));
        }
        Node local;
        local.card = c.number;
        local.local = true;
        local.path = c.carrier;
        // The carrier path belongs to some other device on the bus, so the request must name the
        // host by its node id.
        local.byNode = true;
        local.nodeId = c.hostNodeId;
        local.speedCode = 3;
        if (!c.carrier.empty()) readRom(local, local.rom);
        if (local.rom.size() >= 5) local.guid = std::uint64_t{local.rom[3]} << 32 | local.rom[4];
        auto it = std::find_if(nodes_.begin(), nodes_.end(),
                               [&](const Node& n) { return n.local && n.card == c.number; });
        if (it == nodes_.end()) {
            // Local nodes come first, so /dev/fw0 is the first card's controller.
            auto pos = std::find_if(nodes_.begin(), nodes_.end(), [](const Node& n) { return !n.local; });
            nodes_.insert(pos, local);
        } else {
            if (local.rom.empty()) local.rom = it->rom;
            *it = local;
        }
    }

    for (const Found& f : found) {
        Node n;
        n.card = f.card;
        n.path = f.path;
        n.byNode = f.byNode;
        n.nodeId = f.nodeId;
        // A node whose ROM cannot be read is passed over; if it had an entry from before, that
        // entry stays absent until a later scan succeeds.
        if (!readRom(n, n.rom)) continue;
        n.guid = std::uint64_t{n.rom[3]} << 32 | n.rom[4];
        n.serial = n.rom[4];
        n.model = abi::rom::leafText(n.rom, abi::rom::locate(n.rom).modelLeaf);
        std::array<std::uint8_t, abi::kMaxSpeedRequestSize> req{};
        abi::putU32(req.data(), 0, 1);
        abi::putU32(req.data(), abi::kMaxSpeedNodeField, f.nodeId);
        // If the request fails, the node keeps its default speed code of 2, which is S400.
        if (!control(f.path, abi::kGetMaxSpeed, req.data(), abi::kMaxSpeedRequestSize))
            n.speedCode = speedCodeOf(abi::getU32(req.data(), abi::kMaxSpeedNodeField));
        // Matching by card and GUID gives a returning camera its old entry even when its path or
        // node id has changed. It also folds together a camera found through several device
        // classes, where the last path found wins. Moved to another card, the same camera gets a
        // new entry.
        auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& o) {
            return !o.local && o.card == n.card && o.guid == n.guid;
        });
        if (it == nodes_.end())
            nodes_.push_back(n);
        else
            *it = n;
    }
}

void FwBus::startWatcher() {
    {
        std::lock_guard lock(mutex_);
        // After forget() the next scan comes here again while the old watcher is still running;
        // joinable() keeps a second one from starting.
        if (watcher_.joinable() || stop_) return;
        watcher_ = std::thread([this] { watch(); });
    }
    // The watcher reads the bus through the drivers the process registered; they are torn down with
    // the process's static objects, so it stops first: this handler, registered after the drivers
    // were loaded, runs before their destructors (a program that only lists /dev stops here too).
    static std::once_flag once;
    std::call_once(once, [] { std::atexit([] { FwBus::instance().shutdown(); }); });
}

// Looks at every card's generation; a change is a bus reset: the nodes are scanned again and the
// listener told.
void FwBus::watch() {
    std::unique_lock lock(mutex_);
    // A bus changes its generation before the driver has its devices listed again: every scan a
    // change started is followed by one more a moment later, which finds what the first could not.
    std::optional<std::chrono::steady_clock::time_point> confirmAt;
    while (!stop_) {
        // The wait releases mutex_, which lets other threads in between polls; the polling and
        // scanning below run with it held. An early wake-up merely polls sooner.
        wake_.wait_for(lock, kWatchInterval);
        if (stop_ || !scanned_) continue;
        const bool confirm = confirmAt && std::chrono::steady_clock::now() >= *confirmAt;
        std::vector<int> reset;
        bool lost = false;
        for (Card& c : cards_) {
            std::uint32_t generation = 0, count = 0;
            if (c.carrier.empty() || !readGeneration(c.carrier, generation, count)) {
                lost = true;  // the path we watched through has gone: look for the bus again
                continue;
            }
            if (generation != c.simGeneration) reset.push_back(c.number);
        }
        if (reset.empty() && !lost && !confirm) continue;
        // Generations and presence are recorded before the scan because it overwrites both; the
        // comparison afterwards decides which cards had a reset.
        std::vector<std::uint32_t> before;
        for (const Card& c : cards_) before.push_back(c.generation());
        // One flag per camera in table order. A newly added camera makes the list longer, so
        // arrivals show up as a difference as well as departures.
        auto presence = [&](int card) {
            std::vector<bool> present;
            for (const Node& n : nodes_)
                if (n.card == card && !n.local) present.push_back(n.present);
            return present;
        };
        std::vector<std::vector<bool>> presentBefore;
        for (const Card& c : cards_) presentBefore.push_back(presence(c.number));
        scanLocked();
        // The last camera of a bus may take the only way to its generation with it: its leaving is
        // still a bus reset.
        for (std::size_t i = 0; i < cards_.size() && i < presentBefore.size(); ++i)
            if (cards_[i].generation() == before[i] && presence(cards_[i].number) != presentBefore[i])
                ++cards_[i].localResets;
        // The list from the poll is dropped and built again: the scan read the generations itself
        // and may have found changes or cards that the poll did not see.
        reset.clear();
        for (std::size_t i = 0; i < cards_.size(); ++i) {
            if (i >= before.size() || cards_[i].generation() != before[i]) {
                cards_[i].resetIrm();
                reset.push_back(cards_[i].number);
            }
        }
        // A scan that changed something is confirmed by the next; one that changed nothing ends it.
        if (!reset.empty())
            confirmAt = std::chrono::steady_clock::now() + kSettleTime;
        else
            confirmAt.reset();
        // The listener is copied and called without the lock because it may call back into this
        // object, whose methods take mutex_. A listener replaced at that moment can therefore
        // still get this round of calls.
        ResetListener listener = listener_;
        lock.unlock();
        for (int c : reset)
            if (listener) listener(c);
        lock.lock();
    }
}

// An empty function turns the notifications off, as both callers test it first. This does not wait
// for a call already under way, so what the old listener refers to must stay alive until that call
// returns.
void FwBus::setResetListener(ResetListener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

std::vector<int> FwBus::presentDevices() {
    ensureScanned();
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    // The result holds positions in nodes_, so the numbers have gaps where nodes are absent.
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].present) out.push_back(static_cast<int>(i));
    return out;
}

bool FwBus::isPresent(int index) {
    ensureScanned();
    std::lock_guard lock(mutex_);
    return index >= 0 && index < static_cast<int>(nodes_.size()) && nodes_[index].present;
}

// Returns a copy, which stays valid when a later scan changes the table. Unlike speedCode, it also
// answers for a node that is absent; check present in the result.
std::optional<Node> FwBus::node(int index) {
    ensureScanned();
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(nodes_.size())) return std::nullopt;
    return nodes_[index];
}

std::optional<Card> FwBus::card(int number) {
    ensureScanned();
    std::lock_guard lock(mutex_);
    if (number < 0 || number >= static_cast<int>(cards_.size())) return std::nullopt;
    return cards_[number];
}

std::optional<std::uint32_t> FwBus::speedCode(int index) {
    ensureScanned();
    std::lock_guard lock(mutex_);
    const Node* n = presentNode(index);
    return n ? std::optional<std::uint32_t>(n->speedCode) : std::nullopt;
}

std::optional<std::uint32_t> FwBus::generation(int number) {
    ensureScanned();
    std::lock_guard lock(mutex_);
    if (number < 0 || number >= static_cast<int>(cards_.size())) return std::nullopt;
    return cards_[number].generation();
}

Reply FwBus::irmLock(const Card& c, std::uint64_t offset, std::uint32_t tcode, std::uint32_t arg,
                     std::uint32_t data) {
    if (c.carrier.empty()) return Reply{kRcodeSendError, {}};
    // A fetch-add carries its data quadlet alone, 4 bytes. The other operations carry arg and then
    // data, 8 bytes, so data always goes into the last quadlet, at count - 4.
    const bool hasArg = tcode != TCODE_LOCK_FETCH_ADD;
    const std::uint32_t count = hasArg ? 8 : 4;
    std::array<std::uint8_t, abi::async::kHeaderSize + 8> req{};
    abi::putU32(req.data(), abi::async::kNodeAddressing, 1);
    abi::putU32(req.data(), abi::async::kOne, 1);
    abi::putU16(req.data(), abi::async::kNodeId, c.hostNodeId);
    abi::putU16(req.data(), abi::async::kAddressHigh, static_cast<std::uint16_t>(offset >> 32));
    abi::putU32(req.data(), abi::async::kAddressLow, static_cast<std::uint32_t>(offset));
    abi::putU32(req.data(), abi::async::kByteCount, count);
    // The kernel's lock codes are the extended tcode with 0x10 added: TCODE_LOCK_COMPARE_SWAP is
    // 0x12 and goes out as 2.
    abi::putU32(req.data(), abi::async::kExtendedTcode, tcode & 0x0F);  // the extended tcode alone
    if (hasArg) abi::putQuadlet(req.data(), abi::async::kData, arg);
    abi::putQuadlet(req.data(), abi::async::kData + count - 4, data);
    Reply r;
    r.rcode = rcodeOf(control(c.carrier, abi::kAsyncLock, req.data(), abi::async::kHeaderSize + count));
    if (r.rcode == kRcodeComplete) r.quadlets.push_back(abi::getQuadlet(req.data(), abi::async::kData));
    return r;
}

// old is the expected value on entry and the value found on return, so after losing to another
// holder a caller can try again without a new read. False can also mean that the request failed,
// in which case old is unchanged.
bool FwBus::compareSwap(const Card& c, std::uint64_t offset, std::uint32_t& old, std::uint32_t now) {
    const Reply r = irmLock(c, offset, TCODE_LOCK_COMPARE_SWAP, old, now);
    if (r.rcode != kRcodeComplete) return false;
    const bool swapped = r.quadlets[0] == old;
    old = r.quadlets[0];
    return swapped;
}

Reply FwBus::localRead(Card& c, const Node& n, std::uint64_t offset, std::uint32_t quadlets) {
    Reply r;
    if (offset == kBusManagerId && quadlets == 1) {
        r.quadlets.push_back(c.busManagerId);
        return r;
    }
    // These values belong to the whole bus, so they are fetched from the driver for each read and
    // not kept in Card.
    if (isSharedIrmRegister(offset) && quadlets == 1) {
        std::uint32_t q = 0;
        r.rcode = rcodeOf(transfer(n, false, offset, &q, 1));
        if (r.rcode == kRcodeComplete) r.quadlets.push_back(q);
        return r;
    }
    if (offset >= kTopologyMap && offset + 4ull * quadlets <= kTopologyMap + 4ull * kTopologyMapQuadlets) {
        // TOPOLOGY_MAP as the controller keeps it: length and CRC, generation, node and self-ID
        // counts, then the self-ID packets of the bus (the driver hands them on in bus order).
        std::vector<std::uint32_t> ids;
        if (c.carrier.empty() || DriverReadTopologyMap(c.carrier.c_str(), ids)) {
            r.rcode = kRcodeAddressError;
            return r;
        }
        // Three quadlets of the map are its header, which leaves room for 253 self-ID packets.
        if (ids.size() > kTopologyMapQuadlets - 3) ids.resize(kTopologyMapQuadlets - 3);
        std::vector<std::uint32_t> map{0, c.generation(), c.nodeCount << 16 | static_cast<std::uint32_t>(ids.size())};
        for (std::uint32_t id : ids) {
            // Storing the value and reading it back as a quadlet turns bus order into the host
            // order that a Reply holds.
            std::uint8_t bus[4];
            abi::putU32(bus, 0, id);
            map.push_back(abi::getQuadlet(bus, 0));
        }
        // Computed after the map is filled and before it is padded, since length and CRC cover
        // just the used quadlets after this one: three self-IDs make a map of 6 quadlets and a
        // length of 5.
        map[0] = static_cast<std::uint32_t>(map.size() - 1) << 16 |
                 abi::rom::crc16(map.data() + 1, map.size() - 1);
        // Pads with zeros to the full size, so a read anywhere in the range accepted above stays
        // inside the vector.
        map.resize(kTopologyMapQuadlets);
        const auto first = static_cast<std::size_t>((offset - kTopologyMap) / 4);
        r.quadlets.assign(map.begin() + first, map.begin() + first + quadlets);
        return r;
    }
    // Served from the ROM stored by the scan. Beyond what was read then, the answer is an address
    // error.
    if (offset >= kRomStart && offset + 4ull * quadlets <= kRomStart + 4ull * n.rom.size()) {
        const auto first = static_cast<std::size_t>((offset - kRomStart) / 4);
        r.quadlets.assign(n.rom.begin() + first, n.rom.begin() + first + quadlets);
        return r;
    }
    r.rcode = kRcodeAddressError;
    return r;
}

// The pointer leads into nodes_, which a scan may reallocate, so it must not be used after mutex_
// is released; read and write copy the node first.
const Node* FwBus::presentNode(int index) const {
    if (index < 0 || index >= static_cast<int>(nodes_.size()) || !nodes_[index].present) return nullptr;
    return &nodes_[index];
}

Reply FwBus::read(int index, std::uint64_t offset, std::uint32_t quadlets) {
    std::unique_lock lock(mutex_);
    Reply r;
    const Node* node = presentNode(index);
    if (!node) return Reply{kRcodeNoAck, {}};
    if (node->local) return localRead(cards_[node->card], *node, offset, quadlets);
    // A camera's transaction runs without the bus's lock: one node that is slow to answer holds up
    // no other, as on a real bus.
    const Node n = *node;
    lock.unlock();
    r.quadlets.resize(quadlets);
    // Long reads go out in pieces: 2500 quadlets become 1024, 1024 and 452, at byte offsets 0,
    // 4096 and 8192. The first failure ends the loop.
    for (std::uint32_t done = 0; done < quadlets && r.rcode == kRcodeComplete;) {
        const std::uint32_t chunk = std::min(kMaxBlockQuadlets, quadlets - done);
        r.rcode = rcodeOf(transfer(n, false, offset + 4ull * done, r.quadlets.data() + done, chunk));
        done += chunk;
    }
    // A failed read returns no data, even when earlier pieces had arrived.
    if (r.rcode != kRcodeComplete) r.quadlets.clear();
    return r;
}

Reply FwBus::write(int index, std::uint64_t offset, const std::uint32_t* quadlets, std::uint32_t count) {
    std::unique_lock lock(mutex_);
    Reply r;
    const Node* node = presentNode(index);
    if (!node) return Reply{kRcodeNoAck, {}};
    if (node->local) {
        // The controller's own CSRs take no plain writes here; its IRM registers only change by lock.
        r.rcode = offset == kBusManagerId || isSharedIrmRegister(offset) ? kRcodeTypeError : kRcodeAddressError;
        return r;
    }
    const Node n = *node;
    lock.unlock();
    // transfer takes a writable pointer because it serves both directions, hence the copy. Unlike
    // a read, a write goes out as one request whatever its length.
    std::vector<std::uint32_t> copy(quadlets, quadlets + count);
    r.rcode = rcodeOf(transfer(n, true, offset, copy.data(), count));
    return r;
}

Reply FwBus::lock(int index, std::uint32_t tcode, std::uint64_t offset, const std::uint32_t* payload,
                  std::uint32_t n) {
    // The mutex is held to the end, which makes the read and update of busManagerId below a single
    // step for the threads of this process.
    std::lock_guard lock(mutex_);
    Reply r;
    const Node* present = presentNode(index);
    if (!present) return Reply{kRcodeNoAck, {}};
    const Node& node = *present;
    // Only quadlet-sized operations on the IRM's registers; the simulated cameras take no lock requests.
    const bool hasArg = tcode != TCODE_LOCK_FETCH_ADD && tcode != TCODE_LOCK_LITTLE_ADD;
    if (!node.local) {
        r.rcode = kRcodeTypeError;
        return r;
    }
    if (offset != kBusManagerId && !isSharedIrmRegister(offset)) {
        r.rcode = kRcodeAddressError;
        return r;
    }
    const std::uint32_t arg = hasArg ? payload[0] : 0;
    const std::uint32_t data = hasArg ? (n > 1 ? payload[1] : 0) : payload[0];
    std::uint32_t result = 0;
    // This first applyLock runs on a dummy value merely to learn whether the operation is known;
    // its result is not used. A wrong payload size or operation is thus refused before a register
    // is touched.
    if (n != (hasArg ? 2u : 1u) || tcode == TCODE_LOCK_LITTLE_ADD ||
        !applyLock(tcode, 0, arg, data, result)) {
        r.rcode = kRcodeTypeError;
        return r;
    }
    Card& c = cards_[node.card];
    if (isSharedIrmRegister(offset)) return irmLock(c, offset, tcode, arg, data);
    applyLock(tcode, c.busManagerId, arg, data, result);
    // A lock answers with the value from before the operation, from which the requester sees
    // whether its compare-swap took effect.
    r.quadlets.push_back(c.busManagerId);
    c.busManagerId = result;
    return r;
}

Reply FwBus::broadcast(int index, std::uint64_t offset, const std::uint32_t* quadlets, std::uint32_t count) {
    // The targets are collected under the lock and written to after its release, because write()
    // takes the same mutex. A node that leaves in between fails its own write, which is ignored
    // here.
    std::vector<int> targets;
    {
        std::lock_guard lock(mutex_);
        if (index < 0 || index >= static_cast<int>(nodes_.size())) return Reply{kRcodeNoAck, {}};
        const int card = nodes_[index].card;
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            if (nodes_[i].card == card && nodes_[i].present && !nodes_[i].local) targets.push_back(static_cast<int>(i));
    }
    // A broadcast has no response; its event reports that it went out.
    for (int t : targets) write(t, offset, quadlets, count);
    return Reply{};
}

// As the kernel manages iso resources: compare-swap on the IRM's registers, read first, tried again
// while other holders move them on.
FwBus::Allocation FwBus::allocate(int cardNumber, std::uint64_t channels, std::uint32_t bandwidth) {
    // mutex_ keeps out other threads of this process, but other processes can still change the
    // registers between two requests; that is why the changes are made by compare-swap.
    std::lock_guard lock(mutex_);
    Allocation a;
    if (cardNumber < 0 || cardNumber >= static_cast<int>(cards_.size())) return a;
    const Card& c = cards_[cardNumber];
    auto read = [&](std::uint64_t offset, std::uint32_t& v) {
        // Adding zero returns the register's value and leaves it unchanged.
        const Reply r = irmLock(c, offset, TCODE_LOCK_FETCH_ADD, 0, 0);
        if (r.rcode != kRcodeComplete) return false;
        v = r.quadlets[0];
        return true;
    };
    if (bandwidth) {
        std::uint32_t old = 0;
        if (!read(kBandwidthAvailable, old)) return a;
        bool taken = false;
        // The test on old also prevents an underflow. With 4915 available and 1000 wanted, the
        // swap aims at 3915; if another holder got there first and left 415, compareSwap puts 415
        // into old and the loop ends without taking anything.
        for (int i = 0; i < kCompareSwapTries && !taken && old >= bandwidth; ++i)
            taken = compareSwap(c, kBandwidthAvailable, old, old - bandwidth);
        if (!taken) return a;
    }
    int channel = -1;
    for (int ch = 0; ch < 64 && channel < 0 && channels; ++ch) {
        if (!(channels >> ch & 1)) continue;
        const std::uint64_t offset = ch < 32 ? kChannelsAvailableHi : kChannelsAvailableLo;
        // Channel 0 is the highest bit of the first register, and a set bit means free. Channel 33
        // is in the second register at bit 30, 0x40000000.
        const std::uint32_t bit = 1u << (31 - ch % 32);
        std::uint32_t old = 0;
        if (!read(offset, old)) break;
        for (int i = 0; i < kCompareSwapTries && channel < 0 && (old & bit); ++i)
            if (compareSwap(c, offset, old, old & ~bit)) channel = ch;
    }
    if (channels && channel < 0) {
        // The bandwidth was taken before the channel search, so it is handed back when no channel
        // could be had; otherwise it would stay lost to the others on the bus.
        if (bandwidth) irmLock(c, kBandwidthAvailable, TCODE_LOCK_FETCH_ADD, 0, bandwidth);
        return a;
    }
    a.channel = channel;
    a.bandwidth = bandwidth;
    a.ok = true;
    return a;
}

// One lock request per register is enough here, with no retry, because neither operation depends
// on the current value. Setting a channel bit twice changes nothing, but bandwidth is added each
// time, so an allocation must be released exactly once.
void FwBus::deallocate(int cardNumber, int channel, std::uint32_t bandwidth) {
    std::lock_guard lock(mutex_);
    if (cardNumber < 0 || cardNumber >= static_cast<int>(cards_.size())) return;
    const Card& c = cards_[cardNumber];
    if (channel >= 0 && channel < 64) {
        const std::uint32_t bit = 1u << (31 - channel % 32);
        irmLock(c, channel < 32 ? kChannelsAvailableHi : kChannelsAvailableLo, TCODE_LOCK_MASK_SWAP, bit, bit);
    }
    if (bandwidth) irmLock(c, kBandwidthAvailable, TCODE_LOCK_FETCH_ADD, 0, bandwidth);
}

void FwBus::initiateReset(int cardNumber) {
    ResetListener listener;
    {
        std::lock_guard lock(mutex_);
        if (cardNumber < 0 || cardNumber >= static_cast<int>(cards_.size())) return;
        // localResets moves and simGeneration does not. The watcher compares the bus with
        // simGeneration, so it does not take this reset for a change and report it again.
        ++cards_[cardNumber].localResets;
        cards_[cardNumber].resetIrm();
        listener = listener_;
    }
    // Called on the caller's thread after the lock is released, so the listener may use this
    // object.
    if (listener) listener(cardNumber);
}

}  // namespace fwemu
