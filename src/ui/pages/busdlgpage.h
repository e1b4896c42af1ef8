// The Topology page: the bus drawn as a tree from the topology map's self-ID packets, each node with
// its configuration ROM details, PHY vendor and product, and port error counts; a click on a node
// shows its details under the tree. Loading happens outside painting; painting only draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/pages/topologypicture.h"
#include "ui/pages/topologytree.h"
#include "ui/settings/guilibproppage.h"

namespace toolkit {
class MessageTarget;
}

class CBusDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 8366;
    static constexpr const char* kHelpTopic = "/Topology.html";
    static constexpr std::uint32_t kTimerId = 5;
    static constexpr std::uint32_t kTimerPeriodMs = 5000;
    static constexpr int kBusResetTimerId = 6;
    static constexpr int kBusResetDelayMs = 2000;
    static constexpr unsigned kReloadMessage = 0x42A;
    static constexpr unsigned kBusResetMessage = 0x42B;
    static constexpr int kMapAttempts = 10;
    static constexpr const char* kNoSizeText =
        "Couldn't get the size of the available topology!\nPlease make sure your driver supports this "
        "functionality.\n";
    static constexpr const char* kNoMapText = "Couldn't load the topology!\n";
    static constexpr const char* kNotSupportedText = "Not supported - please try upgrading your driver.";

    CBusDlgPage();
    ~CBusDlgPage() override;

    const char* runtimeClassName() const override { return "CBusDlgPage"; }

    const TopologyTree& tree() const { return tree_; }
    const TopologyNode* selected() const { return selected_; }
    const TopologyPicture& picture() const { return picture_; }
    bool supported() const { return supported_; }
    bool loaded() const { return loaded_; }
    int loads() const { return loads_; }
    // The lines drawn under the tree.
    std::vector<std::string> infoLines() const;

    // Loads the map, the nodes' details and their PHY data, then draws (no-op while a load runs).
    void loadTopology();
    // Adds every port's error register to its count (reading clears it in the PHY).
    void readPortErrors();

  protected:
    bool onInitDialog() override;
    void onDestroy() override;
    void onTimer(int timerId) override;
    void onMouse(const toolkit::MouseEvent& event) override;
    void onDrawItem(int controlId, toolkit::Painter& painter, const toolkit::Rect& area) override;
    std::intptr_t onMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) override;

  private:
    void readNodeDetails(TopologyNode& node);
    void redraw();

    TopologyTree tree_;
    TopologyPicture picture_;
    TopologyNode* selected_ = nullptr;
    std::vector<CameraInfo> cameras_;
    std::shared_ptr<toolkit::MessageTarget> target_;
    toolkit::Font infoFont_{"Arial", 12, true};
    toolkit::Font labelFont_{"Arial", 12};
    toolkit::Font nodeFont_{"Arial", 11};
    int viewWidth_ = 0, viewHeight_ = 0;
    bool supported_ = true;
    bool loaded_ = false;
    bool loading_ = false;
    bool callbackRegistered_ = false;
    int loads_ = 0;
};
