/*
 * Keeps the attached cameras in a list and, whenever one is attached, unplugged or replugged,
 * discards the node list and builds it again with new physical ids. Queries work from that node
 * list: identifiers, self-ID packets, the topology map and PHY registers are computed on demand,
 * so they always match the current tree. One mutex guards the lists and the port error rates; the
 * private helpers expect their caller to hold it. It is not recursive, so adapterCameras and
 * topologyMap call a locking method without taking it themselves.
 */
#include "sim/driver/bus.h"

#include <algorithm>

#include "driver/abi.h"

namespace sim {

namespace {
constexpr std::uint32_t kHostPorts = 3;
constexpr std::uint32_t kRepeaterPorts = 4;  // more than three: its self-ID needs an extended packet
constexpr std::uint32_t kCameraPorts = 2;
constexpr std::uint32_t kGapCount = 63;

// PHY vendor and product ids per role; the camera's PHY carries the maker's company id.
constexpr std::uint32_t kHostPhyVendor = 0x080028, kHostPhyProduct = 0x831305;
constexpr std::uint32_t kRepeaterPhyVendor = 0x00053D, kRepeaterPhyProduct = 0x434100;
constexpr std::uint32_t kCameraPhyProduct = 0x831306;

// Rounds down to a power of two and returns its exponent, at most 5. A value of 8 passes the tests
// against 2, 4 and 8 and gives 3; 0 and 1 both give 0.
std::uint32_t speedCodeOf(std::uint32_t speedValue) {
    std::uint32_t code = 0;
    while (code < 5 && (1u << (code + 1)) <= speedValue) ++code;
    return code;
}
}  // namespace

Bus::Bus(std::uint32_t number, bool usb) : number_(number), usb_(usb) {}

// The bus keeps the bare pointer and does not own the camera, which must therefore outlive it.
// members_ and plugged_ are parallel, so both grow together before the tree is built from them.
void Bus::attach(SimCamera* camera) {
    std::lock_guard lock(mutex_);
    members_.push_back(camera);
    plugged_.push_back(true);
    rebuild();
}

// The entry stays in members_ with its flag cleared, so a later replug puts the camera back at its
// old place in the attach order. An unknown or already unplugged serial returns false and causes
// no reset.
bool Bus::unplug(std::uint32_t serial) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (members_[i]->identity().serial == serial && plugged_[i]) {
            plugged_[i] = false;
            rebuild();
            return true;
        }
    }
    return false;
}

bool Bus::replug(std::uint32_t serial) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (members_[i]->identity().serial == serial && !plugged_[i]) {
            plugged_[i] = true;
            rebuild();
            return true;
        }
    }
    return false;
}

// Stays true for an unplugged camera, unlike isPlugged, because members_ never shrinks.
bool Bus::holds(const SimCamera* camera) const {
    std::lock_guard lock(mutex_);
    return std::find(members_.begin(), members_.end(), camera) != members_.end();
}

bool Bus::isPlugged(const SimCamera* camera) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (members_[i] == camera) return plugged_[i];
    return false;
}

std::uint32_t Bus::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

std::size_t Bus::nodeCount() const {
    std::lock_guard lock(mutex_);
    return nodes_.size();
}

// Needs mutex_ held. Clearing nodes_ invalidates every Node pointer, and the links between nodes
// are indices because push_back may move the elements.
void Bus::rebuild() {
    ++generation_;
    nodes_.clear();
    // USB nodes get no ports, no parent and physical id 0. Lookups that skip parentless nodes
    // therefore make an exception for usb_.
    if (usb_) {
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (plugged_[i]) nodes_.push_back(Node{NodeRole::Camera, members_[i], 0, -1, {}, 0});
        return;
    }
    nodes_.push_back(Node{NodeRole::Host, nullptr, kHostPorts, -1, {}, 0});
    int repeater = -1;
    // Adapter cameras go first, so the repeater, created with the first of them, becomes the
    // host's first child and its branch gets the lowest physical ids. With no plugged adapter
    // there is no repeater.
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (!plugged_[i] || members_[i]->identity().kind != DeviceKind::Adapter) continue;
        if (repeater < 0) {
            nodes_.push_back(Node{NodeRole::Repeater, nullptr, kRepeaterPorts, -1, {}, 0});
            repeater = attachUnder(0, static_cast<int>(nodes_.size()) - 1);
        }
        nodes_.push_back(Node{NodeRole::Camera, members_[i], kCameraPorts, -1, {}, 0});
        attachUnder(repeater, static_cast<int>(nodes_.size()) - 1);
    }
    // The search starts at the host, so with no repeater the first three cameras hang on the
    // host's three ports, the fourth on the first camera and the fifth on the second.
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (!plugged_[i] || members_[i]->identity().kind == DeviceKind::Adapter) continue;
        nodes_.push_back(Node{NodeRole::Camera, members_[i], kCameraPorts, -1, {}, 0});
        attachUnder(0, static_cast<int>(nodes_.size()) - 1);
    }
    std::uint8_t next = 0;
    // Must run after all nodes are linked, since an id depends on the whole tree. With one adapter
    // and one other camera the adapter gets 0, the repeater 1, the other camera 2 and the host, as
    // root, 3.
    numberPostOrder(0, next);
}

// Hangs `node` on the first node, breadth first from `start`, that has a free port.
int Bus::attachUnder(int start, int node) {
    std::vector<int> queue{start};
    for (std::size_t q = 0; q < queue.size(); ++q) {
        Node& n = nodes_[queue[q]];
        // The link to the parent takes up a port too: a two-port camera can carry one further
        // node, and the four-port repeater three.
        const std::uint32_t used = static_cast<std::uint32_t>(n.children.size()) + (n.parent >= 0 ? 1 : 0);
        if (used < n.portCount) {
            n.children.push_back(node);
            nodes_[node].parent = queue[q];
            return node;
        }
        // Children join the queue only once their parent proves full, which keeps the tree as
        // shallow as the ports allow.
        for (int c : n.children) queue.push_back(c);
    }
    return -1;  // no free port anywhere: the node stays off the tree
}

// Physical ids as the self-identification phase hands them out: children first, in port order.
void Bus::numberPostOrder(int node, std::uint8_t& next) {
    for (int c : nodes_[node].children) numberPostOrder(c, next);
    nodes_[node].phyId = next++;
}

// Codes are 1 for unconnected, 2 for the parent and 3 for a child. The parent always takes port 0,
// so children start at port 1 except on the host. A repeater with one camera gives 2, 3, 1, 1.
std::vector<std::uint8_t> Bus::portStatus(const Node& n) const {
    std::vector<std::uint8_t> ports;
    if (n.parent >= 0) ports.push_back(2);
    for (std::size_t c = 0; c < n.children.size(); ++c) ports.push_back(3);
    while (ports.size() < n.portCount) ports.push_back(1);
    return ports;
}

std::uint32_t Bus::speedCode(const Node& n) const {
    if (n.role == NodeRole::Camera) return speedCodeOf(n.camera->identity().maxSpeed);
    return 3;  // S800 host and repeater
}

// The pointer aims into nodes_ and is good only while mutex_ stays held. Nodes off the tree still
// have the default id 0, so the parent test keeps them from being mistaken for the real node 0.
const Bus::Node* Bus::byPhy(std::uint8_t phy) const {
    for (const Node& n : nodes_)
        if (n.phyId == phy && (n.parent >= 0 || n.role == NodeRole::Host || usb_)) return &n;
    return nullptr;
}

std::optional<std::uint16_t> Bus::nodeIdOf(const SimCamera* camera) const {
    std::lock_guard lock(mutex_);
    for (const Node& n : nodes_)
        if (n.camera == camera && (n.parent >= 0 || usb_)) return zyn::abi::localNodeId(n.phyId);
    return std::nullopt;
}

std::uint16_t Bus::hostNodeId() const {
    std::lock_guard lock(mutex_);
    // There are no nodes before the first attach, or on a USB bus with nothing plugged; the answer
    // is then the bus bits alone.
    return nodes_.empty() ? zyn::abi::kLocalBus : zyn::abi::localNodeId(nodes_[0].phyId);
}

os::Status Bus::target(std::uint16_t nodeId, NodeTarget& out) const {
    // All bits of the local bus number must be set; an identifier for another bus times out before
    // the tree is searched.
    if ((nodeId & zyn::abi::kLocalBus) != zyn::abi::kLocalBus) return os::status::SemTimeout;
    std::lock_guard lock(mutex_);
    const Node* n = byPhy(static_cast<std::uint8_t>(zyn::abi::nodeNumber(nodeId)));
    if (!n || n->role == NodeRole::Repeater) return os::status::SemTimeout;  // no link layer to answer
    out = NodeTarget{n->role, n->camera, n->phyId};
    return os::status::Success;
}

std::vector<SimCamera*> Bus::cameras() const {
    std::lock_guard lock(mutex_);
    std::vector<const Node*> sorted;
    for (const Node& n : nodes_)
        if (n.role == NodeRole::Camera && (n.parent >= 0 || usb_)) sorted.push_back(&n);
    // nodes_ is in build order, which differs from id order: the host is at index 0 but has the
    // highest id.
    std::sort(sorted.begin(), sorted.end(), [](const Node* a, const Node* b) { return a->phyId < b->phyId; });
    std::vector<SimCamera*> out;
    out.reserve(sorted.size());
    for (const Node* n : sorted) out.push_back(n->camera);
    return out;
}

std::vector<SimCamera*> Bus::adapterCameras() const {
    std::vector<SimCamera*> out;
    // cameras() takes and releases the lock and returns a copy, so the loop runs unlocked.
    for (SimCamera* c : cameras())
        if (c->identity().kind == DeviceKind::Adapter) out.push_back(c);
    return out;
}

std::vector<std::uint32_t> Bus::selfIds() const {
    std::lock_guard lock(mutex_);
    if (usb_) return {};
    std::vector<const Node*> sorted;
    for (const Node& n : nodes_)
        if (n.parent >= 0 || n.role == NodeRole::Host) sorted.push_back(&n);
    std::sort(sorted.begin(), sorted.end(), [](const Node* a, const Node* b) { return a->phyId < b->phyId; });

    std::vector<std::uint32_t> out;
    for (const Node* n : sorted) {
        const auto ports = portStatus(*n);
        const bool link = n->role != NodeRole::Repeater;
        const bool contender = n->role == NodeRole::Host;
        // Packet #0, with packet bit b of byte k at quadlet bit 8k + 7 - (b mod 8).
        std::uint32_t q = 0x80u | n->phyId;  // "10" identifier, physical id
        if (link) q |= 1u << 14;
        q |= (kGapCount & 0x3F) << 8;
        // The speed field has two bits, so codes 4 and 5 are reported as 3 rather than spilling
        // into the port bits above.
        q |= (std::min<std::uint32_t>(speedCode(*n), 3) & 3) << 22;
        if (contender) q |= 1u << 19;
        q |= (n->role == NodeRole::Camera ? 4u : 0u) << 16;  // power class: the camera draws bus power
        const std::uint32_t shifts0[3] = {30, 28, 26};
        // Ports 0 to 2 fit in this packet. A host with id 1 and one camera has ports 3, 1, 1, and
        // the whole quadlet is 0xD4C87F81.
        for (std::size_t p = 0; p < 3 && p < ports.size(); ++p) q |= std::uint32_t{ports[p]} << shifts0[p];
        if (ports.size() > 3) q |= 1u << 24;
        out.push_back(q);
        // Extended packets: eight more ports each.
        const std::uint32_t shiftsN[8] = {8, 22, 20, 18, 16, 30, 28, 26};
        // Runs only for nodes with more than three ports, here the repeater. Its fourth port goes
        // into one extra packet: with id 1 and that port unconnected, the quadlet is 0x8181.
        for (std::size_t first = 3, seq = 0; first < ports.size(); first += 8, ++seq) {
            std::uint32_t e = 0x80u | n->phyId | 1u << 15 | (static_cast<std::uint32_t>(seq) & 7) << 12;
            for (std::size_t p = 0; p < 8 && first + p < ports.size(); ++p)
                e |= std::uint32_t{ports[first + p]} << shiftsN[p];
            if (first + 8 < ports.size()) e |= 1u << 24;
            out.push_back(e);
        }
    }
    return out;
}

// CRC-16 with start value 0, taken four bits at a time from the top of each quadlet. The single
// quadlet 0x00000001 leaves the CRC at 0 for seven steps and ends at 0x1021; a count of 0 gives 0.
std::uint16_t Bus::romCrc(const std::uint32_t* quadlets, std::size_t count) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            const std::uint32_t sum = ((crc >> 12) ^ (quadlets[i] >> shift)) & 0xF;
            crc = ((crc << 4) ^ (sum << 12) ^ (sum << 5) ^ sum) & 0xFFFF;
        }
    }
    return static_cast<std::uint16_t>(crc);
}

std::vector<std::uint32_t> Bus::topologyMap() const {
    std::vector<std::uint32_t> ids = selfIds();
    std::vector<std::uint32_t> map;
    map.reserve(ids.size() + 1);
    // The length counts quadlets, not nodes: host, repeater and one camera make 4, because the
    // repeater sends two. On a USB bus the map is a single zero quadlet.
    map.push_back(static_cast<std::uint32_t>(ids.size()) << 16 | romCrc(ids.data(), ids.size()));
    map.insert(map.end(), ids.begin(), ids.end());
    return map;
}

void Bus::setPortErrors(std::uint8_t phyId, std::uint32_t port, std::uint32_t perRead) {
    std::lock_guard lock(mutex_);
    // The rate is tied to the physical id, not to a camera, and a rebuild leaves it in place;
    // after renumbering it applies to whichever node then has that id.
    portErrorsPerRead_[{phyId, port}] = perRead;
}

void Bus::setRepeaterPortErrors(std::uint32_t perRead) {
    std::lock_guard lock(mutex_);
    repeaterPortErrors_ = perRead;
}

os::Status Bus::readPhyRegister(std::uint16_t nodeId, std::uint32_t page, std::uint32_t port,
                                std::uint32_t reg, std::uint32_t& value) {
    if (usb_) return os::status::InvalidFunction;
    if ((nodeId & zyn::abi::kLocalBus) != zyn::abi::kLocalBus) return os::status::SemTimeout;
    if (reg > 15) return os::status::InvalidParameter;
    std::lock_guard lock(mutex_);
    const auto phy = static_cast<std::uint8_t>(zyn::abi::nodeNumber(nodeId));
    const Node* n = byPhy(phy);
    if (!n) return os::status::SemTimeout;
    const auto ports = portStatus(*n);
    const bool link = n->role != NodeRole::Repeater;
    std::uint32_t vendor = kCameraPhyProduct, product = kCameraPhyProduct;
    switch (n->role) {
        case NodeRole::Host:
            vendor = kHostPhyVendor, product = kHostPhyProduct;
            break;
        case NodeRole::Repeater:
            vendor = kRepeaterPhyVendor, product = kRepeaterPhyProduct;
            break;
        case NodeRole::Camera:
            vendor = zyn::abi::kMakerVendorId, product = kCameraPhyProduct;
            break;
    }
    const std::uint32_t speed = speedCode(*n);
    // Registers 0 to 7 describe the whole node, so they are answered before page and port are
    // checked.
    switch (reg) {
        case 0:
            // Id in the upper six bits, then the root bit, then the cable power bit. A host with
            // id 3 reads 0x0F.
            value = std::uint32_t{n->phyId} << 2 | (n->role == NodeRole::Host ? 2u : 0u) | 1u;
            return 0;
        case 1:
            value = kGapCount;
            return 0;
        case 2:
            value = 0xE0u | static_cast<std::uint32_t>(ports.size());
            return 0;
        case 3:
            value = speed << 5;
            return 0;
        case 4:
            // Link, contender and power class must agree with the bits selfIds sets for the same
            // node.
            value = (link ? 0x80u : 0u) | (n->role == NodeRole::Host ? 0x40u : 0u) |
                    (n->role == NodeRole::Camera ? 4u : 0u);
            return 0;
        case 5:
            value = 0;
            return 0;
        case 6:
            value = 2u << 5;
            return 0;  // legacy speed S400
        case 7:
            value = (page & 7) << 5 | (port & 15);
            return 0;
        default:
            break;
    }
    if (page == 1) {  // vendor identification page: port ignored
        switch (reg) {
            case 8:
                value = 1;
                return 0;  // compliance level 1394b
            case 10:
                // The 24-bit ids are served one byte per register, highest first: the repeater's
                // vendor reads 0x00, 0x05, 0x3D.
                value = vendor >> 16 & 0xFF;
                return 0;
            case 11:
                value = vendor >> 8 & 0xFF;
                return 0;
            case 12:
                value = vendor & 0xFF;
                return 0;
            case 13:
                value = product >> 16 & 0xFF;
                return 0;
            case 14:
                value = product >> 8 & 0xFF;
                return 0;
            case 15:
                value = product & 0xFF;
                return 0;
            default:
                value = 0;
                return 0;
        }
    }
    if (page != 0 || port >= ports.size()) return os::status::InvalidParameter;
    const std::uint8_t st = ports[port];
    const bool connected = st >= 2;
    switch (reg) {
        case 8:  // Astat, Bstat, Ch, Con, RXOK, Dis
            // A port to a child reads 0x5E, the port to the parent 0x56 without the child bit, and
            // an unconnected port 0xF0.
            value = connected ? (1u << 6 | 1u << 4 | (st == 3 ? 8u : 0u) | 4u | 2u) : 0xF0u;
            return 0;
        case 9:
            value = connected ? speed << 5 : 0;
            return 0;
        case 10:
            value = (connected ? 0x80u : 0u) | speed << 4 | speed;
            return 0;
        case 12: {
            const std::pair<std::uint8_t, std::uint32_t> key{phy, port};
            std::uint32_t errors = portErrorsPending_[key];
            auto rate = portErrorsPerRead_.find(key);
            if (rate != portErrorsPerRead_.end()) errors += rate->second;
            // Port 1 leads to the repeater's first camera because port 0 is the uplink. This rate
            // adds to one set through setPortErrors: 2 and 3 read as 5.
            if (n->role == NodeRole::Repeater && port == 1) errors += repeaterPortErrors_;
            portErrorsPending_[key] = 0;  // the register clears on read
            // The register is eight bits wide, so larger sums read as 255.
            value = std::min<std::uint32_t>(errors, 0xFF);
            return 0;
        }
        default:
            value = 0;
            return 0;
    }
}

std::vector<std::uint32_t> Bus::hostConfigRom() {
    std::vector<std::uint32_t> rom = {
        0,                      // bus info header, filled below
        0x31333934,             // "1394"
        0xF000A002 | 3u << 12,  // irmc, cmc, isc, bmc; max_rec 1024
        0x08002800,             // host vendor id, chip id high
        0x00C0FFEE,             // chip id low
        0,                      // root directory header, filled below
        0x03080028,             // module vendor id
        0x0C0083C0,             // node capabilities
    };
    // Each header's CRC covers the quadlets after it, so both headers are filled once the contents
    // are final: four quadlets of bus information here, two directory entries below.
    rom[0] = 4u << 24 | 4u << 16 | romCrc(&rom[1], 4);
    rom[5] = 2u << 16 | romCrc(&rom[6], 2);
    return rom;
}

}  // namespace sim
