// The PHY Registers page: the physical-layer chips of every node on the bus, as a tree of nodes with
// their base registers and each port's status page, and the selected group's fields decoded.
#pragma once

#include <cstdint>

#include "ui/settings/guilibproppage.h"

class CPhyRegisters : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 8365;
    static constexpr const char* kHelpTopic = "/Phy Registers.html";
    static constexpr std::uint32_t kMaxNode = 63;

    CPhyRegisters();
    ~CPhyRegisters() override;

    const char* runtimeClassName() const override { return "CPhyRegisters"; }

    // Tree item data of a register group.
    static std::uintptr_t groupData(bool base, std::uint32_t node, std::uint32_t port,
                                    std::uint32_t page = 0) {
        return 1u | (base ? 2u : 0u) | (node & 0x7F) << 2 | (port & 0x1F) << 9 | (page & 0x7) << 14;
    }

  protected:
    bool onInitDialog() override;

  private:
    void buildTree();
    void showSelection();
};
