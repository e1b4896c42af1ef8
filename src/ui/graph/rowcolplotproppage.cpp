/*
 * Turns an incoming image into up to twelve series of numbers and hands the ticked ones to the
 * graph. ProcessImage picks the pixel format, lets layoutSeries size the buffers and has
 * RowColProfile fill them; GetGraphData later copies out the series whose channel and function
 * boxes are both checked. The two share series_, seriesLength_ and valueMax_ under mutex_, and
 * dataPresent_ says whether there is a profile to draw. A change of direction clears that flag and
 * asks for the image to be processed again.
 */
#include "ui/graph/rowcolplotproppage.h"

#include "resources/dialogs/dialogs.h"
#include "ui/graph/imageconversion.h"
#include "ui/toolkit/colour.h"

namespace graph {

using namespace dialogs::rowcolplot;
using toolkit::Colour;
using Ms = os::Milliseconds;

namespace {
// If the lock stays taken longer than this, the image or the redraw is skipped instead of holding
// up the caller.
constexpr Ms kImageWait{1};
constexpr Ms kResetWait{300};
}  // namespace

const std::array<toolkit::Pen, RowColProfile::kSeries>& RowColPlotPropPage::pens() {
    using toolkit::Pen;
    auto pen = [](int r, int g, int b) { return Pen{Pen::Style::Solid, 1, Colour::rgb(r, g, b)}; };
    // Indexed like the series, 3 x channel + function: entry 6 is the blue mean, and 7 and 8 are
    // the blue minimum and maximum, which share the paler shade.
    static const std::array<Pen, RowColProfile::kSeries> table = {
        pen(0, 0, 0),   pen(128, 128, 128), pen(128, 128, 128),  // grey
        pen(255, 0, 0), pen(255, 128, 128), pen(255, 128, 128),  // red
        pen(0, 0, 255), pen(128, 128, 255), pen(128, 128, 255),  // blue
        pen(0, 255, 0), pen(128, 255, 128), pen(128, 255, 128),  // green
    };
    return table;
}

// The profile's channels run grey, red, blue, green; each has the box of its own caption.
int RowColPlotPropPage::channelBox(int channel) {
    static constexpr int boxes[RowColProfile::kChannels] = {Grey, Red, Blue, Green};
    return boxes[channel];
}

int RowColPlotPropPage::functionBox(int function) {
    static constexpr int boxes[RowColProfile::kFunctions] = {Mean, Min, Max};
    return boxes[function];
}

RowColPlotPropPage::RowColPlotPropPage() : GraphPropPage(dialogs::kRowColPlotPage) {
    yTitle_ = "Value";
    xTitle_ = "Row";
    seriesLength_ = 1;
    seriesCount_ = RowColProfile::kSeries;
    series_.resize(RowColProfile::kSeries);
    route(Column, toolkit::Notify::Clicked, [this](const toolkit::Command&) { onDirection(); });
    route(Row, toolkit::Notify::Clicked, [this](const toolkit::Command&) { onDirection(); });
}

bool RowColPlotPropPage::onInitDialog() {
    setChecked(Grey, true);
    for (int id : {Red, Blue, Green}) setChecked(id, false);
    for (int id : {Mean, Min, Max}) setChecked(id, true);
    setChecked(Column, true);
    return true;
}

// Called with mutex_ held. Gives series_ the buffers the layout needs: series 0 to 2 alone for
// grey, all twelve for colour, zero-filled when newly made. Buffers that already fit are kept. For
// grey, the colour boxes are cleared and disabled along with their series.
void RowColPlotPropPage::layoutSeries(bool colour, int length) {
    const auto n = static_cast<std::size_t>(length);
    if (length != seriesLength_) {
        seriesLength_ = length;
        for (auto& s : series_) s = {};
        colourLayout_ = !colour;  // forces the rebuild below
    }
    // The emptiness test matters when the very first image is a colour one of length 1:
    // seriesLength_ starts at 1 and colourLayout_ at true, so both match although no buffer exists
    // yet.
    if (colour == colourLayout_ && !series_[0].empty()) return;
    if (!colour) {
        if (series_[0].empty()) {
            setEnabled(Grey, true);
            for (int i = 0; i < RowColProfile::kFunctions; ++i) series_[i].assign(n, 0u);
        }
        for (int i = RowColProfile::kFunctions; i < RowColProfile::kSeries; ++i) series_[i] = {};
        for (int id : {Red, Blue, Green}) {
            setChecked(id, false);
            setEnabled(id, false);
        }
    } else {
        for (int i = 0; i < RowColProfile::kSeries; ++i) {
            if (series_[i].empty()) series_[i].assign(n, 0u);
            setEnabled(channelBox(i / RowColProfile::kFunctions), true);
        }
    }
    colourLayout_ = colour;
}

bool RowColPlotPropPage::ProcessImage(ZYNCameraContext* context, const ImageRecord* image) {
    if (!image || !image->data) return false;
    std::string error;
    {
        os::TimedLock lock(mutex_, kImageWait);
        if (!lock) return false;
        const std::uint32_t format = image->pixelFormat;
        const std::uint8_t* pixels = image->data;
        int stride = image->rowIncrement;
        RowColProfile::Kind kind = RowColProfile::Kind::Bgru;
        int valueMax = 256;
        if (format == PixelFormatMono8) {
            kind = RowColProfile::Kind::Grey8;
        } else if (format == PixelFormatMono16) {
            kind = RowColProfile::Kind::Grey16;
            valueMax = 65536;
        } else if (format == PixelFormatBgru) {
        } else if (ImageConversion::isKnown(format)) {
            // The converted pixels are read as packed BGRU, so the stride becomes 4 x columns
            // whatever padding the source rows had.
            if (ImageConversion::toBgru(context, *image, converted_) != VistrelOk) error = kConversionFailed;
            pixels = converted_.data();
            stride = 4 * image->columns;
        } else {
            error = kUnexpectedFormat;
        }
        if (error.empty() && image->rows > 0 && image->columns > 0) {
            dataPresent_ = true;
            if (exists()) rowMode_ = checked(Row);
            xTitle_ = rowMode_ ? "Row" : "Column";
            valueMax_ = valueMax;
            const bool colour = kind == RowColProfile::Kind::Bgru;
            // Row mode gives one value per row: a 640 x 480 image makes series of 480 values, and
            // of 640 in column mode.
            layoutSeries(colour, rowMode_ ? image->rows : image->columns);
            RowColProfile::Outputs out{};
            // The pointers are taken after layoutSeries, which may have replaced the buffers. A
            // null tells compute to leave that series out.
            for (int i = 0; i < RowColProfile::kSeries; ++i)
                out[i] = series_[i].empty() ? nullptr : series_[i].data();
            RowColProfile::compute(pixels, image->rows, image->columns, stride, kind, rowMode_, out);
        }
        converted_.clear();
        converted_.shrink_to_fit();
    }
    if (!error.empty()) {
        showError(error);
        return false;
    }
    return dataPresent_;
}

bool RowColPlotPropPage::GetGraphData(int, int, GraphData& data) {
    os::TimedLock lock(mutex_, kImageWait);
    if (!lock || !dataPresent_) return false;
    data.series.assign(RowColProfile::kSeries, {});
    for (int i = 0; i < RowColProfile::kSeries; ++i) {
        if (series_[i].empty()) continue;
        if (checked(channelBox(i / RowColProfile::kFunctions)) &&
            checked(functionBox(i % RowColProfile::kFunctions)))
            data.series[i] = series_[i];
    }
    data.yMin = 0;
    data.yMax = valueMax_;
    data.yStep = 1;
    data.xMin = 0;
    data.xMax = seriesLength_;
    data.xGroup = 1;
    data.percentMax = -1;
    data.pens.assign(pens().begin(), pens().end());
    return true;
}

void RowColPlotPropPage::ResetData() {
    os::TimedLock lock(mutex_, kResetWait);
    if (!lock) return;
    dataPresent_ = false;
    // Only the values go to zero; the lengths stay, so the buffers still agree with seriesLength_
    // and colourLayout_.
    for (auto& s : series_) std::fill(s.begin(), s.end(), 0u);
}

void RowColPlotPropPage::OnPageChanging() {
    if (dataPresent_) requestProcessImage();
}

void RowColPlotPropPage::onDirection() {
    if (!dataPresent_) return;
    // Hides the profile of the old direction: GetGraphData returns false until ProcessImage has
    // made a new one.
    dataPresent_ = false;
    requestProcessImage();
}

}  // namespace graph
