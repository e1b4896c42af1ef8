// The row/column plot page of the graph window: mean, minimum and maximum along every column (or
// row) of the image, per channel.
#pragma once

#include <array>

#include "ui/graph/graphproppage.h"
#include "ui/graph/rowcolprofile.h"

namespace graph {

class RowColPlotPropPage : public GraphPropPage {
  public:
    RowColPlotPropPage();

    bool ProcessImage(ZYNCameraContext* context, const ImageRecord* image) override;
    void OnPageChanging() override;
    void ResetData() override;
    bool GetGraphData(int selectionStart, int selectionEnd, GraphData& data) override;

    bool rowMode() const { return rowMode_; }
    bool colourLayout() const { return colourLayout_; }

    static const std::array<toolkit::Pen, RowColProfile::kSeries>& pens();
    // The check box of a profile channel and of a function.
    static int channelBox(int channel);
    static int functionBox(int function);

  protected:
    bool onInitDialog() override;

  private:
    void onDirection();
    void layoutSeries(bool colour, int length);

    bool rowMode_ = false;
    bool colourLayout_ = true;
    std::vector<std::uint8_t> converted_;
};

}  // namespace graph
