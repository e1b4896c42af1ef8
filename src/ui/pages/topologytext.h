// The Topology page's texts: PHY vendor names and product revisions, and the information lines of a
// selected node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#include "ui/pages/topologynode.h"

class TopologyText {
  public:
    static constexpr std::uint32_t kMakerCompanyId = 0x00A5F3;
    static constexpr std::int32_t kOrnaCameraType = 8;

    // The PHY vendor table: null for an id it does not know.
    static const char* phyVendorName(std::uint32_t vendorId);
    // "Rev A" to "Rev E" for 0x831303 to 0x831307, else "n/a".
    static const char* revisionText(std::uint32_t productId);
    static std::string voltagesText(const TopologyNode& node, const std::vector<CameraInfo>& cameras);
    static std::string portErrorsText(const TopologyNode& node);
    // The lines under the tree: one hint with no node, else three or four lines (no port error line
    // when the first port's count is negative).
    static std::vector<std::string> infoLines(const TopologyNode* node,
                                              const std::vector<CameraInfo>& cameras);
};
