// The Info/Support page: what the camera reports about itself, what software is in use (the GUI
// context's module report and the processor's C1E state), and buttons to the support pages and the
// system's device tool. Everything is read once, when the page's window is made.
#pragma once

#include <string>

#include "ui/settings/guilibproppage.h"

class CVersionDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 8015;
    static constexpr const char* kHelpTopic = "/Info and Support.html";
    static constexpr const char* kRegistryKey = "Software\\Zynetra, Inc.\\SDKGUILib\\";
    // Where a user looks for the devices when no device viewer is installed.
    static constexpr const char* kDeviceManagerHint =
        "\n\nNo device viewer is installed. The IEEE-1394 devices are listed in /sys/bus/firewire/devices, "
        "and \"zyncam list\" lists the cameras this system sees.";
    static constexpr std::size_t kOverrideSize = 256;  // bytes, terminating zero included
    // Registers of the multi-unit spherical cameras.
    static constexpr std::uint32_t kHeadFirmwareRegister = 0x1FC0;
    static constexpr std::uint32_t kBaseSerialRegister = 0x1F20;
    static constexpr std::uint32_t kC1EEnableBit = 25;

    CVersionDlgPage();
    ~CVersionDlgPage() override;

    const char* runtimeClassName() const override { return "CVersionDlgPage"; }
    // Built-in addresses, then the current user's overrides.
    bool initializePage(ZYNCameraContext* camera, PropertyManager* manager, PageHost* gui) override;

    const std::string& downloadUrl() const { return downloadUrl_; }
    const std::string& supportUrl() const { return supportUrl_; }
    const std::string& knowledgeBaseUrl() const { return knowledgeBaseUrl_; }

    // The built-in addresses: the support pages installed with the help.
    static std::string defaultDownloadUrl();
    static std::string defaultSupportUrl();
    static std::string defaultKnowledgeBaseUrl();

    // The two edits' texts, from the page's camera and GUI context.
    std::string cameraInformation() const;
    std::string softwareInformation() const;

  protected:
    bool onInitDialog() override;

  private:
    void openAddress(const std::string& address);
    void openDeviceManager();

    std::string downloadUrl_;
    std::string supportUrl_;
    std::string knowledgeBaseUrl_;
};
