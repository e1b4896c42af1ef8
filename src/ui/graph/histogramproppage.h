// The histogram page of the graph window: counts per channel, averaging over images, the percent
// scale and the statistics of one channel over a selected value range.
#pragma once

#include <array>

#include "ui/graph/graphproppage.h"
#include "ui/graph/histogram.h"

namespace graph {

class HistogramPropPage : public GraphPropPage {
  public:
    HistogramPropPage();

    bool ProcessImage(ZYNCameraContext* context, const ImageRecord* image) override;
    void UpdateStatistics(int selectionStart, int selectionEnd) override;
    void OnPageChanging() override;
    void ResetData() override;
    bool GetGraphData(int selectionStart, int selectionEnd, GraphData& data) override;
    int PositionFromFraction(double fraction) override;

    int binCount() const { return seriesLength_; }
    int imageCount() const { return imageCount_; }
    int maxPercent() const { return maxPercent_; }
    bool averaging() const { return averaging_; }
    // The summed count of a channel's bin.
    std::uint32_t count(Histogram::Channel channel, int bin) const;

    static const std::array<toolkit::Pen, Histogram::kChannels>& pens();

  protected:
    bool onInitDialog() override;

  private:
    void onReset();
    void onAverage();
    void onMaxPercentChanged();
    void zeroCounts();
    void restartFromStoredImage();
    // The channel whose statistics button is checked, or -1.
    int statisticsChannel() const;

    int byteCount_ = 0;
    int maxPercent_ = 100;
    int imageCount_ = 1;
    bool averaging_ = false;
    std::vector<std::uint8_t> converted_;
};

}  // namespace graph
