// The Message Logging page: picks the cameras whose bus event records to receive, receives them and
// the bus slot's records on reader threads into a bounded ring, counts them by kind, and once logging
// stops shows them in an event list with filters, colours, sorting, details, the bus error texts and a
// comma-separated export.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/pages/messagelogfilter.h"
#include "ui/pages/messagelogreader.h"
#include "ui/pages/messagelogring.h"
#include "ui/settings/guilibproppage.h"

namespace toolkit {
class MessageTarget;
}

class CLoggerDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 7034;
    static constexpr const char* kHelpTopic = "/Message Logging.html";
    static constexpr unsigned kCountersMessage = 0x8011;
    static constexpr unsigned kDevicesMessage = 0x41F;
    static constexpr const char* kOnlyBusText = "Only logging bus event messages - no cameras selected.";
    // Device row states (the rows' data).
    enum DeviceState : std::uintptr_t { Listening = 0, Available = 1, Unavailable = 2 };
    static constexpr std::uint32_t kUnavailableColour = 0xBEBEBE;
    static constexpr std::uint32_t kMaxCameras = 1024;

    CLoggerDlgPage();
    ~CLoggerDlgPage() override;

    const char* runtimeClassName() const override { return "CLoggerDlgPage"; }

    bool logging() const { return logging_; }
    const MessageLogRing& ring() const { return ring_; }
    std::int32_t messageLimit() const { return limit_; }
    // The records behind the event list's rows (row data indexes it).
    const std::vector<BusEventRecord>& shownRecords() const { return shown_; }

    void startLogging();
    void stopLogging();
    void clearMessages();
    void resetLimit();
    void saveLog();
    void probeAndListen();
    void fillDeviceList();
    void rebuildEventList();
    void showCounters();
    // The text "Error Details" shows for a bus error code.
    static const char* busEventErrorTextOf(std::uint32_t code);

  protected:
    bool onInitDialog() override;
    void onDestroy() override;
    std::intptr_t onMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) override;
    void doDataExchange(toolkit::DataExchange& exchange) override;

  private:
    void filtersFromBoxes();
    void setLoggingControls(bool logging);
    void clearDetails();
    void showDetails();
    void sortBy(int column);
    void drawDeviceRows();
    bool fullOffsets() const;

    MessageLogRing ring_{1};
    MessageLogFilter filter_;
    std::unique_ptr<MessageLogReader> reader_;
    std::shared_ptr<toolkit::MessageTarget> target_;  // where reader and bus callback post
    std::vector<BusEventRecord> shown_;
    std::int32_t limit_ = MessageLogRing::kDefaultLimit;
    bool logging_ = false;
    bool callbackRegistered_ = false;
    std::uint32_t cameraCount_ = 0;
    std::uint32_t errorCode_ = 0;
};
