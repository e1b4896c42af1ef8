#include "fwemu/emulator.h"

#include <fcntl.h>
#include <linux/firewire-cdev.h>
#include <linux/firewire-constants.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/events/zynmessagemanager.h"
#include "fwemu/fwbus.h"
#include "fwemu/isocontext.h"
#include "os/system.h"

namespace fwemu {

namespace {

// Size of the flag array; open refuses a descriptor number at or above it with EMFILE, so numbers
// in the table can index gEmulated.
constexpr int kMaxFds = 1 << 16;
// Payload ceiling whatever the speed. At speed code 3 the speed limit, 512 << 3, is also 4096, so
// this one matters only for higher codes.
constexpr std::uint32_t kMaxRequestBytes = 4096;
constexpr std::uint32_t kBandwidthMax = 4915;
constexpr std::uint64_t kUnitSpaceStart = 0xFFFFF0000800ull;  // CSR base + end of the config ROM
constexpr std::uint32_t kOnceHandle = 0xFFFFFFFF;

// The process id, asked once (and again in a child after fork).
std::atomic<pid_t> gPid{0};
// The fork handler is registered before the id is first cached, so that a forked child drops its
// parent's number. With a stale one, copyIn and copyOut would address the parent's memory.
pid_t selfPid() {
    pid_t pid = gPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        static std::once_flag once;
        std::call_once(once, [] { pthread_atfork(nullptr, nullptr, [] { gPid.store(0); }); });
        pid = getpid();
        gPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

// Program memory is read and written through these, so a bad pointer gives EFAULT, never a crash.
bool copyIn(void* to, const void* from, std::size_t n) {
    // Zero bytes succeed even with a null pointer: an empty payload or packet list arrives this
    // way.
    if (n == 0) return true;
    if (!from) return false;
    iovec local{to, n}, remote{const_cast<void*>(from), n};
    // The kernel does the access and reports unmapped memory as an error or a short count, so only
    // the full count is success.
    return process_vm_readv(selfPid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n);
}
bool copyOut(void* to, const void* from, std::size_t n) {
    if (n == 0) return true;
    if (!to) return false;
    iovec local{const_cast<void*>(from), n}, remote{to, n};
    return process_vm_writev(selfPid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n);
}
void* userPointer(std::uint64_t p) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(p));
}
int fail(int error) {
    errno = error;
    return -1;
}

// What the current ioctl did, for the trace: its arguments and outcome, filled by the handlers
// while tracing is on.
thread_local std::string tDetail;
__attribute__((format(printf, 1, 2))) void detail(const char* format, ...) {
    if (!tracing()) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    tDetail = text;
}

const char* ioctlName(unsigned number) {
    static const char* const names[] = {
        "GET_INFO", "SEND_REQUEST", "ALLOCATE", "DEALLOCATE", "SEND_RESPONSE", "INITIATE_BUS_RESET",
        "ADD_DESCRIPTOR", "REMOVE_DESCRIPTOR", "CREATE_ISO_CONTEXT", "QUEUE_ISO", "START_ISO", "STOP_ISO",
        "GET_CYCLE_TIMER", "ALLOCATE_ISO_RESOURCE", "DEALLOCATE_ISO_RESOURCE", "ALLOCATE_ISO_RESOURCE_ONCE",
        "DEALLOCATE_ISO_RESOURCE_ONCE", "GET_SPEED", "SEND_BROADCAST_REQUEST", "SEND_STREAM_PACKET",
        "GET_CYCLE_TIMER2", "SEND_PHY_PACKET", "RECEIVE_PHY_PACKETS", "SET_ISO_CHANNELS", "FLUSH_ISO"};
    return number < std::size(names) ? names[number] : nullptr;
}

const char* rcodeName(std::uint32_t rcode) {
    switch (rcode) {
        case RCODE_COMPLETE: return "complete";
        case RCODE_CONFLICT_ERROR: return "conflict error";
        case RCODE_DATA_ERROR: return "data error";
        case RCODE_TYPE_ERROR: return "type error";
        case RCODE_ADDRESS_ERROR: return "address error";
        case RCODE_SEND_ERROR: return "send error";
        case RCODE_CANCELLED: return "cancelled";
        case RCODE_BUSY: return "busy";
        case RCODE_GENERATION: return "generation";
        case RCODE_NO_ACK: return "no ack";
        default: return "rcode ?";
    }
}

const char* lockName(std::uint32_t tcode) {
    switch (tcode) {
        case TCODE_LOCK_MASK_SWAP: return "mask-swap";
        case TCODE_LOCK_COMPARE_SWAP: return "compare-swap";
        case TCODE_LOCK_FETCH_ADD: return "fetch-add";
        case TCODE_LOCK_LITTLE_ADD: return "little-add";
        case TCODE_LOCK_BOUNDED_ADD: return "bounded-add";
        case TCODE_LOCK_WRAP_ADD: return "wrap-add";
        default: return "vendor";
    }
}

// One allocation as the bus granted it, kept so that deallocateIso or close gives back exactly
// that. A refused request is stored too, with channel -1 and bandwidth 0, because its handle goes
// to the program all the same.
struct Resource {
    int channel = -1;
    std::uint32_t bandwidth = 0;
    std::uint64_t closure = 0;
};

struct Client {
    int fd = -1;
    int index = -1;
    int card = 0;
    std::mutex mutex;  // the descriptor's state; taken before a context's lock
    std::mutex eventMutex;  // the event queue; taken last
    std::uint32_t version = 0;
    bool infoDone = false;
    std::uint64_t resetClosure = 0;
    std::deque<std::vector<std::uint8_t>> events;
    std::atomic<bool> gone{false};
    std::unique_ptr<IsoContext> iso;
    std::uint64_t isoClosure = 0;
    std::map<std::uint32_t, Resource> resources;  // allocations that live as long as the descriptor
    bool ownRecords = false;  // the program sends the bus event records of its transfers itself
    // The camera behind the descriptor as its bus event records name it (serial 0: not a camera).
    std::uint32_t serial = 0;
    std::string model;
    // The receive buffer belongs to the descriptor, as the kernel's does: the program maps a view
    // of it at `mapped`, and the context fills it through the emulator's own view at `buffer`, which
    // lives until the descriptor is closed, whether or not the program has unmapped its view.
    std::uint8_t* mapped = nullptr;
    std::uint8_t* buffer = nullptr;
    std::size_t bufferSize = 0;

    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() {
        iso.reset();  // nothing fills the buffer any more
        // Unmaps the emulator's view only; the program's view stays valid until the program unmaps
        // it.
        if (buffer) syscall(SYS_munmap, buffer, bufferSize);
    }
};

// The descriptor table. A program may open a device from its own constructors, before this
// library's have run: the mutex and the flags need no constructor, the map is made on first use.
std::mutex gTableMutex;
// Lets calls on ordinary descriptors be turned away with one atomic load and no lock.
std::atomic<std::uint8_t> gEmulated[kMaxFds];
std::map<int, std::shared_ptr<Client>>& table() {
    // Allocated and not freed, so the exit handler can still walk the map whatever order static
    // objects are destroyed in.
    static auto* table = new std::map<int, std::shared_ptr<Client>>;
    return *table;
}

// The flag is only a quick filter; the lookup under the lock decides, since another thread may
// close the descriptor between the two steps. The returned pointer keeps the Client alive after
// such a close.
std::shared_ptr<Client> find(int fd) {
    if (fd < 0 || fd >= kMaxFds || !gEmulated[fd].load(std::memory_order_acquire)) return nullptr;
    std::lock_guard lock(gTableMutex);
    auto it = table().find(fd);
    return it == table().end() ? nullptr : it->second;
}

// The descriptor is readable while events wait (or the device has gone): the event counter is set
// when the queue fills and drained when it empties. Called with the event lock held.
void signal(Client& c) {
    const std::uint64_t one = 1;
    syscall(SYS_write, c.fd, &one, sizeof one);
}
void drain(Client& c) {
    // Reading an eventfd resets its counter to zero. The counter is above zero whenever this is
    // called, so the read does not block even on a blocking descriptor.
    std::uint64_t value = 0;
    syscall(SYS_read, c.fd, &value, sizeof value);
}

// Builds an event as read will deliver it. The tail may start before the structure's end because
// of padding: on 64-bit targets a response has its data at byte 20 but a size of 24, so 4 data
// bytes give a record of 24 bytes, 8 give 28 and none give 24.
template <typename T>
std::vector<std::uint8_t> record(const T& event, const void* tail = nullptr, std::size_t tailBytes = 0,
                                 std::size_t tailAt = sizeof(T)) {
    // The kernel sends the whole structure and the tail that starts at its flexible member.
    std::vector<std::uint8_t> out(std::max(sizeof(T), tailAt + tailBytes));
    std::memcpy(out.data(), &event, sizeof(T));
    if (tailBytes) std::memcpy(out.data() + tailAt, tail, tailBytes);
    return out;
}

// Only the step from empty to filled raises the counter, so one drain clears it however many
// events were queued in between.
void push(Client& c, std::vector<std::uint8_t> event) {
    std::lock_guard lock(c.eventMutex);
    const bool wasEmpty = c.events.empty();
    c.events.push_back(std::move(event));
    if (wasEmpty && !c.gone) signal(c);
}

// Has no failure path: a node or card that the bus does not know gives the fallback identifiers
// and generation 0.
fw_cdev_event_bus_reset busResetRecord(const Client& c) {
    fw_cdev_event_bus_reset e{};
    e.closure = c.resetClosure;
    e.type = FW_CDEV_EVENT_BUS_RESET;
    const auto node = FwBus::instance().node(c.index);
    const auto card = FwBus::instance().card(c.card);
    const std::uint16_t host = card ? card->hostNodeId : 0xFFC0;
    e.node_id = node ? node->nodeId : 0xFFFF;
    e.local_node_id = host;
    e.bm_node_id = host;  // the host is bus manager as well
    e.irm_node_id = host;
    e.root_node_id = host;
    e.generation = card ? card->generation() : 0;
    return e;
}

// Copies the client pointers first and lets the table lock go, so that no client lock is taken
// while it is held. A client closed after the copy stays alive through its pointer.
void onBusReset(int card) {
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard lock(gTableMutex);
        for (auto& [fd, c] : table()) clients.push_back(c);
    }
    FwBus& bus = FwBus::instance();
    for (auto& c : clients) {
        if (c->card != card) continue;
        std::lock_guard lock(c->mutex);
        if (c->gone) continue;
        if (!bus.isPresent(c->index)) {
            // The node left the bus: the descriptor is shut down, as the kernel does with a removed device.
            std::lock_guard events(c->eventMutex);
            c->gone = true;
            // With events waiting the counter is already up; with an empty queue it is raised here
            // to wake a poll or a blocked read. Nothing drains it once gone is set, so the
            // descriptor stays readable and read gives ENODEV after the last event.
            if (c->events.empty()) signal(*c);
            continue;
        }
        if (c->infoDone) push(*c, record(busResetRecord(*c)));
        // Allocations for the descriptor's lifetime stay: the bus's IRM keeps what every process holds
        // across resets, until the holder gives it back or ends.
    }
}

// At exit the contexts' threads stop before the bus driver they use is destroyed: the handler is
// registered after the driver has loaded, so it runs before the driver's own teardown.
void stopEverything() {
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard lock(gTableMutex);
        for (auto& [fd, c] : table()) clients.push_back(c);
    }
    for (auto& c : clients) {
        // Moved out under the lock but destroyed after it, since destruction waits for the
        // context's thread.
        std::unique_ptr<IsoContext> iso;
        {
            std::lock_guard lock(c->mutex);
            iso = std::move(c->iso);
        }
        iso.reset();
    }
    FwBus::instance().shutdown();
}

// Runs on each open but works once. Concurrent first opens wait in call_once until the listener is
// in place, so no descriptor exists that would miss a reset.
void ensureListener() {
    static std::once_flag once;
    std::call_once(once, [] {
        FwBus::instance().ensureScanned();
        FwBus::instance().setResetListener(onBusReset);
        std::atexit(stopEverything);
    });
}

// --- the ioctls ---

int getInfo(Client& c, fw_cdev_get_info& a) {
    const auto node = FwBus::instance().node(c.index);
    if (!node) return fail(ENODEV);
    c.version = a.version;
    a.version = kKernelVersion;
    const auto romBytes = static_cast<std::uint32_t>(node->rom.size() * 4);
    if (a.rom) {
        // Quadlets in host order, as the kernel keeps the ROM it read.
        if (!copyOut(userPointer(a.rom), node->rom.data(), std::min(a.rom_length, romBytes))) return fail(EFAULT);
    }
    a.rom_length = romBytes;
    c.resetClosure = a.bus_reset_closure;
    if (a.bus_reset) {
        const fw_cdev_event_bus_reset e = busResetRecord(c);
        if (!copyOut(userPointer(a.bus_reset), &e, sizeof e)) return fail(EFAULT);
    }
    a.card = static_cast<std::uint32_t>(c.card);
    c.infoDone = true;
    detail("version %u -> node 0x%04X generation %u", c.version, node->nodeId,
           FwBus::instance().generation(c.card).value_or(0));
    return 0;
}

// A program's register traffic goes to the bus event slots (zyncam log, the Message Logging page) as
// the core's own does. This project's Linux driver marks its descriptors (sendsOwnRecords): its core
// already sends a record for every transfer it makes.
ZYNMessageManager* trafficLog() {
    static ZYNMessageManager* const manager = ZYNMessageManager::acquire();
    return manager;
}

// The system status of a response code, as the bus drivers report a transfer's outcome.
std::uint32_t statusOf(std::uint32_t rcode) {
    switch (rcode) {
        case kRcodeComplete: return os::status::Success;
        case kRcodeDataError: return os::status::DataError;
        case kRcodeCancelled: return os::status::SemTimeout;
        case kRcodeTypeError: return os::status::AccessDenied;
        case kRcodeNoAck: return os::status::FileNotFound;
        default: return os::status::GenFailure;
    }
}

void logTraffic(const Client& c, const fw_cdev_send_request& a, const Reply& r, const std::vector<std::uint32_t>& written) {
    const bool read = a.tcode == TCODE_READ_QUADLET_REQUEST || a.tcode == TCODE_READ_BLOCK_REQUEST;
    const bool write = a.tcode == TCODE_WRITE_QUADLET_REQUEST || a.tcode == TCODE_WRITE_BLOCK_REQUEST;
    if ((!read && !write) || c.serial == 0 || c.ownRecords) return;
    ZYNMessageManager* log = trafficLog();
    if (!log->wouldSend(c.serial)) return;
    const auto node = FwBus::instance().node(c.index);
    if (!node) return;
    const char* name = c.model.c_str();
    const auto low = static_cast<std::uint32_t>(a.offset);
    const std::uint32_t quadlets = a.tcode == TCODE_READ_QUADLET_REQUEST ? 1 : a.length / 4;
    const std::uint32_t status = statusOf(r.rcode);
    const std::uint32_t bus = static_cast<std::uint32_t>(c.card);
    const std::uint16_t id = node->nodeId & 0x3F;
    if (read && quadlets == 1)
        log->sendRead(name, c.serial, bus, id, low, r.quadlets.empty() ? 0 : r.quadlets[0], status);
    else if (read)
        log->sendReadBlock(name, c.serial, bus, id, low, quadlets, status);
    else if (written.size() == 1)
        log->sendWrite(name, c.serial, bus, id, low, written[0], status);
    else
        log->sendWriteBlock(name, c.serial, bus, id, low, static_cast<std::uint32_t>(written.size()), status);
}

int sendRequest(Client& c, const fw_cdev_send_request& a, bool broadcast) {
    FwBus& bus = FwBus::instance();
    const auto speed = bus.speedCode(c.index);
    if (!speed) return fail(ENODEV);
    const bool isLock = a.tcode >= TCODE_LOCK_MASK_SWAP && a.tcode <= TCODE_LOCK_VENDOR_DEPENDENT;
    switch (a.tcode) {
        case TCODE_WRITE_QUADLET_REQUEST:
        case TCODE_WRITE_BLOCK_REQUEST:
            break;
        case TCODE_READ_QUADLET_REQUEST:
        case TCODE_READ_BLOCK_REQUEST:
            if (broadcast) return fail(EINVAL);
            break;
        default:
            if (!isLock || broadcast) return fail(EINVAL);
    }
    if (broadcast && a.offset < kUnitSpaceStart) return fail(EACCES);
    if (a.length > kMaxRequestBytes || a.length > (512u << *speed)) return fail(EIO);
    if (a.tcode == TCODE_WRITE_QUADLET_REQUEST && a.length < 4) return fail(EINVAL);
    const bool carriesData = a.tcode == TCODE_WRITE_QUADLET_REQUEST || a.tcode == TCODE_WRITE_BLOCK_REQUEST || isLock;
    std::vector<std::uint8_t> payload(carriesData ? a.length : 0);
    if (carriesData && !copyIn(payload.data(), userPointer(a.data), a.length)) return fail(EFAULT);

    const auto generation = bus.generation(c.card);
    Reply r;
    std::vector<std::uint32_t> written;  // a write's quadlets
    std::uint32_t length = 0;  // response payload bytes
    auto quadletsOf = [&](std::size_t bytes) {
        std::vector<std::uint32_t> q(bytes / 4);
        for (std::size_t i = 0; i < q.size(); ++i)
            q[i] = std::uint32_t{payload[4 * i]} << 24 | std::uint32_t{payload[4 * i + 1]} << 16 |
                   std::uint32_t{payload[4 * i + 2]} << 8 | payload[4 * i + 3];
        return q;
    };
    if (!generation || a.generation != *generation) {
        r.rcode = kRcodeGeneration;
    } else if (a.offset % 4 || a.length % 4) {
        r.rcode = kRcodeTypeError;  // the simulated nodes take quadlet-aligned transfers only
    } else if (a.tcode == TCODE_READ_QUADLET_REQUEST || a.tcode == TCODE_READ_BLOCK_REQUEST) {
        const std::uint32_t n = a.tcode == TCODE_READ_QUADLET_REQUEST ? 1 : a.length / 4;
        r = n ? bus.read(c.index, a.offset, n) : Reply{};
        if (r.rcode == kRcodeComplete) length = 4 * n;
    } else if (!isLock) {
        written = quadletsOf(a.tcode == TCODE_WRITE_QUADLET_REQUEST ? 4 : a.length);
        const auto& q = written;
        r = broadcast ? bus.broadcast(c.index, a.offset, q.data(), static_cast<std::uint32_t>(q.size()))
                      : bus.write(c.index, a.offset, q.data(), static_cast<std::uint32_t>(q.size()));
    } else {
        const auto q = quadletsOf(a.length);
        r = bus.lock(c.index, a.tcode, a.offset, q.data(), static_cast<std::uint32_t>(q.size()));
        if (r.rcode == kRcodeComplete) length = static_cast<std::uint32_t>(4 * r.quadlets.size());
    }
    if (!broadcast && r.rcode != kRcodeGeneration) logTraffic(c, a, r, written);
    if (tracing()) {
        // Camera addresses as their low 32 bits (0xF0F00600), the local node's in full.
        const auto address = static_cast<unsigned long long>(a.offset >> 32 == 0xFFFF ? a.offset & 0xFFFFFFFF : a.offset);
        const bool done = r.rcode == kRcodeComplete;
        const auto first = [&](const std::vector<std::uint32_t>& q) { return q.empty() ? 0u : q[0]; };
        if (a.tcode == TCODE_READ_QUADLET_REQUEST && done)
            detail("read 0x%llX -> 0x%08X", address, first(r.quadlets));
        else if (a.tcode == TCODE_READ_QUADLET_REQUEST || a.tcode == TCODE_READ_BLOCK_REQUEST)
            detail("read 0x%llX %u bytes -> %s", address, a.length, rcodeName(r.rcode));
        else if (a.tcode == TCODE_WRITE_QUADLET_REQUEST || (a.tcode == TCODE_WRITE_BLOCK_REQUEST && a.length == 4))
            detail("write 0x%llX 0x%08X -> %s", address, first(quadletsOf(4)), rcodeName(r.rcode));
        else if (!isLock)
            detail("write 0x%llX %u bytes -> %s", address, a.length, rcodeName(r.rcode));
        else if (done)
            detail("lock %s 0x%llX -> 0x%08X", lockName(a.tcode), address, first(r.quadlets));
        else
            detail("lock %s 0x%llX -> %s", lockName(a.tcode), address, rcodeName(r.rcode));
    }
    std::vector<std::uint8_t> data(length);
    for (std::size_t i = 0; i < length / 4; ++i) {
        const std::uint32_t v = r.quadlets[i];
        data[4 * i] = static_cast<std::uint8_t>(v >> 24);
        data[4 * i + 1] = static_cast<std::uint8_t>(v >> 16);
        data[4 * i + 2] = static_cast<std::uint8_t>(v >> 8);
        data[4 * i + 3] = static_cast<std::uint8_t>(v);
    }
    fw_cdev_event_response e{};
    e.closure = a.closure;
    e.type = FW_CDEV_EVENT_RESPONSE;
    e.rcode = r.rcode;
    e.length = length;
    push(c, record(e, data.data(), data.size(), offsetof(fw_cdev_event_response, data)));
    return 0;
}

// The kernel hands out the lowest handle the descriptor does not hold, so a handle given back is
// given again by the next allocation.
std::uint32_t lowestFreeHandle(const Client& c) {
    std::uint32_t h = 0;
    for (const auto& [held, r] : c.resources) {
        if (held != h) break;
        ++h;
    }
    return h;
}

int allocateIso(Client& c, fw_cdev_allocate_iso_resource& a, bool once, bool release) {
    if ((a.channels == 0 && a.bandwidth == 0) || a.bandwidth > kBandwidthMax) return fail(EINVAL);
    FwBus& bus = FwBus::instance();
    fw_cdev_event_iso_resource e{};
    e.closure = a.closure;
    e.handle = once ? kOnceHandle : lowestFreeHandle(c);
    if (release) {
        // Freeing "once": the lowest channel asked for and the bandwidth go back to the IRM.
        int channel = -1;
        for (int ch = 0; ch < 64 && a.channels; ++ch)
            if (a.channels >> ch & 1) {
                channel = ch;
                break;
            }
        bus.deallocate(c.card, channel, a.bandwidth);
        detail("channel %d bandwidth %u", channel, a.bandwidth);
        e.type = FW_CDEV_EVENT_ISO_RESOURCE_DEALLOCATED;
        e.channel = channel;
        e.bandwidth = static_cast<std::int32_t>(a.bandwidth);
        push(c, record(e));
        return 0;
    }
    const FwBus::Allocation got = bus.allocate(c.card, a.channels, a.bandwidth);
    e.type = FW_CDEV_EVENT_ISO_RESOURCE_ALLOCATED;
    e.channel = got.ok ? got.channel : -EBUSY;
    e.bandwidth = got.ok ? static_cast<std::int32_t>(got.bandwidth) : (a.bandwidth ? -EBUSY : 0);
    if (got.ok && got.channel < 0) e.channel = -1;
    if (!once) {
        // A failed allocation lets its handle go again at once, as the kernel drops the resource.
        a.handle = e.handle;
        if (got.ok) c.resources[a.handle] = Resource{got.channel, got.bandwidth, a.closure};
    }
    if (once)
        detail("channels 0x%llX bandwidth %u -> channel %d bandwidth %d", static_cast<unsigned long long>(a.channels),
               a.bandwidth, e.channel, e.bandwidth);
    else
        detail("channels 0x%llX bandwidth %u -> handle %u channel %d bandwidth %d",
               static_cast<unsigned long long>(a.channels), a.bandwidth, e.handle, e.channel, e.bandwidth);
    push(c, record(e));
    return 0;
}

int deallocateIso(Client& c, std::uint32_t handle) {
    auto it = c.resources.find(handle);
    if (it == c.resources.end()) return fail(EINVAL);
    const Resource r = it->second;
    c.resources.erase(it);
    FwBus::instance().deallocate(c.card, r.channel, r.bandwidth);
    detail("handle %u -> channel %d bandwidth %u", handle, r.channel, r.bandwidth);
    fw_cdev_event_iso_resource e{};
    e.closure = r.closure;
    e.type = FW_CDEV_EVENT_ISO_RESOURCE_DEALLOCATED;
    e.handle = handle;
    e.channel = r.channel;
    e.bandwidth = static_cast<std::int32_t>(r.bandwidth);
    push(c, record(e));
    return 0;
}

int createIso(Client& c, fw_cdev_create_iso_context& a) {
    if (c.iso) return fail(EBUSY);
    if (a.type != FW_CDEV_ISO_CONTEXT_RECEIVE) return fail(EINVAL);  // transmit is not modelled
    if (a.header_size < 4 || a.header_size % 4 || a.channel > 63) return fail(EINVAL);
    Client* self = &c;
    const std::uint64_t closure = a.closure;
    // The sink runs on the context's thread with the context's lock held; it takes the client's lock.
    c.iso = std::make_unique<IsoContext>(
        c.card, a.channel, a.header_size, c.version,
        [self, closure](std::uint32_t cycle, const std::vector<std::uint8_t>& headers) {
            fw_cdev_event_iso_interrupt e{};
            e.closure = closure;
            e.type = FW_CDEV_EVENT_ISO_INTERRUPT;
            e.cycle = cycle;
            e.header_length = static_cast<std::uint32_t>(headers.size());
            push(*self, record(e, headers.data(), headers.size(), offsetof(fw_cdev_event_iso_interrupt, header)));
        });
    c.iso->setBuffer(c.buffer, c.bufferSize);
    c.isoClosure = a.closure;
    a.handle = 0;
    detail("receive channel %u header %u -> handle 0", a.channel, a.header_size);
    return 0;
}

int queueIso(Client& c, fw_cdev_queue_iso& a) {
    if (!c.iso || a.handle != 0) return fail(EINVAL);
    if (a.size % 4) return fail(EINVAL);
    const auto base = reinterpret_cast<std::uintptr_t>(c.mapped);
    if (!c.mapped || a.data < base || a.data > base + c.bufferSize) return fail(EINVAL);
    std::vector<std::uint32_t> controls(a.size / 4);
    if (!copyIn(controls.data(), userPointer(a.packets), a.size)) return fail(EFAULT);
    std::size_t offset = static_cast<std::size_t>(a.data - base);
    std::vector<IsoSlot> slots;
    const std::uint32_t headerSize = c.iso->headerSize();
    for (std::uint32_t control : controls) {
        const std::uint32_t payload = control & 0xFFFF;
        const std::uint32_t headerLength = control >> 24;
        if (headerLength % headerSize) return fail(EINVAL);
        if (offset + payload > c.bufferSize) return fail(EFAULT);
        const std::uint32_t count = std::max<std::uint32_t>(1, headerLength / headerSize);
        for (std::uint32_t i = 0; i < count; ++i) {
            IsoSlot s;
            s.offset = offset + std::size_t{i} * (payload / count);
            s.payload = payload / count;
            s.sync = i == 0 && (control & FW_CDEV_ISO_SYNC);
            s.interrupt = i + 1 == count && (control & FW_CDEV_ISO_INTERRUPT);
            slots.push_back(s);
        }
        offset += payload;
    }
    c.iso->queue(slots);
    detail("%zu packets, %zu bytes", controls.size(), offset - static_cast<std::size_t>(a.data - base));
    a.packets += a.size;
    a.data = base + offset;
    a.size = 0;
    return 0;
}

int cycleTimerIoctl(fw_cdev_get_cycle_timer2& a) {
    clockid_t clock;
    switch (a.clk_id) {
        case CLOCK_REALTIME:
        case CLOCK_MONOTONIC:
        case CLOCK_MONOTONIC_RAW: clock = a.clk_id; break;
        default: return fail(EINVAL);
    }
    timespec ts{};
    clock_gettime(clock, &ts);
    // Read straight after the system clock, so that the pair describes nearly the same moment.
    a.cycle_timer = cycleTimer();
    a.tv_sec = ts.tv_sec;
    a.tv_nsec = static_cast<std::int32_t>(ts.tv_nsec);
    return 0;
}

// Runs an ioctl body on a private copy of the argument, so the program changing its structure
// meanwhile has no effect. The copy goes back only after success.
template <typename T>
int withArg(void* arg, bool writeBack, T& a, const auto& body) {
    if (!copyIn(&a, arg, sizeof a)) return fail(EFAULT);
    const int r = body(a);
    if (r >= 0 && writeBack && !copyOut(arg, &a, sizeof a)) return fail(EFAULT);
    return r;
}

}  // namespace

int deviceIndexOfPath(const char* path) {
    if (!path) return -1;
    std::string_view p(path);
    const std::string_view dir = kDeviceDirectory;
    if (p.substr(0, dir.size()) != dir) return -1;
    p.remove_prefix(dir.size());
    // "/dev/fw1", "/dev//fw1", "/dev/./fw1"
    bool slash = false;
    // At least one slash has to be seen, so that "/devfw1" is refused.
    while (!p.empty() && (p[0] == '/' || p.substr(0, 2) == "./")) {
        slash = slash || p[0] == '/';
        p.remove_prefix(p[0] == '/' ? 1 : 2);
    }
    if (!slash || p.substr(0, 2) != kDevicePrefix) return -1;
    p.remove_prefix(2);
    // Four digits keep the index at 9999 or less, so the sum below cannot overflow. Refusing a
    // leading zero gives each index one spelling: "fw0" and "fw12" pass, "fw012" does not.
    if (p.empty() || p.size() > 4 || (p.size() > 1 && p[0] == '0')) return -1;
    int n = 0;
    for (char ch : p) {
        if (ch < '0' || ch > '9') return -1;
        n = n * 10 + (ch - '0');
    }
    return n;
}

std::vector<int> presentDevices() {
    return FwBus::instance().presentDevices();
}

bool isPresent(int index) {
    return FwBus::instance().isPresent(index);
}

int open(int index, int flags) {
    ensureListener();
    FwBus& bus = FwBus::instance();
    const auto node = bus.node(index);
    if (!node || !node->present) return fail(ENOENT);
    int efdFlags = 0;
    if (flags & O_NONBLOCK) efdFlags |= EFD_NONBLOCK;
    if (flags & O_CLOEXEC) efdFlags |= EFD_CLOEXEC;
    const int fd = eventfd(0, efdFlags);
    if (fd < 0) return -1;
    if (fd >= kMaxFds) {
        syscall(SYS_close, fd);
        return fail(EMFILE);
    }
    auto c = std::make_shared<Client>();
    c->fd = fd;
    c->index = index;
    c->card = node->card;
    if (!node->local) {
        c->serial = node->serial;
        c->model = node->model;
    }
    {
        std::lock_guard lock(gTableMutex);
        table()[fd] = c;
    }
    gEmulated[fd].store(1, std::memory_order_release);
    return fd;
}

bool isEmulated(int fd) {
    return fd >= 0 && fd < kMaxFds && gEmulated[fd].load(std::memory_order_acquire);
}

// The entry leaves the table before the number goes back to the kernel. After SYS_close another
// thread may be given the same number, and its new entry must not be the one erased here.
int close(int fd) {
    std::shared_ptr<Client> c;
    {
        std::lock_guard lock(gTableMutex);
        auto it = table().find(fd);
        if (it == table().end()) return fail(EBADF);
        c = it->second;
        table().erase(it);
        gEmulated[fd].store(0, std::memory_order_release);
    }
    std::unique_ptr<IsoContext> iso;
    {
        std::lock_guard lock(c->mutex);
        iso = std::move(c->iso);
    }
    iso.reset();  // joins its thread, which may take the client's lock
    std::lock_guard lock(c->mutex);
    // Returns what the program did not free by handle. One-shot allocations are not listed here
    // and stay with the bus.
    for (auto& [handle, r] : c->resources) FwBus::instance().deallocate(c->card, r.channel, r.bandwidth);
    c->resources.clear();
    return static_cast<int>(syscall(SYS_close, fd));
}

namespace {
int dispatch(int fd, unsigned long request, void* arg);
}  // namespace

int ioctl(int fd, unsigned long request, void* arg) {
    if (tracing()) tDetail.clear();
    const int r = dispatch(fd, request, arg);
    if (tracing()) {
        // "fd 5 SEND_REQUEST read 0xF0F00600 -> 0x80000000"; a failure ends in the errno's text.
        const int error = errno;
        const auto number = static_cast<unsigned>(_IOC_NR(request));
        const char* name = _IOC_TYPE(request) == '#' ? ioctlName(number) : nullptr;
        char unknown[32];
        if (!name) std::snprintf(unknown, sizeof unknown, "ioctl 0x%lX", request);
        const bool described = r >= 0 && !tDetail.empty();
        if (r < 0)
            trace("fd %d %s%s%s -> -1 %s", fd, name ? name : unknown, tDetail.empty() ? "" : " ", tDetail.c_str(),
                  std::strerror(error));
        else if (described)
            trace("fd %d %s %s", fd, name ? name : unknown, tDetail.c_str());
        else
            trace("fd %d %s -> %d", fd, name ? name : unknown, r);
        errno = error;
    }
    return r;
}

namespace {
int dispatch(int fd, unsigned long request, void* arg) {
    auto c = find(fd);
    if (!c) return fail(EBADF);
    if (_IOC_TYPE(request) != '#') return fail(ENOTTY);
    std::unique_lock lock(c->mutex);
    if (c->gone) return fail(ENODEV);
    Client& cl = *c;
    switch (request) {
        case FW_CDEV_IOC_GET_INFO: {
            fw_cdev_get_info a;
            return withArg(arg, true, a, [&](auto& x) { return getInfo(cl, x); });
        }
        case FW_CDEV_IOC_SEND_REQUEST:
        case FW_CDEV_IOC_SEND_BROADCAST_REQUEST: {
            fw_cdev_send_request a;
            const bool broadcast = request == FW_CDEV_IOC_SEND_BROADCAST_REQUEST;
            return withArg(arg, false, a, [&](auto& x) { return sendRequest(cl, x, broadcast); });
        }
        case FW_CDEV_IOC_INITIATE_BUS_RESET: {
            fw_cdev_initiate_bus_reset a;
            if (!copyIn(&a, arg, sizeof a)) return fail(EFAULT);
            const int card = cl.card;
            lock.unlock();  // the reset reaches every descriptor of the card, this one too
            FwBus::instance().initiateReset(card);
            return 0;
        }
        case FW_CDEV_IOC_GET_SPEED: {
            const auto node = FwBus::instance().node(cl.index);
            return node ? static_cast<int>(node->speedCode) : fail(ENODEV);
        }
        case FW_CDEV_IOC_GET_CYCLE_TIMER: {
            fw_cdev_get_cycle_timer a{};
            timespec ts{};
            clock_gettime(CLOCK_REALTIME, &ts);
            a.local_time = static_cast<std::uint64_t>(ts.tv_sec) * 1000000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
            a.cycle_timer = cycleTimer();
            return copyOut(arg, &a, sizeof a) ? 0 : fail(EFAULT);
        }
        case FW_CDEV_IOC_GET_CYCLE_TIMER2: {
            fw_cdev_get_cycle_timer2 a;
            return withArg(arg, true, a, [&](auto& x) { return cycleTimerIoctl(x); });
        }
        case FW_CDEV_IOC_ALLOCATE_ISO_RESOURCE:
        case FW_CDEV_IOC_ALLOCATE_ISO_RESOURCE_ONCE:
        case FW_CDEV_IOC_DEALLOCATE_ISO_RESOURCE_ONCE: {
            fw_cdev_allocate_iso_resource a;
            const bool once = request != FW_CDEV_IOC_ALLOCATE_ISO_RESOURCE;
            const bool release = request == FW_CDEV_IOC_DEALLOCATE_ISO_RESOURCE_ONCE;
            return withArg(arg, !once, a, [&](auto& x) { return allocateIso(cl, x, once, release); });
        }
        case FW_CDEV_IOC_DEALLOCATE_ISO_RESOURCE: {
            fw_cdev_deallocate a;
            return withArg(arg, false, a, [&](auto& x) { return deallocateIso(cl, x.handle); });
        }
        case FW_CDEV_IOC_CREATE_ISO_CONTEXT: {
            fw_cdev_create_iso_context a;
            return withArg(arg, true, a, [&](auto& x) { return createIso(cl, x); });
        }
        case FW_CDEV_IOC_QUEUE_ISO: {
            fw_cdev_queue_iso a;
            return withArg(arg, true, a, [&](auto& x) { return queueIso(cl, x); });
        }
        case FW_CDEV_IOC_START_ISO: {
            fw_cdev_start_iso a;
            if (!copyIn(&a, arg, sizeof a)) return fail(EFAULT);
            if (!cl.iso || a.handle != 0) return fail(EINVAL);
            if (a.tags == 0 || a.tags > 15 || a.sync > 15) return fail(EINVAL);
            detail("cycle %d sync %u tags 0x%X", a.cycle, a.sync, a.tags);
            IsoContext* iso = cl.iso.get();
            lock.unlock();
            iso->start(a.sync, a.tags);
            return 0;
        }
        case FW_CDEV_IOC_STOP_ISO:
        case FW_CDEV_IOC_FLUSH_ISO: {
            fw_cdev_stop_iso a;
            if (!copyIn(&a, arg, sizeof a)) return fail(EFAULT);
            if (!cl.iso || a.handle != 0) return fail(EINVAL);
            IsoContext* iso = cl.iso.get();
            lock.unlock();  // the context's thread delivers into this client
            if (request == FW_CDEV_IOC_STOP_ISO)
                iso->stop();
            else
                iso->flush();
            return 0;
        }
        default:
            // Address ranges, config ROM descriptors, PHY and stream packets, multichannel reception
            // and transmission have no counterpart on the simulated bus.
            return fail(ENOTTY);
    }
}
}  // namespace

ssize_t read(int fd, void* buffer, std::size_t size) {
    auto c = find(fd);
    if (!c) return fail(EBADF);
    // Only the event lock is taken, so a waiting read does not hold up ioctls on the same
    // descriptor.
    std::unique_lock lock(c->eventMutex);
    while (c->events.empty()) {
        if (c->gone) return fail(ENODEV);
        // Asked again on each round, so a change of O_NONBLOCK reaches a read that is already
        // waiting.
        const long flags = syscall(SYS_fcntl, fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK)) return fail(EAGAIN);
        lock.unlock();
        pollfd p{fd, POLLIN, 0};
        // Waits 100 ms at most, because a close in another thread need not wake the poll; the
        // check below then notices it. The lock is free meanwhile so that push can add an event.
        const timespec tick{0, 100 * 1000 * 1000};
        syscall(SYS_ppoll, &p, 1, &tick, nullptr, 0);
        lock.lock();
        if (!isEmulated(fd)) return fail(EBADF);  // closed by another thread meanwhile
    }
    std::vector<std::uint8_t> event = std::move(c->events.front());
    c->events.pop_front();
    if (c->events.empty() && !c->gone) drain(*c);
    // What does not fit is lost, and the next read gets the next event.
    const std::size_t n = std::min(size, event.size());
    if (!copyOut(buffer, event.data(), n)) return fail(EFAULT);
    return static_cast<ssize_t>(n);
}

void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
    auto c = find(fd);
    if (!c) {
        errno = EBADF;
        return MAP_FAILED;
    }
    std::lock_guard lock(c->mutex);
    if (c->gone) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (!(flags & MAP_SHARED) || offset != 0 || length == 0 || length > SIZE_MAX - page) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // The system maps whole pages: a length that is not one is rounded up before the device sees it.
    length = (length + page - 1) / page * page;
    if (c->buffer) {
        errno = EBUSY;
        return MAP_FAILED;
    }
    // The kernel allocates every page of the buffer at once (a page count that fits an int), so what
    // memory cannot hold is refused with ENOMEM rather than mapped and left sparse.
    if (length / static_cast<std::size_t>(page) > 0x7FFFFFFFu || length > os::availablePhysicalMemory()) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    // One memory, two views: the program's and the emulator's own.
    const int memory = static_cast<int>(syscall(SYS_memfd_create, "zynfwemu-iso", MFD_CLOEXEC));
    if (memory < 0) return MAP_FAILED;
    void* own = MAP_FAILED;
    void* p = MAP_FAILED;
    if (syscall(SYS_fallocate, memory, 0, off_t{0}, static_cast<off_t>(length)) != 0) errno = ENOMEM;
    else if (syscall(SYS_ftruncate, memory, static_cast<off_t>(length)) == 0)
        own = reinterpret_cast<void*>(
            syscall(SYS_mmap, nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0));
    if (own != MAP_FAILED)
        p = reinterpret_cast<void*>(
            syscall(SYS_mmap, address, length, protection, MAP_SHARED | (flags & MAP_FIXED), memory, 0));
    const int error = errno;
    syscall(SYS_close, memory);  // the mappings keep the memory
    if (p == MAP_FAILED) {
        if (own != MAP_FAILED) syscall(SYS_munmap, own, length);
        errno = error;
        return MAP_FAILED;
    }
    c->mapped = static_cast<std::uint8_t*>(p);
    c->buffer = static_cast<std::uint8_t*>(own);
    c->bufferSize = length;
    if (c->iso) c->iso->setBuffer(c->buffer, c->bufferSize);
    return p;
}

void sendsOwnRecords(int fd) {
    if (auto c = find(fd)) {
        std::lock_guard lock(c->mutex);
        c->ownRecords = true;
    }
}

// The count belongs to the current context, so a descriptor without one gives 0, as does an
// unknown descriptor.
std::uint64_t droppedPackets(int fd) {
    auto c = find(fd);
    if (!c) return 0;
    std::lock_guard lock(c->mutex);
    return c->iso ? c->iso->dropped() : 0;
}

void resetForTests(os::DeviceRegistry* registry) {
    FwBus::instance().forget(registry);
}

}  // namespace fwemu
