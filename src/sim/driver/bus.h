// One simulated IEEE 1394 bus: the host's PHY as root, an optional repeater, and the cameras, laid
// out as a tree. Physical ids, self-ID packets, the TOPOLOGY_MAP and each node's PHY registers follow
// from the tree; a bus reset (plugging or unplugging a camera) renumbers the nodes and counts up the
// generation. A USB "bus" holds one camera and has no PHYs.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "os/status.h"
#include "sim/camera/simcamera.h"

namespace sim {

enum class NodeRole : std::uint8_t { Host, Repeater, Camera };

// What a node identifier reaches on this bus.
struct NodeTarget {
    NodeRole role = NodeRole::Host;
    SimCamera* camera = nullptr;  // for cameras
    std::uint8_t phyId = 0;
};

class Bus {
  public:
    Bus(std::uint32_t number, bool usb);

    std::uint32_t number() const { return number_; }
    bool isUsb() const { return usb_; }

    // Builds the tree anew from the plugged cameras (a bus reset). Cameras of kind 3 hang behind a
    // repeater with four ports, the rest directly under the host and then in chains.
    void attach(SimCamera* camera);
    bool unplug(std::uint32_t serial);
    bool replug(std::uint32_t serial);
    bool holds(const SimCamera* camera) const;
    bool isPlugged(const SimCamera* camera) const;

    std::uint32_t generation() const;
    std::size_t nodeCount() const;
    // Node identifier of a plugged camera (local bus bits set), or nullopt when it is not on the bus.
    std::optional<std::uint16_t> nodeIdOf(const SimCamera* camera) const;
    std::uint16_t hostNodeId() const;
    // SemTimeout when no node answers at that identifier (absent node, other bus, a PHY without link).
    os::Status target(std::uint16_t nodeId, NodeTarget& out) const;
    // Plugged cameras in physical id order; kind 3 only when asked.
    std::vector<SimCamera*> cameras() const;
    std::vector<SimCamera*> adapterCameras() const;

    // The self-ID packets as the host received them, one quadlet each, in the byte layout read back as
    // a little-endian quadlet (packet bit 0 is the top bit of the lowest byte).
    std::vector<std::uint32_t> selfIds() const;
    // TOPOLOGY_MAP: the length and CRC quadlet, then the self-ID packets.
    std::vector<std::uint32_t> topologyMap() const;

    // PHY register read of the IEEE 1394b register map: registers 0..7, and 8..15 of page 0 (port
    // status, port-indexed) or page 1 (vendor and product ids). Reading a port's error register clears it.
    os::Status readPhyRegister(std::uint16_t nodeId, std::uint32_t page, std::uint32_t port,
                               std::uint32_t reg, std::uint32_t& value);
    // A failing port: every read of its error register reports `perRead` more errors.
    void setPortErrors(std::uint8_t phyId, std::uint32_t port, std::uint32_t perRead);
    // The repeater's port to its first camera fails like this (whatever its physical id after a reset).
    static constexpr std::uint32_t kRepeaterPortErrorsDefault = 2;
    void setRepeaterPortErrors(std::uint32_t perRead);

    // The host's own configuration ROM (bus information block and a root directory without units).
    static std::vector<std::uint32_t> hostConfigRom();
    static std::uint16_t romCrc(const std::uint32_t* quadlets, std::size_t count);

  private:
    struct Node {
        NodeRole role = NodeRole::Host;
        SimCamera* camera = nullptr;
        std::uint32_t portCount = 3;
        int parent = -1;
        std::vector<int> children;  // in port order
        std::uint8_t phyId = 0;
    };
    void rebuild();
    int attachUnder(int start, int node);
    void numberPostOrder(int node, std::uint8_t& next);
    std::vector<std::uint8_t> portStatus(const Node& n) const;  // 1..3 per port
    std::uint32_t speedCode(const Node& n) const;               // 0 = S100 .. 5 = S3200
    const Node* byPhy(std::uint8_t phy) const;

    const std::uint32_t number_;
    const bool usb_;
    mutable std::mutex mutex_;
    std::vector<SimCamera*> members_;  // in attach order
    std::vector<bool> plugged_;
    std::vector<Node> nodes_;  // index 0: host (absent on USB buses)
    std::uint32_t generation_ = 0;
    std::uint32_t repeaterPortErrors_ = kRepeaterPortErrorsDefault;
    std::map<std::pair<std::uint8_t, std::uint32_t>, std::uint32_t> portErrorsPerRead_;  // (phy, port)
    std::map<std::pair<std::uint8_t, std::uint32_t>, std::uint32_t> portErrorsPending_;
};

}  // namespace sim
