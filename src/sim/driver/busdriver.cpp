/*
 * Turns a device path and a control code into work on simulated cameras and buses. The constructor
 * groups the cameras into buses and builds the device table; open() looks a path up there and
 * returns a handle that passes its requests back to the driver. control() checks the buffers,
 * logs, and picks a handler by code and device kind; resolve() then finds the camera or host node
 * meant, and cameraRead() or cameraWrite() apply injected faults before touching the camera.
 * Stream requests leave this path early for the isochronous engine. Requests may arrive on several
 * threads, so the per-camera figures are atomics and the log has a mutex.
 */
#include "sim/driver/busdriver.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "driver/abi.h"
#include "driver/async.h"
#include "driver/businfo.h"
#include "driver/romparts.h"
#include "sim/driver/devicenames.h"

namespace sim {

namespace abi = zyn::abi;
namespace st = os::status;

namespace {

// An open handle. It holds no device state of its own beyond a flag for stream use, and passes
// requests on with its table entry. Its address is the key under which the isochronous engine
// knows its requests.
class SimDeviceFile : public os::DeviceFile {
  public:
    SimDeviceFile(BusDriver& driver, const DeviceEntry& entry) : driver_(driver), entry_(entry) {}
    ~SimDeviceFile() override {
        // Must run before the memory is recycled: operator new below can give the next handle the
        // same address, and requests still queued under it would then seem to belong to that new
        // handle.
        if (isoch_) driver_.isochronous().cancel(this);
    }
    os::Status control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* bytes, os::Overlapped* ov) override {
        if (BusDriver::isIsochronous(code)) {
            // Set before the request is handed over, so that a close after this call cancels
            // whatever it left pending. The flag is not cleared again; a later cancel may simply
            // find nothing to do.
            isoch_.store(true, std::memory_order_relaxed);
            return driver_.isochControl(entry_, this, code, in, inSize, out, outSize, bytes, ov);
        }
        // The overlapped block is dropped here: these requests are answered on the calling thread,
        // and the returned status is the final one.
        return driver_.control(entry_, code, in, inSize, out, outSize, bytes);
    }
    os::Status read(void* buffer, std::uint32_t size, std::uint32_t* bytesRead, os::Overlapped* ov) override {
        isoch_.store(true, std::memory_order_relaxed);
        return driver_.isochRead(entry_, this, buffer, size, bytesRead, ov);
    }
    void cancelAll() override {
        if (isoch_) driver_.isochronous().cancel(this);
    }

    // Every request opens and closes a handle: recycle their memory per thread instead of the heap.
    static void* operator new(std::size_t size) {
        FreeList& list = freeList();
        // The list is last in, first out, and holds blocks of exactly this size. A request for
        // another size, as from a derived class, goes to the heap.
        if (size == sizeof(SimDeviceFile) && list.count > 0) return list.slots[--list.count];
        return ::operator new(size);
    }
    // A block joins the list of the thread that frees it, which need not be the one that allocated
    // it. The sized form is needed to tell whether the block fits the list; with eight blocks
    // kept, a ninth goes back to the heap.
    static void operator delete(void* p, std::size_t size) {
        FreeList& list = freeList();
        if (size == sizeof(SimDeviceFile) && list.count < FreeList::kSlots) {
            list.slots[list.count++] = p;
            return;
        }
        ::operator delete(p);
    }

  private:
    struct FreeList {
        static constexpr std::size_t kSlots = 8;
        void* slots[kSlots] = {};
        std::size_t count = 0;
        ~FreeList() {
            while (count > 0) ::operator delete(slots[--count]);
        }
    };
    static FreeList& freeList() {
        // Per thread, so taking and returning blocks needs no lock. The list's destructor gives
        // the kept blocks back to the heap when the thread ends.
        thread_local FreeList list;
        return list;
    }

    // Both live as long as the driver, which the handle's owner keeps alive while the handle is open.
    BusDriver& driver_;
    // A reference into the driver's device table, which is filled in the constructor and not
    // changed afterwards. Adding or removing entries while handles are open would leave this
    // dangling.
    const DeviceEntry& entry_;
    // The handle carried stream requests: cancel them when it goes. Set by a submitting thread while
    // another may cancel, so atomic.
    std::atomic<bool> isoch_{false};
};

}  // namespace

// Scope guard around one camera request: the count goes up on construction and down on every way
// out, early returns included. It also keeps the highest count seen.
class BusDriver::InFlight {
  public:
    explicit InFlight(CameraStats& s) : s_(s) {
        const std::uint32_t now = ++s_.inFlight;
        std::uint32_t seen = s_.maxSeen.load();
        // Raises the maximum without a lock. A failed exchange reloads seen, so the test is
        // repeated against the newer value: with now 3 and seen 2, if another thread stores 4
        // first, seen becomes 4 and the loop ends without lowering it.
        while (now > seen && !s_.maxSeen.compare_exchange_weak(seen, now)) {
        }
    }
    ~InFlight() { --s_.inFlight; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

  private:
    CameraStats& s_;
};

// Builds three parallel views of the cameras: stats_ has the same indexes as cameras_, each camera
// is attached to one bus, and devices_ holds the paths. The index stored in a device entry serves
// both cameras_ and stats_, so the two must keep the same order.
BusDriver::BusDriver(std::vector<std::unique_ptr<SimCamera>> cameras)
    : cameras_(std::move(cameras)), isoch_(std::make_unique<IsochronousEngine>()) {
    // Finds or creates a bus. Cameras that are not USB share a bus when their bus numbers match; a
    // USB camera gets a bus to itself even if the number is already taken. Buses are held by
    // pointer, so a Bus* stays valid while the vector grows.
    auto busFor = [&](std::uint32_t number, bool usb) -> Bus* {
        if (!usb)
            for (auto& b : buses_)
                if (!b->isUsb() && b->number() == number) return b.get();
        buses_.push_back(std::make_unique<Bus>(number, usb));
        return buses_.back().get();
    };
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        stats_.push_back(std::make_unique<CameraStats>());
        const CameraIdentity& id = cameras_[i]->identity();
        Bus* bus = busFor(id.bus, id.kind == DeviceKind::Usb);
        bus->attach(cameras_[i].get());
        if (id.kind == DeviceKind::Adapter) {
            const std::string path = DeviceNames::adapterPath(id.bus);
            // An adapter appears once per path, however many cameras sit behind it: two adapter
            // cameras on bus 0 give one entry. Its camera index is -1, which later code reads as
            // "choose the target by node".
            if (!find(path)) devices_.push_back(DeviceEntry{path, DeviceKind::Adapter, -1, bus});
        } else {
            devices_.push_back(DeviceEntry{DeviceNames::cameraPath(id), id.kind, static_cast<int>(i), bus});
        }
    }
}

BusDriver::~BusDriver() = default;

const DeviceEntry* BusDriver::find(std::string_view path) const {
    // Callers usually pass the path exactly as the registry gave it: try that first.
    for (const DeviceEntry& e : devices_)
        if (e.path == path) return &e;
    // Only when no entry matches exactly is the looser comparison tried, over the whole table
    // again. An exact match therefore wins even if an earlier entry would also pass as the same
    // path.
    for (const DeviceEntry& e : devices_)
        if (DeviceNames::samePath(e.path, path)) return &e;
    return nullptr;
}

bool BusDriver::handles(std::string_view path) const {
    return find(path) != nullptr;
}

os::Status BusDriver::open(std::string_view path, const os::OpenFlags&,
                           std::unique_ptr<os::DeviceFile>& out) {
    const DeviceEntry* e = find(path);
    if (!e) return st::FileNotFound;
    // An unplugged camera's path stays in the table but cannot be opened, just as if it did not
    // exist. An adapter has no plugged flag and opens regardless of its cameras.
    if (e->camera >= 0 && !stats_[e->camera]->plugged.load()) return st::FileNotFound;
    out = std::make_unique<SimDeviceFile>(*this, *e);
    return st::Success;
}

int BusDriver::cameraIndex(std::uint32_t serial) const {
    for (std::size_t i = 0; i < cameras_.size(); ++i)
        if (cameras_[i]->identity().serial == serial) return static_cast<int>(i);
    return -1;
}

// The camera must be one the driver owns: indexOf() reports a stranger as -1, and that is not
// checked before indexing.
BusDriver::CameraStats& BusDriver::statsOf(const SimCamera* camera) const {
    return *stats_[static_cast<std::size_t>(indexOf(camera))];
}

// Compares addresses, not serial numbers, so it answers for this very object. cameraIndex() is the
// counterpart for callers that hold only a serial.
int BusDriver::indexOf(const SimCamera* camera) const {
    for (std::size_t i = 0; i < cameras_.size(); ++i)
        if (cameras_[i].get() == camera) return static_cast<int>(i);
    return -1;
}

std::string BusDriver::pathOf(std::size_t i) const {
    const CameraIdentity& id = cameras_.at(i)->identity();
    return id.kind == DeviceKind::Adapter ? DeviceNames::adapterPath(id.bus) : DeviceNames::cameraPath(id);
}

Bus* BusDriver::busOf(std::size_t i) const {
    for (auto& b : buses_)
        if (b->holds(cameras_.at(i).get())) return b.get();
    return nullptr;
}

bool BusDriver::isPlugged(std::size_t i) const {
    Bus* b = busOf(i);
    return b && b->isPlugged(cameras_[i].get());
}

// The bus decides first, and the plugged flag follows only if it agreed. False means an unknown
// serial or a refusal by the bus, and the flag is then unchanged. open() and resolve() read that
// flag, so handles already open start failing as well.
bool BusDriver::unplug(std::uint32_t serial) {
    const int i = cameraIndex(serial);
    if (i < 0 || !busOf(static_cast<std::size_t>(i))->unplug(serial)) return false;
    stats_[i]->plugged.store(false);
    return true;
}

bool BusDriver::replug(std::uint32_t serial) {
    const int i = cameraIndex(serial);
    if (i < 0 || !busOf(static_cast<std::size_t>(i))->replug(serial)) return false;
    stats_[i]->plugged.store(true);
    return true;
}

// Returns a copy made under the lock, so the caller can go through it while other threads go on
// logging.
std::vector<LoggedRequest> BusDriver::requests() const {
    std::lock_guard lock(logMutex_);
    return log_;
}

void BusDriver::clearRequests() {
    std::lock_guard lock(logMutex_);
    log_.clear();
}

// Which node a request reaches: adapters and node-addressed requests go by node identifier, the
// rest to the device's own camera.
os::Status BusDriver::resolve(const DeviceEntry& e, bool byNode, std::uint16_t nodeId,
                              NodeTarget& out) const {
    // Checked first, so a handle on an unplugged camera fails even for a request that names some
    // other node.
    if (e.camera >= 0 && !stats_[e.camera]->plugged.load()) return st::GenFailure;  // the device is gone
    if (e.camera >= 0 && !byNode) {
        out = NodeTarget{NodeRole::Camera, cameras_[e.camera].get(), 0};
        return st::Success;
    }
    // Reached by adapters, and by camera devices when the request asks for node addressing. The
    // target may then be the host or another camera on the same bus, so callers have to look at
    // the role or test the camera pointer.
    return e.bus->target(nodeId, out);
}

// Picks the injected failure for one request, the first match winning: with both refuseWrites and
// blockTimeouts set, a block write reports the refuseWrites status. Success tests as false, which
// is why callers can write "if (status) return".
os::Status BusDriver::cameraFault(SimCamera& c, bool write, bool block) {
    const RequestFaults f = c.faults();
    if (f.refuseAll) return *f.refuseAll;
    if (write && f.refuseWrites) return *f.refuseWrites;
    if (block && f.blockTimeouts) return st::SemTimeout;
    // The count in the copy f may be out of date when several reads run at once, so
    // takeDataError() has the last word on whether this read fails.
    if (!write && f.dataErrorReads > 0 && c.takeDataError()) return st::DataError;
    return st::Success;
}

os::Status BusDriver::cameraRead(SimCamera& c, std::uint16_t high, std::uint32_t low, std::uint32_t* q,
                                 std::uint32_t n) {
    // Counted before the fault check, so a request that is refused still shows in the concurrency
    // figures. The same holds for writes.
    InFlight counted(statsOf(&c));
    if (os::Status s = cameraFault(c, false, n > 1)) return s;
    return n == 1 ? c.readQuadlet(high, low, q[0]) : c.readBlock(high, low, q, n);
}

os::Status BusDriver::cameraWrite(SimCamera& c, std::uint16_t high, std::uint32_t low, const std::uint32_t* q,
                                  std::uint32_t n) {
    InFlight counted(statsOf(&c));
    if (os::Status s = cameraFault(c, true, n > 1)) return s;
    return n == 1 ? c.writeQuadlet(high, low, q[0]) : c.writeBlock(high, low, q, n);
}

// Common entry for requests on a device. Handlers check their own sizes, and reply by copying the
// request to the output and then overwriting the result fields; the copy has to come first, or
// with separate buffers it would wipe out the result.
os::Status BusDriver::control(const DeviceEntry& e, std::uint32_t code, const void* inRaw,
                              std::uint32_t inSize, void* out, std::uint32_t outSize, std::uint32_t* bytes) {
    // Input and output usually are one buffer. Every handler reads all of its input before it writes
    // output, so the same or separate buffers are served in place; only a partial overlap is copied.
    if (inSize && !inRaw) return st::InvalidUserBuffer;
    const auto* inBytes = static_cast<const std::uint8_t*>(inRaw);
    const auto* outBytes = static_cast<const std::uint8_t*>(out);
    std::vector<std::uint8_t> copy;
    // True when the ranges cross without starting at the same address. Input at 100 and output at
    // 120, 40 bytes each, gives 100 < 160 and 120 < 140, so the input is copied; output at 140
    // gives 140 < 140, which is false, and no copy is made.
    if (inSize && outSize && inBytes != outBytes && inBytes < outBytes + outSize &&
        outBytes < inBytes + inSize) {
        copy.assign(inBytes, inBytes + inSize);
        inBytes = copy.data();
    }
    const std::uint8_t* inCopy = inBytes;
    struct View {
        const std::uint8_t* p;
        const std::uint8_t* data() const { return p; }
    } in{inCopy};
    if (outSize && !out) return st::InvalidUserBuffer;
    // Logged before dispatch, so requests that a handler refuses are recorded too. Requests turned
    // away by the buffer checks above are not.
    if (logging_.load(std::memory_order_relaxed)) {
        std::lock_guard lock(logMutex_);
        log_.push_back(LoggedRequest{e.path, code, std::vector<std::uint8_t>(inCopy, inCopy + inSize)});
    }
    *bytes = 0;
    const bool guid = e.kind == DeviceKind::InterfaceGuid;
    const bool usb = e.bus->isUsb();
    const bool adapter = e.kind == DeviceKind::Adapter;

    switch (code) {
        case abi::kAsyncRead:
        case abi::kAsyncWrite:
            if (guid) return st::InvalidFunction;
            return asyncRequest(e, code == abi::kAsyncWrite, in.data(), inSize, out, outSize, bytes);
        case abi::kAsyncLock:
            if (guid || usb) return st::InvalidFunction;
            return lockRequest(e, in.data(), inSize, out, outSize, bytes);

        case abi::kRegisterRead:
        case abi::kRegisterWrite:
            if (!guid) return st::InvalidFunction;
            return registerRequest(e, code == abi::kRegisterWrite, in.data(), inSize, out, outSize, bytes);

        case abi::kBusInfo:
            if (usb) return st::InvalidFunction;
            return busInfo(e, in.data(), inSize, out, outSize, bytes);

        case abi::kGetNodeId: {
            if (guid) return st::InvalidFunction;
            if (inSize < abi::kNodeIdRequestSize || outSize < abi::kNodeIdRequestSize)
                return st::InvalidParameter;
            std::uint16_t id = e.bus->hostNodeId();
            // A camera device reports its own node identifier, an adapter the host's. A camera
            // without an identifier at the moment fails the request.
            if (e.camera >= 0) {
                auto own = e.bus->nodeIdOf(cameras_[e.camera].get());
                if (!own) return st::GenFailure;
                id = *own;
            }
            std::memmove(out, in.data(), abi::kNodeIdRequestSize);
            abi::putU32(out, 4, id);
            *bytes = abi::kNodeIdRequestSize;
            return st::Success;
        }

        case abi::kGetMaxSpeed: {
            if (guid) return st::InvalidFunction;
            if (inSize < abi::kMaxSpeedRequestSize || outSize < abi::kMaxSpeedRequestSize)
                return st::InvalidParameter;
            // One field carries the node identifier in and the speed out, so it is read before the
            // reply is written.
            const auto nodeId = static_cast<std::uint16_t>(abi::getU32(in.data(), abi::kMaxSpeedNodeField));
            NodeTarget t;
            // Devices that are not USB go by the node in the request, even when the device is
            // itself a camera. A USB device ignores the field and answers for its own camera.
            if (os::Status s = resolve(e, !usb, nodeId, t)) return s;
            const std::uint32_t speed = t.camera ? t.camera->identity().maxSpeed : 8;
            std::memmove(out, in.data(), abi::kMaxSpeedRequestSize);
            abi::putU32(out, abi::kMaxSpeedNodeField, speed);
            *bytes = abi::kMaxSpeedRequestSize;
            return st::Success;
        }

        case abi::kSetAsyncSpeed: {
            if (guid) return st::InvalidFunction;
            if (inSize < abi::kSetSpeedRequestSize) return st::InvalidParameter;
            const std::uint32_t speed = abi::getU32(in.data(), 0);
            // Accepts only powers of two from 1 to 32. A power of two shares no bit with the
            // number below it: 16 & 15 is 0, while 12 & 11 is 8 and is refused.
            if (speed == 0 || speed > 32 || (speed & (speed - 1)) != 0) return st::InvalidParameter;
            // Only a camera device stores the speed, after checking it against the camera's own
            // limit. On an adapter a valid speed is accepted and nothing is kept.
            if (e.camera >= 0) {
                SimCamera& c = *cameras_[e.camera];
                if (!e.bus->isPlugged(&c)) return st::GenFailure;
                if (speed > c.identity().maxSpeed) return st::InvalidParameter;
                stats_[e.camera]->asyncSpeed.store(speed);
            }
            return st::Success;
        }

        case abi::kGetConfigRomParts:
            if (guid) return st::InvalidFunction;
            return configRomParts(e, in.data(), inSize, out, outSize, bytes);

        case abi::kEnumerateAdapterNode: {
            if (!adapter) return st::InvalidFunction;
            if (inSize < abi::kEnumerateNodeRequestSize || outSize < abi::kEnumerateNodeRequestSize)
                return st::InvalidParameter;
            // Only the low six bits count as the index, so 0x45 asks for entry 5. The reply puts
            // the node identifier where the index was; running past the list, or meeting a camera
            // without an identifier, ends the enumeration.
            const std::uint32_t index = abi::getU32(in.data(), 4) & 0x3F;
            const auto list = e.bus->adapterCameras();
            if (index >= list.size()) return st::NoMoreItems;
            auto id = e.bus->nodeIdOf(list[index]);
            if (!id) return st::NoMoreItems;
            std::memmove(out, in.data(), abi::kEnumerateNodeRequestSize);
            abi::putU32(out, 4, *id);
            *bytes = abi::kEnumerateNodeRequestSize;
            return st::Success;
        }

        case abi::kAdapterBusInfo: {
            if (!adapter) return st::InvalidFunction;
            if (outSize < abi::kAdapterBusInfoSize) return st::InvalidParameter;
            abi::putU32(out, 0, 0);  // adapter ordinal
            abi::putU32(out, 4, e.bus->number());
            abi::putU32(out, 8, static_cast<std::uint32_t>(e.bus->nodeCount()));
            *bytes = abi::kAdapterBusInfoSize;
            return st::Success;
        }

        case abi::kReadPhyRegister: {
            if (inSize < abi::phy::kSize || outSize < abi::phy::kSize) return st::InvalidParameter;
            std::uint32_t value = 0;
            const os::Status s = e.bus->readPhyRegister(
                abi::getU16(in.data(), abi::phy::kNodeId), abi::getU32(in.data(), abi::phy::kPage),
                abi::getU32(in.data(), abi::phy::kPort), abi::getU32(in.data(), abi::phy::kRegister), value);
            if (s) return s;
            std::memmove(out, in.data(), abi::phy::kSize);
            abi::putU32(out, abi::phy::kValue, value);
            *bytes = abi::phy::kSize;
            return st::Success;
        }

        case abi::kReadProcessorRegister:
        case abi::kWriteProcessorRegister: {
            if (inSize < abi::kProcessorRequestSize || outSize < abi::kProcessorRequestSize)
                return st::InvalidParameter;
            const int cpu = ProcessorRegisters::currentCpu();
            const std::uint32_t reg = abi::getU32(in.data(), abi::cpu::kRegister);
            // Loaded for reads as well as writes, since both share the reply code below: a read
            // replaces it with the register's value.
            std::uint64_t value = abi::getU64(in.data(), abi::cpu::kValue);
            const os::Status s = code == abi::kReadProcessorRegister ? cpu_.read(cpu, reg, value)
                                                                     : cpu_.write(cpu, reg, value);
            if (s) return s;
            std::memmove(out, in.data(), abi::kProcessorRequestSize);
            abi::putU64(out, abi::cpu::kValue, value);
            *bytes = abi::kProcessorRequestSize;
            return st::Success;
        }

        // Requests without a handle of their own (buffer requests need one).
        case abi::kIsochRelease:
        case abi::kIsochBuffer:
        case abi::kIsochStart:
        case abi::kIsochReleaseChannel:
            return isochControl(e, nullptr, code, inRaw, inSize, out, outSize, bytes, nullptr);
        default:
            return st::InvalidFunction;
    }
}

os::Status BusDriver::asyncRequest(const DeviceEntry& e, bool write, const std::uint8_t* in,
                                   std::uint32_t inSize, void* out, std::uint32_t outSize,
                                   std::uint32_t* bytes) {
    abi::async::Request r;
    if (os::Status s = abi::async::decode(write, in, inSize, outSize, r)) return s;
    // The names bind by position, so they must follow the order of the fields in Request.
    const auto [count, byNode, nodeId, high, low, broadcast] = r;
    // Added in 64 bits, since a byte count close to the 32-bit limit would wrap to a small total.
    const std::uint64_t total = abi::async::kData + std::uint64_t{count};
    const std::uint32_t n = count / 4;

    NodeTarget t;
    if (os::Status s = resolve(e, byNode || e.camera < 0, nodeId, t)) return s;

    std::array<std::uint32_t, 1> one{};
    std::vector<std::uint32_t> many;
    // A single quadlet uses the local array and avoids a heap allocation; larger transfers use the
    // vector. From here on q hides the difference.
    if (n > 1) many.resize(n);
    std::uint32_t* q = n > 1 ? many.data() : one.data();
    if (write)
        for (std::uint32_t i = 0; i < n; ++i)
            q[i] = abi::getQuadlet(in, abi::async::kData + 4 * std::size_t{i});

    os::Status s = st::Success;
    const auto irm = high == kCsrHigh ? irmRegisterAt(low) : std::nullopt;
    // A read goes through the lock path with a function that returns its argument, which yields
    // the register's value and leaves it as it was. Only single-quadlet reads qualify; others fall
    // through to the ROM branch.
    if (t.role == NodeRole::Host && irm && !write && n == 1) {
        // The host is the bus's IRM: its registers are the bus's accounting of channels and bandwidth.
        const auto value = isoch_->irmLock(e.bus, *irm, [](std::uint32_t v) { return v; });
        if (!value) return st::IoDevice;
        q[0] = *value;
    } else if (t.role == NodeRole::Host) {
        // Besides the IRM's registers, the host's link answers only reads of its configuration ROM.
        const auto rom = Bus::hostConfigRom();
        // Index of the first quadlet within the ROM: an address 8 above the base gives 2. An
        // address below the base wraps to a huge number, which the test for low on the next line
        // rejects before the sum is looked at.
        const std::uint64_t first = (std::uint64_t{low} - abi::kRomBase) / 4;
        if (write || high != kCsrHigh || low < abi::kRomBase || first + n > rom.size()) return st::IoDevice;
        for (std::uint32_t i = 0; i < n; ++i) q[i] = rom[first + i];
    } else if (write) {
        s = cameraWrite(*t.camera, high, low, q, n);
        // Sent whatever the addressed camera answered: if it refused, the others still receive the
        // write, and its status is what the caller gets.
        if (broadcast) {
            // A broadcast reaches every camera on the bus; only the addressed one reports back.
            for (SimCamera* other : e.bus->cameras())
                if (other != t.camera) cameraWrite(*other, high, low, q, n);
        }
    } else {
        s = cameraRead(*t.camera, high, low, q, n);
    }
    // Nothing has been written to the output yet, so a failed request leaves the caller's buffer
    // as it was.
    if (s) return s;

    if (out != in) std::memmove(out, in, std::min<std::uint64_t>(outSize, total));
    if (!write)
        for (std::uint32_t i = 0; i < n; ++i)
            abi::putQuadlet(out, abi::async::kData + 4 * std::size_t{i}, q[i]);
    *bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(outSize, total));
    return st::Success;
}

// Performs an atomic update of an IRM register and replies with the value from before it. In a
// compare-and-swap the caller learns from that whether it won: the old value equals the argument
// it sent.
os::Status BusDriver::lockRequest(const DeviceEntry& e, const std::uint8_t* in, std::uint32_t inSize, void* out,
                                  std::uint32_t outSize, std::uint32_t* bytes) {
    if (inSize < abi::async::kData) return st::InvalidParameter;
    const std::uint32_t count = abi::getU32(in, abi::async::kByteCount);
    const std::uint32_t tcode = abi::getU32(in, abi::async::kExtendedTcode);
    constexpr std::uint32_t kFetchAdd = 3;
    // A fetch-and-add carries one quadlet, its operand; the other operations carry an argument
    // followed by data.
    if (count != (tcode == kFetchAdd ? 4u : 8u)) return st::InvalidParameter;
    const std::uint64_t total = abi::async::kData + std::uint64_t{count};
    if (inSize < total || outSize < abi::async::kData + 4) return st::InvalidParameter;
    const bool byNode = abi::getU32(in, abi::async::kNodeAddressing) != 0;
    NodeTarget t;
    if (os::Status s = resolve(e, byNode || e.camera < 0, abi::getU16(in, abi::async::kNodeId), t)) return s;
    // Cameras take no lock requests; the host takes them on the IRM's registers only.
    if (t.role != NodeRole::Host) return st::InvalidFunction;
    const auto high = abi::getU16(in, abi::async::kAddressHigh);
    const auto irm = high == kCsrHigh ? irmRegisterAt(abi::getU32(in, abi::async::kAddressLow)) : std::nullopt;
    if (!irm) return st::IoDevice;
    const std::uint32_t arg = count == 8 ? abi::getQuadlet(in, abi::async::kData) : 0;
    // The data is the last quadlet in both forms: at offset 4 of the payload when the count is 8,
    // and at offset 0 when it is 4.
    const std::uint32_t data = abi::getQuadlet(in, abi::async::kData + count - 4);
    std::uint32_t probe = 0;
    // A trial run on a dummy value, to turn down an unsupported operation before the bus's
    // accounting is touched. The function passed to irmLock() below can only return a new value
    // and has no way to report a failure.
    if (!applyLockOperation(tcode, 0, arg, data, probe)) return st::InvalidFunction;
    const auto old = isoch_->irmLock(e.bus, *irm, [&](std::uint32_t v) {
        std::uint32_t result = v;
        applyLockOperation(tcode, v, arg, data, result);
        return result;
    });
    if (!old) return st::IoDevice;
    if (out != in) std::memmove(out, in, std::min<std::uint64_t>(outSize, abi::async::kData));
    abi::putQuadlet(out, abi::async::kData, *old);
    *bytes = abi::async::kData + 4;
    return st::Success;
}

// Single-quadlet access to the device's own camera. control() admits only the interface class
// here, and its entries always have a camera, so resolve() cannot yield the host.
os::Status BusDriver::registerRequest(const DeviceEntry& e, bool write, const std::uint8_t* in,
                                      std::uint32_t inSize, void* out, std::uint32_t outSize,
                                      std::uint32_t* bytes) {
    if (inSize < abi::reg::kSize || outSize < abi::reg::kSize) return st::InvalidParameter;
    const std::uint64_t address = abi::getU64(in, abi::reg::kAddress);
    // Bus addresses have 48 bits: the upper 16 go to high and the rest to low. 0xFFFFF0000600
    // splits into 0xFFFF and 0xF0000600; anything set above bit 47 is refused.
    if (address >> 48) return st::InvalidParameter;
    const auto high = static_cast<std::uint16_t>(address >> 32);
    const auto low = static_cast<std::uint32_t>(address);
    NodeTarget t;
    if (os::Status s = resolve(e, false, 0, t)) return s;
    std::uint32_t value = abi::getQuadlet(in, abi::reg::kValue);
    const os::Status s =
        write ? cameraWrite(*t.camera, high, low, &value, 1) : cameraRead(*t.camera, high, low, &value, 1);
    if (s) return s;
    std::memmove(out, in, abi::reg::kSize);
    if (!write) abi::putQuadlet(out, abi::reg::kValue, value);
    *bytes = abi::reg::kSize;
    return st::Success;
}

os::Status BusDriver::busInfo(const DeviceEntry& e, const std::uint8_t* in, std::uint32_t inSize, void* out,
                              std::uint32_t outSize, std::uint32_t* bytes) {
    // A camera on this device may be set to report a failed request.
    std::uint32_t faultStatus = 0;
    if (e.camera >= 0) {
        faultStatus = cameras_[e.camera]->faults().busInfoStatus;
    } else {
        // An adapter stands for several cameras, so the first one with a nonzero status decides
        // for the whole bus.
        for (SimCamera* c : e.bus->adapterCameras())
            if (!faultStatus) faultStatus = c->faults().busInfoStatus;
    }
    // Both functions capture by reference, so they may be called only while this call is running.
    return abi::businfo::answer(
        in, inSize, out, outSize, bytes,
        [&] {
            return abi::businfo::BusCounts{e.bus->generation(), static_cast<std::uint32_t>(e.bus->nodeCount())};
        },
        [&] { return e.bus->topologyMap(); }, faultStatus);
}

os::Status BusDriver::configRomParts(const DeviceEntry& e, const std::uint8_t* in, std::uint32_t inSize,
                                     void* out, std::uint32_t outSize, std::uint32_t* bytes) {
    using namespace abi::rom;
    // answer() is given no buffer sizes, so this check is what guarantees it kSize bytes on both
    // sides.
    if (inSize < kSize || outSize < kSize) return st::InvalidParameter;
    NodeTarget t;
    if (os::Status s = resolve(e, e.camera < 0, abi::getU16(in, kNodeId), t)) return s;
    std::vector<std::uint32_t> rom;
    if (t.camera) {
        InFlight counted(statsOf(t.camera));
        const RequestFaults f = t.camera->faults();
        // Only a total refusal applies to this request. It does not pass through cameraFault(), so
        // block timeouts and data errors leave it alone and no pending data error is used up.
        if (f.refuseAll) return *f.refuseAll;
        rom = t.camera->configRom();
    } else {
        rom = Bus::hostConfigRom();
    }
    return abi::rom::answer(rom, in, out, bytes);
}

}  // namespace sim
