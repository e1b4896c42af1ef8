// One node of the bus as the Topology page knows it: its ports from the self-ID packets, its place in
// the tree and the drawing, and what its configuration ROM and PHY tell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TopologyNode {
    static constexpr int kMakerPicture = 7032;

    std::uint32_t physicalId = 0;
    bool linkActive = false;
    // Ports with status 3 (connected to a child); for the root the number of its subtrees.
    int childCount = 0;
    std::vector<TopologyNode*> children;    // ascending physical ID; the k-th hangs on the k-th child port
    std::vector<std::uint32_t> portStates;  // status 1, 2 or 3 of each present port, in port order
    int x = 0;                              // centre in the drawing
    int y = 0;
    int picture = 0;  // 0, or kMakerPicture for the maker's nodes
    bool hasDetails = false;
    std::string model;
    std::string vendor;    // empty: unknown
    double chipIdLow = 0;  // shown as the serial number; 0: unknown
    std::vector<double> voltages;
    std::vector<std::int32_t> portErrors;  // per present port; -1 when a read failed
    std::uint32_t phyProductId = 0;        // 0: unknown

    int portCount() const { return static_cast<int>(portStates.size()); }
};
