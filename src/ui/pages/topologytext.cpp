/*
 * Turns what is known of a node into the display lines of the Topology page. infoLines() assembles
 * the lines and calls the other functions for revision, voltages and port errors; they keep no
 * state, and unknown values mostly become "n/a". Camera data is needed only for the voltages,
 * where the node is matched to a camera by serial number.
 */
#include "ui/pages/topologytext.h"

#include <cstdio>

namespace {
template <class... Args>
std::string format(const char* fmt, Args... args) {
    // Longer results are cut at 1023 characters. The arguments go through C varargs, so strings
    // have to be passed as c_str().
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}
const char* separator(bool first) {
    return first ? " " : "| ";
}
}  // namespace

const char* TopologyText::phyVendorName(std::uint32_t vendorId) {
    switch (vendorId) {
        case 0x00053D:
            return "Agere Systems";
        case kMakerCompanyId:
            return "Zynetra";
        case 0x080028:
            return "Texas Instruments";
        default:
            return nullptr;
    }
}

const char* TopologyText::revisionText(std::uint32_t productId) {
    switch (productId) {
        case 0x831303:
            return "Rev A";
        case 0x831304:
            return "Rev B";
        case 0x831305:
            return "Rev C";
        case 0x831306:
            return "Rev D";
        case 0x831307:
            return "Rev E";
        default:
            return "n/a";
    }
}

// Gives "n/a" without readings and an empty text when no listed camera has the node's chip ID as
// its serial number. The first matching camera decides how the readings are written.
std::string TopologyText::voltagesText(const TopologyNode& node, const std::vector<CameraInfo>& cameras) {
    if (node.voltages.empty()) return "n/a";
    const CameraInfo* camera = nullptr;
    for (const CameraInfo& c : cameras)
        if (static_cast<double>(c.serialNumber) == node.chipIdLow) {
            camera = &c;
            break;
        }
    if (!camera) return "";
    std::string text;
    for (std::size_t i = 0; i < node.voltages.size(); ++i) {
        const double v = node.voltages[i];
        // For this camera type a reading of exactly 1.0 is shown as a status word instead of a
        // voltage. Other readings get three decimals, so 3.3 appears as 3.300V.
        if (camera->cameraType == kOrnaCameraType && v == 1.0)
            text = format("%s%s GOOD  ", text.c_str(), separator(i == 0));
        else
            text = format("%s%s %5.3fV  ", text.c_str(), separator(i == 0), v);
    }
    return text;
}

// Needs an entry in portErrors for each port with status 2 or 3, as the index is not checked here.
// Ports in other states show "n/a".
std::string TopologyText::portErrorsText(const TopologyNode& node) {
    std::string text;
    for (int i = 0; i < node.portCount(); ++i) {
        const std::uint32_t status = node.portStates[static_cast<std::size_t>(i)];
        if (status == 2 || status == 3)
            text = format("%s%s %i: %d  ", text.c_str(), separator(i == 0), i,
                          node.portErrors[static_cast<std::size_t>(i)]);
        else
            text = format("%s%s %i: n/a  ", text.c_str(), separator(i == 0), i);
    }
    return text;
}

std::vector<std::string> TopologyText::infoLines(const TopologyNode* node,
                                                 const std::vector<CameraInfo>& cameras) {
    if (!node) return {"Click on a node to display more information about it."};
    const char* vendor = node->vendor.empty() ? "n/a" : node->vendor.c_str();
    std::vector<std::string> lines;
    if (node->phyProductId != 0)
        lines.push_back(format("Node ID: %d  Vendor: %s PID: 0x%x (%s)", static_cast<int>(node->physicalId),
                               vendor, node->phyProductId, revisionText(node->phyProductId)));
    else
        lines.push_back(
            format("Node ID: %d  Vendor: %s PID: n/a", static_cast<int>(node->physicalId), vendor));
    // The serial number is held as a double and printed without decimals.
    const std::string serial = node->chipIdLow != 0 ? format("%.0lf", node->chipIdLow) : "n/a";
    lines.push_back(
        format("Model: %s  Serial: %s", node->model.empty() ? "n/a" : node->model.c_str(), serial.c_str()));
    lines.push_back("Voltages: " + voltagesText(*node, cameras));
    // The first port stands for the whole set: a negative count there drops the line, while a -1
    // on a later port is printed as it is.
    if (!node->portErrors.empty() && node->portErrors[0] >= 0)
        lines.push_back("Port Errors: " + portErrorsText(*node));
    return lines;
}
