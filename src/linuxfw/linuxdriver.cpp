/*
 * Presents the IIDC cameras on /dev/fw* as devices of the os layer and answers their control codes
 * through the kernel's firewire interface. scan builds the list of nodes; install scans, registers
 * the driver, fills the registry and starts a thread that scans again after bus resets and reports
 * what changed. Requests reach a node through a device file or by path and go on to a bus
 * transaction, a bus query or the node's stream. scan adds nodes and marks them absent but does
 * not remove them, so pointers to them outlive the lock. mutex_ guards the node and card lists.
 */
#include "linuxfw/linuxdriver.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "driver/abi.h"
#include "driver/async.h"
#include "driver/businfo.h"
#include "driver/busslotsender.h"
#include "driver/devicenames.h"
#include "driver/romcrc.h"
#include "driver/romparts.h"
#include "os/devicechange.h"
#include "os/deviceregistry.h"

namespace linuxfw {

namespace abi = zyn::abi;
namespace st = os::status;

namespace {

constexpr std::uint64_t kCsrBase = 0xFFFFF0000000ull;
// Read from a card's local node by topologyMap: three quadlets of head, then the self-ID packets.
constexpr std::uint64_t kTopologyMap = kCsrBase + 0x1000;
constexpr std::string_view kClassKeyRoot = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
constexpr std::uint32_t kGapCount = 63;

}  // namespace

// One device on a bus: a camera, or an adapter's own node. Requests run without the driver's
// mutex, so what they need of `info` is repeated in atomics.
struct LinuxFwDriver::Node {
    FwCamera info;  // changed under the driver's mutex; requests read the copies below
    // Apart from info.present, which scan clears for a moment on every node while it compares.
    std::atomic<bool> present{true};

    // A camera that comes back may have another /dev/fw number, and a bus reset may give it
    // another node ID.
    std::atomic<int> index{-1};
    std::atomic<std::uint16_t> nodeId{0xFFFF};
    std::atomic<std::uint32_t> piece{2048};  // the largest block one transaction carries
    // The adapter's own node: it serves the topology map and is left out of the cameras and of
    // path lookups.
    bool local = false;
    // Takes in what a scan found; under the driver's mutex.
    void publish() {
        index = info.index;
        nodeId = info.nodeId;
        std::uint32_t most = 2048;
        if (info.rom.size() > 2) {
            // max_rec, from the ROM's third quadlet, stands for 2 << max_rec bytes: 8 gives 512
            // and 10 gives 2048. 11 would give 4096 and is held to 2048, which also serves when
            // the field is outside 1 to 11 or the ROM is too short.
            const std::uint32_t maxRec = (info.rom[2] >> 12) & 0xF;
            if (maxRec >= 1 && maxRec <= 11) most = std::min<std::uint32_t>(most, 2u << maxRec);
        }
        piece = most;
        // Stored last, so a request that sees a returned camera present also reads its new index
        // and node ID.
        present = info.present;
    }
    std::uint32_t asyncSpeed = 0;
    std::mutex poolMutex;
    // Open descriptors no transaction is using. transact takes one out and puts it back, so
    // requests running side by side each have their own.
    std::vector<std::unique_ptr<Descriptor>> idle;
    // Held around the stream's start and stop, which must not overlap. Submitting and cancelling
    // rely on the stream's own mutex.
    std::mutex streamMutex;
    IsoStream stream;
};

// A device file of one camera: the node is found when the file is opened, not again per request
// (nodes stay once seen, so the reference stays valid).
class LinuxDeviceFile final : public os::DeviceFile {
  public:
    LinuxDeviceFile(LinuxFwDriver& driver, LinuxFwDriver::Node& node) : driver_(driver), node_(node) {}
    ~LinuxDeviceFile() override {
        // Queued buffers carry this file's address as their handle, so they must complete before
        // it is gone.
        if (streamed_) node_.stream.cancel(this);
    }
    // Buffer requests are the ones that can stay pending. Every other code is answered by the
    // driver before this returns, and `ov` plays no part in it here.
    os::Status control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                       std::uint32_t* bytes, os::Overlapped* ov) override {
        if (code == abi::kIsochBuffer) {
            if (inSize < abi::isoch::kBufferSize || outSize < abi::isoch::kBufferSize || !out)
                return st::InvalidParameter;
            // The stream works on the output copy and writes the capture time and frame number
            // there when the buffer completes.
            if (out != in) std::memmove(out, in, abi::isoch::kBufferSize);
            // Set before submitting, so that cancelAll and the destructor know there may be
            // buffers to cancel.
            streamed_ = true;
            auto* request = static_cast<std::uint8_t*>(out);
            if (ov) return submit(request, ov);
            // Without an overlapped the call itself waits until the buffer is filled, cancelled or
            // failed. The stream holds a pointer to `local` until then, so the wait has no time
            // limit.
            os::Overlapped local;
            os::Status s = submit(request, &local);
            if (s == st::IoPending) {
                local.wait(os::kInfinite);
                s = local.status();
            }
            *bytes = local.bytes();
            return s;
        }
        return driver_.control(node_, code, static_cast<const std::uint8_t*>(in), inSize, out, outSize, bytes);
    }
    void cancelAll() override {
        if (streamed_) node_.stream.cancel(this);
    }

  private:
    os::Status submit(std::uint8_t* request, os::Overlapped* ov) {
        if (!node_.present) return st::GenFailure;
        return node_.stream.submit(this, request, ov);
    }
    LinuxFwDriver& driver_;
    LinuxFwDriver::Node& node_;
    bool streamed_ = false;
};


LinuxFwDriver::LinuxFwDriver(Kernel& kernel) : kernel_(kernel) {}

LinuxFwDriver::~LinuxFwDriver() {
    // uninstall returns at once if the driver was never installed, yet requests by path may still
    // have started streams; hence the separate stopStreams.
    uninstall();
    stopStreams();
}

void LinuxFwDriver::stopStreams() {
    // Without the driver's lock: a stream's descriptors go to the kernel, which may look up paths.
    std::vector<Node*> nodes;
    {
        std::lock_guard lock(mutex_);
        for (auto& n : nodes_) nodes.push_back(n.get());
    }
    for (Node* n : nodes) {
        std::lock_guard s(n->streamMutex);
        n->stream.stop();
    }
}

// Opens every node without the lock, then merges what it found into nodes_ under it. Returns
// whether a camera came or went; `out` may also hold adapters, which have an empty path.
bool LinuxFwDriver::scan(std::vector<CameraChange>* out) {
    std::vector<std::unique_ptr<Node>> seen;
    std::vector<DeniedNode> denied;
    std::map<std::uint32_t, Card> cards;
    for (int index : kernel_.devices()) {
        Descriptor d;
        if (const int e = d.open(kernel_, index)) {
            // Only refused permission is remembered for the user. A node that vanished between
            // listing and opening is passed over silently.
            if (e == EACCES || e == EPERM) denied.push_back({index, e});
            continue;
        }
        auto n = std::make_unique<Node>();
        n->info.index = index;
        n->info.card = d.card();
        n->info.guid = d.guid();
        n->info.rom = d.rom();
        n->info.nodeId = static_cast<std::uint16_t>(d.busReset().node_id);
        if (d.isLocal()) {
            Card& c = cards[d.card()];
            c.localIndex = index;
            c.generation = d.generation();
            c.localNodeId = static_cast<std::uint16_t>(d.busReset().local_node_id);
            // Node numbers run from 0 and the root has the highest: a root ID of 0xFFC2 gives 2,
            // so three nodes.
            c.nodeCount = (d.busReset().root_node_id & 0x3F) + 1;
            n->local = true;
        } else if (abi::rom::unitValue(n->info.rom, abi::kKeySpecifierId, 0) != kIidcSpecifier) {
            // Neither an adapter nor a camera; `d` closes here and the device is not kept.
            continue;
        }
        // The descriptor opened for the scan becomes the first in the node's pool.
        n->idle.push_back(std::make_unique<Descriptor>(std::move(d)));
        seen.push_back(std::move(n));
    }

    std::vector<CameraChange> changes;
    // Descriptors replaced by this scan close after the lock is let go: closing one goes to the
    // kernel, which must never wait for this driver's lock.
    std::vector<std::unique_ptr<Descriptor>> retired;
    {
        std::lock_guard lock(mutex_);
        cards_ = std::move(cards);
        denied_ = std::move(denied);
        // Requests read a node's atomic presence without this lock, through the node their device
        // file holds: only a node this scan did not see again turns absent, once the scan is done, so
        // a camera that stays never looks gone for a moment.
        std::vector<Node*> wasPresent;
        for (auto& n : nodes_)
            if (n->info.present) {
                // Every present node counts as gone until it is found among `seen`; the removal
                // noted here is taken back below for those that stayed.
                wasPresent.push_back(n.get());
                n->info.present = false;
                changes.push_back({n->info, false});
            }
        for (auto& s : seen) {
            // A device is known again by its GUID, card and role, not by its /dev/fw number, which
            // may have changed.
            auto same = std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& n) {
                return n->local == s->local && n->info.guid == s->info.guid && n->info.card == s->info.card;
            });
            if (same == nodes_.end()) {
                const auto l = abi::rom::locate(s->info.rom);
                s->info.vendor = abi::rom::leafText(s->info.rom, l.vendorLeaf);
                s->info.model = abi::rom::leafText(s->info.rom, l.modelLeaf);
                // Adapters get no instance ID and no path; the empty path is how the change list
                // tells them from cameras.
                if (!s->local) {
                    char guid[17];
                    std::snprintf(guid, sizeof guid, "%016llX", static_cast<unsigned long long>(s->info.guid));
                    std::string name = zyn::driver::DeviceNames::upper(s->info.vendor + "&" + s->info.model);
                    // These characters would be read as separators in the IDs built from the name:
                    // vendor "A B" and model "C#1" become "A_B&C_1".
                    for (char& c : name)
                        if (c == ' ' || c == '\\' || c == '#') c = '_';
                    s->info.instanceId = "FIREWIRE\\" + name + "\\" + guid;
                    // The path is made once, when the camera is first seen, and kept for as long
                    // as the driver lives, so a camera that returns is found under it again.
                    s->info.path =
                        zyn::driver::DeviceNames::interfacePath(s->info.instanceId, abi::kClassImageDevice);
                }
                s->publish();
                nodes_.push_back(std::move(s));
                if (!nodes_.back()->local) changes.push_back({nodes_.back()->info, true});
                continue;
            }
            Node& n = **same;
            {
                // transact uses the pool without mutex_, so it needs its own lock here. A
                // descriptor out on a transaction at this moment goes back into the new pool
                // afterwards.
                std::lock_guard pool(n.poolMutex);
                for (auto& d : n.idle) retired.push_back(std::move(d));
                n.idle = std::move(s->idle);
            }
            n.info.index = s->info.index;
            n.info.rom = s->info.rom;
            n.info.nodeId = s->info.nodeId;
            n.info.present = true;
            n.publish();
            if (std::find(wasPresent.begin(), wasPresent.end(), &n) == wasPresent.end()) {
                changes.push_back({n.info, true});  // back on the bus, under its old path
                continue;
            }
            // Still here: neither a removal nor an arrival.
            changes.erase(std::remove_if(changes.begin(), changes.end(),
                                         [&](const auto& c) { return !c.second && c.first.guid == n.info.guid; }),
                          changes.end());
        }
        // Those still unmarked were not seen again, and only now do requests find them absent.
        for (Node* n : wasPresent)
            if (!n->info.present) n->present = false;
    }
    // Adapters have no path, so their coming and going alone does not count as a change.
    const bool changed = std::any_of(changes.begin(), changes.end(), [](const auto& c) {
        return !c.first.path.empty();
    });
    // fillRegistry takes mutex_ itself, so this has to stand outside the block above. During
    // install's own scan installed_ is still false, and install fills the registry afterwards.
    if (installed_ && registry_ && changed) fillRegistry();
    if (out) *out = std::move(changes);
    return changed;
}

std::vector<FwCamera> LinuxFwDriver::cameras() const {
    std::lock_guard lock(mutex_);
    std::vector<FwCamera> out;
    // Copies of the cameras present now, which stay valid whatever a later scan does; adapters are
    // left out.
    for (const auto& n : nodes_)
        if (!n->local && n->info.present) out.push_back(n->info);
    return out;
}

std::vector<DeniedNode> LinuxFwDriver::denied() const {
    std::lock_guard lock(mutex_);
    return denied_;
}

void LinuxFwDriver::install(bool withRegistry) {
    // A second call does nothing. Without the registry the driver still answers for its paths, but
    // its cameras are not entered for enumeration.
    if (installed_) return;
    scan();
    installed_ = true;
    registry_ = withRegistry;
    // The owner keeps the driver alive for as long as it is installed.
    os::registerDriver(std::shared_ptr<LinuxFwDriver>(this, [](LinuxFwDriver*) {}));
    if (registry_) fillRegistry();
    stop_ = false;
    // Opened before install returns, so no reset from now on goes unheard.
    missedReset_ = openLocals();
    // missedReset_ and locals_ are written before the thread starts and belong to it from here on,
    // so neither needs a lock.
    watcher_ = std::thread([this] { watch(); });
}

void LinuxFwDriver::stopWatching() {
    // The watcher looks at this between its waits, so the join takes at most the round under way.
    // Calling this again does nothing more, as the thread is then no longer joinable.
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
}

void LinuxFwDriver::uninstall() {
    if (!installed_) return;
    // The watcher goes first: a scan of its own could otherwise fill the registry again after the
    // entries are removed.
    stopWatching();
    installed_ = false;
    os::unregisterDriver(this);
    if (registry_) os::DeviceRegistry::instance().removeOwner(kOwner);
    stopStreams();
}

void LinuxFwDriver::fillRegistry() {
    // Filled aside, then put in place in one step, so an enumeration never sees the cameras half gone.
    os::DeviceRegistry reg;
    utsname u{};
    // Becomes the driver version in the registry; empty if uname fails.
    const std::string release = ::uname(&u) == 0 ? u.release : "";
    unsigned classIndex = 0;
    // Adds one device with its properties, writes the values of its driver key, and returns its
    // ID, which a camera's entry needs as parent.
    auto add = [&](const std::string& instance, std::string_view cls, std::string_view classGuid,
                   const std::string& desc, const std::string& maker, os::DeviceNodeId parent) {
        char key[16];
        // Numbers count up from 900 on each fill, adapters before cameras: the first device gets
        // "\0900", the next "\0901".
        std::snprintf(key, sizeof key, "\\%04u", 900 + classIndex++);
        const std::string driverKey = std::string(classGuid) + key;
        os::DeviceNode node;
        node.instanceId = instance;
        node.parent = parent;
        node.owner = kOwner;
        auto set = [&](os::DeviceProperty p, std::string v) { node.properties[static_cast<std::size_t>(p)] = v; };
        set(os::DeviceProperty::Class, std::string(cls));
        set(os::DeviceProperty::ClassGuid, std::string(classGuid));
        set(os::DeviceProperty::DeviceDesc, desc);
        set(os::DeviceProperty::Driver, driverKey);
        set(os::DeviceProperty::EnumeratorName, "FIREWIRE");
        set(os::DeviceProperty::Manufacturer, maker);
        set(os::DeviceProperty::FriendlyName, maker.empty() ? desc : maker + " " + desc);
        const os::DeviceNodeId id = reg.addNode(std::move(node));
        const std::string path = std::string(kClassKeyRoot) + driverKey;
        auto value = [&](std::string_view name, std::string v) { reg.setClassKeyValue(path, name, v, kOwner); };
        value("NTMPDriver", "firewire-core");
        value("DriverVersion", release);
        value("ProviderName", "Linux");
        value("DriverDesc", "Linux firewire stack (/dev/fw*)");
        value("Vendor", maker);
        value("FriendlyName", maker.empty() ? desc : maker + " " + desc);
        // The instance ID without its last part, in lower case:
        // "FIREWIRE\A_B&C_1\0011223344556677" gives "firewire\a_b&c_1".
        value("MatchingDeviceId", zyn::driver::DeviceNames::lower(instance.substr(0, instance.rfind('\\'))));
        return id;
    };
    std::lock_guard lock(mutex_);
    // Adapters are added first, because the cameras name them as parents.
    std::map<std::uint32_t, os::DeviceNodeId> hosts;
    for (const auto& [number, card] : cards_)
        hosts[number] = add("FIREWIRE\\CARD\\" + std::to_string(number), "1394", abi::kClass1394HostController,
                            "IEEE 1394 host controller (fw" + std::to_string(card.localIndex) + ")", "", os::kNoDeviceNode);
    for (const auto& n : nodes_) {
        if (n->local || !n->info.present) continue;
        // A card whose own node could not be opened has no entry, and its cameras are added
        // without a parent.
        const auto host = hosts.find(n->info.card);
        const os::DeviceNodeId id = add(n->info.instanceId, "Image", abi::kClassImageDevice, n->info.model,
                                        n->info.vendor, host == hosts.end() ? os::kNoDeviceNode : host->second);
        reg.addInterface(abi::kClassImageDevice, n->info.path, id);
    }
    os::DeviceRegistry::instance().replaceOwner(kOwner, reg);
}

// True means the list of nodes may be out of date and another scan is due. install calls this
// before the watcher starts, and after that only the watcher does.
bool LinuxFwDriver::openLocals() {
    // One descriptor on each card's local node hears every bus reset of that bus.
    locals_.clear();
    std::vector<std::pair<int, std::uint32_t>> cards;  // local node, generation the scan saw
    {
        // Only the numbers are copied under the lock; the devices are opened without it, as
        // opening goes to the kernel.
        std::lock_guard lock(mutex_);
        for (const auto& [number, card] : cards_) cards.push_back({card.localIndex, card.generation});
    }
    bool missed = false;
    for (const auto& [index, generation] : cards) {
        Descriptor d;
        // A card that cannot be opened now goes unheard until openLocals runs again.
        if (d.open(kernel_, index) != 0) continue;
        missed = missed || d.generation() != generation;  // a reset came between the scan and now
        locals_.push_back(std::move(d));
    }
    return missed;
}

// Each round waits for a sign of a bus reset, scans, reports the changes and opens the local nodes
// anew. Scanning and reporting happen on this one thread, so reports keep their order.
void LinuxFwDriver::watch() {
    auto& locals = locals_;
    bool pendingReset = missedReset_;
    int idleRounds = 0;
    while (!stop_) {
        // A reset missed during the last reopening makes this round scan even if no event comes.
        bool reset = pendingReset;
        pendingReset = false;
        if (locals.empty()) {
            // With no descriptor to wait on, a round sleeps one second, in steps of 100 ms so that
            // a stop is heard soon. Every second round scans, so a new card is found within about
            // two seconds.
            for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            reset = ++idleRounds % 2 == 0;  // no card yet: look again now and then
        }
        for (Descriptor& d : locals) {
            // A single card can be waited on for longer; several take short turns, so none waits
            // long behind the others.
            const bool alive = d.pump(locals.size() == 1 ? 100 : 20, [&](std::uint32_t type, const std::uint8_t*,
                                                                        std::size_t) {
                if (type == FW_CDEV_EVENT_BUS_RESET) reset = true;
            });
            // A dead descriptor means its card has gone. The scan drops the card, and openLocals
            // then replaces the descriptors.
            if (!alive) reset = true;
        }
        if (!reset || stop_) continue;
        std::vector<CameraChange> changes;
        scan(&changes);
        // Copied so that the listeners below run without mutex_ held; one that asks this driver
        // for its cameras would otherwise block.
        std::vector<std::uint32_t> cards;
        {
            std::lock_guard lock(mutex_);
            for (auto& [number, card] : cards_) cards.push_back(number);
        }
        // As the simulated bus reports them: removals, the reset, then arrivals.
        auto report = [](const FwCamera& c, bool arrived) {
            // The low half of the GUID: 0x0011223344556677 reports as 0x44556677.
            const auto serial = static_cast<std::uint32_t>(c.guid);
            const auto bus = static_cast<std::int32_t>(c.card);
            if (arrived)
                zyn::driver::BusSlotSender::arrival(c.model, serial, bus, c.nodeId & 0x3F);
            else
                zyn::driver::BusSlotSender::removal(c.model, serial, bus, c.nodeId & 0x3F);
            os::DeviceChangeNotifier::instance().notify(
                {arrived ? os::DeviceChangeKind::Arrival : os::DeviceChangeKind::Removal, c.card, serial});
        };
        for (const auto& [c, arrived] : changes)
            if (!c.path.empty() && !arrived) report(c, false);
        // Each card the scan found gets the report, not just the one whose bus was reset.
        for (std::uint32_t card : cards) {
            zyn::driver::BusSlotSender::busReset(static_cast<std::int32_t>(card));
            os::DeviceChangeNotifier::instance().notify({os::DeviceChangeKind::BusReset, card, 0});
        }
        for (const auto& [c, arrived] : changes)
            if (!c.path.empty() && arrived) report(c, true);
        // Reopened after every scan, because cards may have come, gone or changed their /dev/fw
        // number.
        pendingReset = openLocals();
    }
}

// Finds a camera that has left the bus as well, so callers test `present` themselves. The pointer
// stays valid after the lock is released, because nodes are not removed.
LinuxFwDriver::Node* LinuxFwDriver::find(std::string_view path) const {
    std::lock_guard lock(mutex_);
    for (const auto& n : nodes_)
        if (!n->local && zyn::driver::DeviceNames::samePath(n->info.path, path)) return n.get();
    return nullptr;
}

bool LinuxFwDriver::handles(std::string_view path) const { return find(path) != nullptr; }

os::Status LinuxFwDriver::open(std::string_view path, const os::OpenFlags&, std::unique_ptr<os::DeviceFile>& out) {
    Node* n = find(path);
    // A known path whose camera is away is answered like an unknown one.
    if (!n || !n->present) return st::FileNotFound;
    out = std::make_unique<LinuxDeviceFile>(*this, *n);
    return st::Success;
}

// Runs one transaction on a descriptor from the node's pool and returns its response code. The
// pool is locked while taking and returning, not during the transaction, so slow requests do not
// hold up others.
std::uint32_t LinuxFwDriver::transact(Node& n, std::uint32_t tcode, std::uint64_t offset, std::uint8_t* data,
                                      std::uint32_t length, bool broadcast) {
    std::unique_ptr<Descriptor> d;
    {
        std::lock_guard pool(n.poolMutex);
        if (!n.idle.empty()) {
            d = std::move(n.idle.back());
            n.idle.pop_back();
        }
    }
    if (!d) {
        // All descriptors are out, so another is opened; the pool thus grows to the number of
        // transactions that ran at once.
        d = std::make_unique<Descriptor>();
        if (d->open(kernel_, n.index) != 0) return kRcodeNoDevice;
    }
    const std::uint32_t rcode = d->transact(tcode, offset, data, length, broadcast);
    // A descriptor whose device has gone is not put back and closes here.
    if (rcode != kRcodeNoDevice) {
        std::lock_guard pool(n.poolMutex);
        n.idle.push_back(std::move(d));
    }
    return rcode;
}

os::Status LinuxFwDriver::asyncRequest(Node& n, bool write, const std::uint8_t* in, std::uint32_t inSize,
                                       void* out, std::uint32_t outSize, std::uint32_t* bytes) {
    abi::async::Request r;
    if (os::Status s = abi::async::decode(write, in, inSize, outSize, r)) return s;
    // The names bind by position, so they must follow the order of the fields in Request.
    const auto [count, byNode, nodeId, high, low, broadcast] = r;
    // In 64 bits, so a large count cannot wrap when the header is added.
    const std::uint64_t total = abi::async::kData + std::uint64_t{count};
    // High 0xFFFF and low 0xF0F00000 make 0xFFFFF0F00000.
    const std::uint64_t offset = std::uint64_t{high} << 32 | low;

    // A request by node identifier may reach another node on the camera's bus (its host included).
    Node* target = &n;
    // A request that names the camera's own number skips the search and its lock.
    if (byNode && abi::nodeNumber(nodeId) != abi::nodeNumber(n.nodeId)) {
        target = nullptr;
        std::lock_guard lock(mutex_);
        for (const auto& other : nodes_)
            if (other->info.present && other->info.card == n.info.card &&
                abi::nodeNumber(other->info.nodeId) == abi::nodeNumber(nodeId))
                target = other.get();
        if (!target) return st::SemTimeout;  // nobody answers at that node
    }
    if (!target->present) return st::GenFailure;

    // The payload in bus order, in pieces the node takes (its max_rec, at most what the kernel sends).
    // A register's quadlet or a few stay on the stack: this is every register request's path.
    std::uint8_t few[64];
    std::vector<std::uint8_t> many;
    std::uint8_t* data = few;
    // Up to 64 bytes, or 16 quadlets, stay in `few`; 65 bytes go to the heap.
    if (count > sizeof few) {
        many.resize(count);
        data = many.data();
    }
    std::memcpy(data, in + abi::async::kData, count);
    // Read once, so a scan that changes it meanwhile does not alter the steps of this request.
    const std::uint32_t piece = target->piece;
    for (std::uint32_t done = 0; done < count;) {
        // With pieces of 2048, 5000 bytes go as 2048, 2048 and 904.
        const std::uint32_t len = std::min(piece, count - done);
        // A piece of exactly four bytes goes as a quadlet, also when it is the tail: 2052 bytes
        // make one block of 2048 and one quadlet.
        const std::uint32_t tcode = write ? (len == 4 ? TCODE_WRITE_QUADLET_REQUEST : TCODE_WRITE_BLOCK_REQUEST)
                                          : (len == 4 ? TCODE_READ_QUADLET_REQUEST : TCODE_READ_BLOCK_REQUEST);
        const std::uint32_t rcode = transact(*target, tcode, offset + done, data + done, len, broadcast);
        // The first failure ends the request with nothing put in `out`, but pieces written before
        // it have already reached the device.
        if (rcode != RCODE_COMPLETE) return statusOfRcode(rcode);
        done += len;
    }
    if (out != in) std::memmove(out, in, std::min<std::uint64_t>(outSize, total));
    // After the memmove, which would otherwise lay the input's bytes over the data just read.
    if (!write) std::memcpy(static_cast<std::uint8_t*>(out) + abi::async::kData, data, count);
    *bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(outSize, total));
    return st::Success;
}

std::vector<std::uint32_t> LinuxFwDriver::topologyMap(Node& n) {
    // The local node's topology map, self-ID packets as the bus carries them (each quadlet's bytes
    // in bus order read as one host word, the form the map is handed on in).
    Node* local = nullptr;
    Card card;
    {
        // The pointer and a copy of the card are taken under the lock; the reads below run without
        // it, as they wait on the bus.
        std::lock_guard lock(mutex_);
        for (const auto& other : nodes_)
            if (other->local && other->info.present && other->info.card == n.info.card) local = other.get();
        if (auto c = cards_.find(n.info.card); c != cards_.end()) card = c->second;
    }
    std::vector<std::uint32_t> ids;
    if (local) {
        std::uint8_t head[12] = {};
        if (transact(*local, TCODE_READ_BLOCK_REQUEST, kTopologyMap, head, 12, false) == RCODE_COMPLETE) {
            // The head's third quadlet holds the number of self-ID quadlets in its low half.
            const std::uint32_t selfIds = abi::getQuadlet(head, 8) & 0xFFFF;
            // At most 252 quadlets, so the read asks for no more than 1008 bytes whatever number
            // the head gives.
            std::vector<std::uint8_t> body(4 * std::size_t{std::min<std::uint32_t>(selfIds, 252)});
            if (!body.empty() && transact(*local, TCODE_READ_BLOCK_REQUEST, kTopologyMap + 12, body.data(),
                                          static_cast<std::uint32_t>(body.size()), false) == RCODE_COMPLETE)
                for (std::size_t i = 0; i < body.size(); i += 4) ids.push_back(abi::getU32(body.data(), i));
        }
    }
    if (ids.empty()) {
        // A controller that does not serve its map: the nodes as a daisy chain, the root last.
        const std::uint32_t count = std::max<std::uint32_t>(card.nodeCount, 1);
        // For three nodes the packets are 0x807F8080 for the leaf, 0x817F80E0 for the middle one
        // and 0x827F88C0 for the root. The number of nodes comes from the last scan, or is 1 if
        // the card is unknown.
        for (std::uint32_t phy = 0; phy < count; ++phy) {
            std::uint32_t q = 0x80000000u | phy << 24 | 1u << 22 | kGapCount << 16 | 2u << 14;
            if (phy + 1 == count) q |= 1u << 11;                  // the root: contender
            q |= (phy == 0 ? 2u : 3u) << 6;                       // port 0: parent (leaf) or child
            if (phy > 0 && phy + 1 < count) q |= 2u << 4;         // port 1: parent
            std::uint8_t bus[4];
            // Written in bus order and read back as a host word, the same form the quadlets of a
            // real map have above.
            abi::putQuadlet(bus, 0, q);
            ids.push_back(abi::getU32(bus, 0));
        }
    }
    std::vector<std::uint32_t> map;
    // The first word has the number of quadlets that follow in its high half and their CRC in the
    // low half.
    map.push_back(static_cast<std::uint32_t>(ids.size()) << 16 | zyn::abi::rom::crc16(ids.data(), ids.size()));
    map.insert(map.end(), ids.begin(), ids.end());
    return map;
}

os::Status LinuxFwDriver::busInfo(Node& n, const std::uint8_t* in, std::uint32_t inSize, void* out,
                                  std::uint32_t outSize, std::uint32_t* bytes) {
    // Handed over as functions, like the map below, so the lock and the bus reads happen only if
    // the answer calls for them. An unknown card gives default counts.
    auto counts = [&] {
        std::lock_guard lock(mutex_);
        const auto c = cards_.find(n.info.card);
        return c == cards_.end() ? abi::businfo::BusCounts{}
                                 : abi::businfo::BusCounts{c->second.generation, c->second.nodeCount};
    };
    return abi::businfo::answer(in, inSize, out, outSize, bytes, counts, [&] { return topologyMap(n); });
}

os::Status LinuxFwDriver::control(const std::string& path, std::uint32_t code, const std::uint8_t* in,
                                  std::uint32_t inSize, void* out, std::uint32_t outSize, std::uint32_t* bytes) {
    // Checked here because this can be the first entry; the overload below checks again, since
    // device files call it directly.
    if (inSize && !in) return st::InvalidUserBuffer;
    if (outSize && !out) return st::InvalidUserBuffer;
    *bytes = 0;
    Node* n = find(path);
    if (!n) return st::FileNotFound;
    return control(*n, code, in, inSize, out, outSize, bytes);
}

// Common end of requests by path and through device files. `out` may be the same buffer as `in`,
// and *bytes stays 0 unless a handler sets it.
os::Status LinuxFwDriver::control(Node& node, std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize,
                                  void* out, std::uint32_t outSize, std::uint32_t* bytes) {
    if (inSize && !in) return st::InvalidUserBuffer;
    if (outSize && !out) return st::InvalidUserBuffer;
    // Every handler reads its input before writing output; a partial overlap is served from a copy.
    std::vector<std::uint8_t> copy;
    const auto* o = static_cast<const std::uint8_t*>(out);
    // Identical buffers pass, as the handlers allow for them. An input at 100 and an output at
    // 120, 48 bytes each, do overlap: 100 is below 168 and 120 below 148, so the input is copied.
    if (inSize && outSize && in != o && in < o + outSize && o < in + inSize) {
        copy.assign(in, in + inSize);
        in = copy.data();
    }
    *bytes = 0;
    Node* n = &node;
    switch (code) {
        case abi::kAsyncRead:
        case abi::kAsyncWrite:
            return asyncRequest(*n, code == abi::kAsyncWrite, in, inSize, out, outSize, bytes);
        case abi::kBusInfo:
            return busInfo(*n, in, inSize, out, outSize, bytes);
        case abi::kGetNodeId: {
            if (inSize < abi::kNodeIdRequestSize || outSize < abi::kNodeIdRequestSize) return st::InvalidParameter;
            if (!n->present) return st::GenFailure;
            // The request is echoed first, then the node ID is written over its field; the other
            // order would lose the answer.
            std::memmove(out, in, abi::kNodeIdRequestSize);
            abi::putU32(out, 4, n->nodeId);
            *bytes = abi::kNodeIdRequestSize;
            return st::Success;
        }
        case abi::kGetMaxSpeed: {
            if (inSize < abi::kMaxSpeedRequestSize || outSize < abi::kMaxSpeedRequestSize)
                return st::InvalidParameter;
            if (!n->present) return st::GenFailure;
            Descriptor d;
            if (d.open(kernel_, n->index) != 0) return st::GenFailure;
            // The speed code comes back as the ioctl's own result, so there is no argument to
            // fill.
            const int code = kernel_.ioctl(d.fd(), FW_CDEV_IOC_GET_SPEED, nullptr);
            if (code < 0) return st::GenFailure;
            std::memmove(out, in, abi::kMaxSpeedRequestSize);
            abi::putU32(out, abi::kMaxSpeedNodeField, speedValueOfCode(static_cast<std::uint32_t>(code)));
            *bytes = abi::kMaxSpeedRequestSize;
            return st::Success;
        }
        case abi::kSetAsyncSpeed: {
            if (inSize < abi::kSetSpeedRequestSize) return st::InvalidParameter;
            const std::uint32_t speed = abi::getU32(in, 0);
            // Accepts the powers of two from 1 to 32: 4 & 3 is 0 and passes, 6 & 5 is 4 and is
            // refused.
            if (speed == 0 || speed > 32 || (speed & (speed - 1)) != 0) return st::InvalidParameter;
            if (!n->present) return st::GenFailure;
            // The kernel picks each transaction's speed itself; the asked one is kept for what reads it.
            n->asyncSpeed = speed;
            return st::Success;
        }
        case abi::kGetConfigRomParts: {
            if (inSize < abi::rom::kSize || outSize < abi::rom::kSize) return st::InvalidParameter;
            if (!n->present) return st::GenFailure;
            std::vector<std::uint32_t> rom;
            {
                // Copied under the lock, because a scan may replace the ROM while the answer is
                // put together.
                std::lock_guard lock(mutex_);
                rom = n->info.rom;
            }
            return abi::rom::answer(rom, in, out, bytes);
        }
        case abi::kIsochStart: {
            if (inSize < abi::isoch::kStartSize || outSize < abi::isoch::kStartSize) return st::InvalidParameter;
            if (!n->present) return st::GenFailure;
            if (out != in) std::memmove(out, in, abi::isoch::kStartSize);
            *bytes = abi::isoch::kStartSize;
            // A start also ends the stream before it, so it must not overlap a release or another
            // start on this camera.
            std::lock_guard s(n->streamMutex);
            // start works on the output buffer, where the caller then finds the channel it must
            // name at release.
            return n->stream.start(kernel_, n->index, static_cast<std::uint8_t*>(out));
        }
        // Presence is not tested, so a stream whose camera has left can still be released.
        case abi::kIsochRelease: {
            if (inSize < abi::isoch::kReleaseSize) return st::InvalidParameter;
            std::lock_guard s(n->streamMutex);
            // The channel is compared only while the stream runs; releasing one that has stopped
            // succeeds with any channel.
            if (n->stream.running() && abi::getU32(in, abi::isoch::kReleaseChannel) != n->stream.channel())
                return st::InvalidParameter;
            n->stream.stop();
            return st::Success;
        }
        // What the kernel does not offer: PHY registers, the processor's registers, adapter requests.
        default:
            return st::InvalidFunction;
    }
}

// The way in for buffers without a device file: `handle` is any pointer that marks the caller's
// buffers, and cancel needs the same one to find them. On IoPending the request and `ov` must stay
// valid until completion.
os::Status LinuxFwDriver::submitBuffer(const std::string& path, const void* handle, std::uint8_t* request,
                                       os::Overlapped* ov) {
    Node* n = find(path);
    if (!n) return st::FileNotFound;
    if (!n->present) return st::GenFailure;
    return n->stream.submit(handle, request, ov);
}

void LinuxFwDriver::cancel(const std::string& path, const void* handle) {
    // An unknown path has no buffers, so there is nothing to do.
    if (Node* n = find(path)) n->stream.cancel(handle);
}

std::uint64_t LinuxFwDriver::brokenFrames(const std::string& path) const {
    Node* n = find(path);
    // Counted over all streams of this camera since it was first seen; an unknown path gives 0.
    return n ? n->stream.brokenFrames() : 0;
}

}  // namespace linuxfw
