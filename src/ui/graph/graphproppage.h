// The page base of the graph window: the operations the sheet calls on its active page, and the data
// every graph page keeps (series, axis titles, its own mutex).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#include "os/sync.h"
#include "ui/graph/graphdata.h"
#include "ui/toolkit/propertypage.h"

namespace graph {

class GraphPropPage : public toolkit::PropertyPage {
  public:
    // The sheet's private message: analyse the stored image on the active page.
    static constexpr unsigned kProcessImageMessage = 0x400 + 45;  // WM_GRAPH_PROCESS_IMAGE

    explicit GraphPropPage(toolkit::DialogTemplate dialogTemplate);
    ~GraphPropPage() override;

    // Takes in the image; true when it was taken in.
    virtual bool ProcessImage(ZYNCameraContext* context, const ImageRecord* image);
    virtual void UpdateStatistics(int selectionStart, int selectionEnd);
    // The user is leaving this page for another.
    virtual void OnPageChanging();
    virtual void ResetData();
    // Fills data for drawing; false when there is nothing to draw.
    virtual bool GetGraphData(int selectionStart, int selectionEnd, GraphData& data);
    // The series position at a fraction (0..1) of the plot width; -1: this page has no selection.
    virtual int PositionFromFraction(double fraction);
    virtual std::string GetXAxisTitle() const;
    virtual std::string GetYAxisTitle() const;

    bool dataPresent() const { return dataPresent_; }
    int seriesLength() const { return seriesLength_; }
    int valueMaximum() const { return valueMax_; }
    int seriesCount() const { return seriesCount_; }
    // Series i as it is now (empty: not kept).
    const std::vector<std::uint32_t>& series(int i) const { return series_[static_cast<std::size_t>(i)]; }

  protected:
    // Asks the sheet to hand the stored image to the active page again.
    void requestProcessImage();
    void showError(const std::string& text);
    bool checked(int id) const;
    void setChecked(int id, bool checked);
    void setEnabled(int id, bool enabled);

    static constexpr const char* kUnexpectedFormat = "Unexpected pixel format.";
    static constexpr const char* kConversionFailed =
        "There was an unexpected error converting the input image. Please check the context and image.";

    std::string yTitle_ = "Value";
    std::string xTitle_ = "Index";
    os::TimedMutex mutex_;  // guards everything below
    bool dataPresent_ = false;
    int seriesLength_ = 0;
    int valueMax_ = 0;
    int seriesCount_ = 0;
    std::vector<std::vector<std::uint32_t>> series_;  // seriesCount_ entries; empty: none kept
};

}  // namespace graph
