/*
 * Builds the page's two text reports and opens an address or the device tool when a button is
 * clicked. initializePage gives each of the three addresses a local help page and then lets a
 * per-user registry value replace it. The click handlers are bound earlier, in the constructor,
 * but read the address members only at the click, so they see the final values. onInitDialog
 * composes the reports from core calls on camera_ and from gui_. A firmware, serial or C1E read
 * that fails becomes fallback text in the report, while a failed open raises a message box.
 */
#include "ui/pages/versiondlgpage.h"

#include <cstdio>
#include <string_view>

#include "os/registry.h"
#include "resources/dialogs/dialogs.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/messagebox.h"
#include "ui/toolkit/services.h"

using settings::coreCall;
using settings::CoreOps;

#ifndef ZYN_HELP_DIR
#define ZYN_HELP_DIR "/usr/local/share/zynvistrel/help"
#endif

using namespace dialogs::versionpage;

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";

// Text of nothing but white space, or none at all, comes back empty. For "1.2\r\n" the last kept
// character is at index 2, so erasing starts at 3.
std::string trimRight(std::string text) {
    const auto end = text.find_last_not_of(kWhiteSpace);
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// Formats in two passes: the first measures, the second writes into a buffer one byte larger for
// the terminator, which pop_back then drops. A negative size, meaning a formatting error, ends as
// an empty string. Arguments go through C varargs, so they must match the pattern exactly and a
// std::string has to be passed as c_str().
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    const int size = std::snprintf(nullptr, 0, pattern, args...);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0) + 1, '\0');
    std::snprintf(out.data(), out.size(), pattern, args...);
    out.pop_back();
    return out;
}

// The two multi-unit spherical cameras carry a head unit beside their base unit.
bool isUnitCamera(std::int32_t type) {
    return type == VistrelCameraTypeOrbinax || type == VistrelCameraTypeBravelinto;
}

// Passing a null pointer for %s is undefined, and the firmware text calls below fall back to
// nullptr.
const char* text(const char* s) {
    return s ? s : "";
}

std::string helpPage(const char* name) {
    return std::string("file://") + ZYN_HELP_DIR + "/" + name;
}

// A present value replaces the address, up to its terminating zero and within the 256 bytes the
// value is read into.
void readOverride(const char* name, std::string& address) {
    std::string value;
    if (os::Registry::getString(os::Hive::CurrentUser, CVersionDlgPage::kRegistryKey, name, value) !=
        os::status::Success)
        return;
    // With no zero inside, find gives npos and substr keeps the whole value.
    value = value.substr(0, value.find('\0'));
    if (value.size() > CVersionDlgPage::kOverrideSize - 1) value.resize(CVersionDlgPage::kOverrideSize - 1);
    address = value;
}

}  // namespace

CVersionDlgPage::CVersionDlgPage() : GuiLibPropPage(dialogs::kVersionDlgPage) {
    setHelpPageName(kHelpTopic);
    route(KnowledgeBase, toolkit::Notify::Clicked,
          [this](const toolkit::Command&) { openAddress(knowledgeBaseUrl_); });
    route(SupportTicket, toolkit::Notify::Clicked,
          [this](const toolkit::Command&) { openAddress(supportUrl_); });
    route(Download, toolkit::Notify::Clicked, [this](const toolkit::Command&) { openAddress(downloadUrl_); });
    route(DeviceManager, toolkit::Notify::Clicked, [this](const toolkit::Command&) { openDeviceManager(); });
}

CVersionDlgPage::~CVersionDlgPage() = default;

std::string CVersionDlgPage::defaultDownloadUrl() {
    return helpPage("Downloads.html");
}
std::string CVersionDlgPage::defaultSupportUrl() {
    return helpPage("Support.html");
}
std::string CVersionDlgPage::defaultKnowledgeBaseUrl() {
    return helpPage("Knowledge Base.html");
}

bool CVersionDlgPage::initializePage(ZYNCameraContext*, PropertyManager*, PageHost*) {
    // Defaults come first because readOverride leaves the address alone when the registry read
    // fails.
    downloadUrl_ = defaultDownloadUrl();
    supportUrl_ = defaultSupportUrl();
    knowledgeBaseUrl_ = defaultKnowledgeBaseUrl();
    readOverride("DownloadURLOverride", downloadUrl_);
    readOverride("KnowledgeBaseURLOverride", knowledgeBaseUrl_);
    readOverride("SupportURLOverride", supportUrl_);
    return true;
}

bool CVersionDlgPage::onInitDialog() {
    item(CameraInformation)->setText(cameraInformation());
    item(SoftwareInformation)->setText(softwareInformation());
    return true;
}

std::string CVersionDlgPage::cameraInformation() const {
    CameraInfo info{};
    // The result is not checked, so info is zeroed beforehand. Its cameraType picks the layout of
    // both the firmware and the identity part.
    coreCall(&CoreOps::GetCameraInfo, camera_, &info);
    const bool unit = isUnitCamera(info.cameraType);

    std::string firmware;
    if (unit) {
        std::uint32_t v = 0;
        std::string head = "Unknown ";
        if (coreCall(&CoreOps::ReadRegister, camera_, kHeadFirmwareRegister, &v) == VistrelOk)
            head = format("%ld.%ld.%ld.%ld\n", long(v >> 24), long((v >> 16) & 0xFF), long((v >> 12) & 0xF),
                          long(v & 0xFFF));
        firmware = format(
            "Base Unit Firmware version: %s\r\nHead Unit Firmware version: %s",
            text(settings::coreCallOr<const char*>(nullptr, &CoreOps::GetFirmwareVersionText, camera_)),
            head.c_str());
    } else {
        firmware = format("Firmware version: %s", text(settings::coreCallOr<const char*>(
                                                      nullptr, &CoreOps::GetFirmwareVersionText, camera_)));
    }
    const std::string buildTime =
        format("Firmware Build Time: %s UTC",
               text(settings::coreCallOr<const char*>(nullptr, &CoreOps::GetFirmwareBuildTimeText, camera_)));

    std::string identity;
    if (unit) {
        std::uint32_t baseSerial = 0;
        // A failed read shows the base serial number as 0 and leaves the rest of the report
        // intact.
        if (coreCall(&CoreOps::ReadRegister, camera_, kBaseSerialRegister, &baseSerial) != VistrelOk)
            baseSerial = 0;
        identity = format(
            "Base Unit Serial Number: %u\r\nHead Unit Serial Number: %u\r\nModel string: %s\r\nVendor "
            "string: %s\r\n",
            baseSerial, info.serialNumber, info.modelName, info.vendorName);
    } else {
        // dcamVersion counts hundredths, so 130 prints as 1.30.
        identity = format(
            "Model:\t%s\r\nVendor:\t%s\r\nSensor:\t%s\r\nSerial:\t%u\r\nDCAM Version: %1.2f\r\n1394 Bus "
            "Position: "
            "Bus %02d, Node %02d\r\n",
            info.modelName, info.vendorName, info.sensorDescription, info.serialNumber,
            static_cast<double>(info.dcamVersion) / 100.0, info.busIndex, static_cast<int>(info.nodeNumber));
    }
    // The first two parts are trimmed so that exactly one line break separates them, whatever the
    // core's texts end with. identity keeps its own final break.
    return trimRight(firmware) + "\r\n" + trimRight(buildTime) + "\r\n" + identity;
}

std::string CVersionDlgPage::softwareInformation() const {
    std::string software;
    // Without a GUI context the report consists of the C1E line alone.
    if (gui_) software += gui_->moduleReport();
    software += "C1E Status:\t ";
    ProcessorRegisterRequest request{};
    // registerNumber is the request's input and must be set before the call; the answer is read
    // from valueLow. With 0x02000000 there, bit 25 is set and the text says "Enabled".
    request.registerNumber = VISTREL_PROCESSOR_REGISTER_MISC_ENABLE;
    if (coreCall(&CoreOps::GetC1EStatus, camera_, &request) != VistrelOk)
        software += "Unable to get C1E status. It may not be available.";
    else
        software += (request.valueLow >> kC1EEnableBit) & 1u ? "Enabled" : "Disabled";
    return software;
}

void CVersionDlgPage::openAddress(const std::string& address) {
    if (toolkit::Services::shell().openUrl(address)) return;
    toolkit::Services::messageBox().ask(
        widget(),
        toolkit::Question("Failed to open " + address, {}, toolkit::Buttons::Ok, toolkit::Icon::Warning));
}

void CVersionDlgPage::openDeviceManager() {
    if (toolkit::Services::shell().openDeviceTool()) return;
    toolkit::Services::messageBox().ask(widget(), toolkit::Question(std::string("Failed to open Device Manager") +
                                                                        kDeviceManagerHint,
                                                                    {}, toolkit::Buttons::Ok, toolkit::Icon::Warning));
}
