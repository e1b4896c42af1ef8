/*
 * Counts incoming images into bins per channel and serves them as curves and statistics texts.
 * ProcessImage converts the image if needed, fits controls and bins to its format and adds its
 * counts; GetGraphData later divides the sums by the number of images and refreshes the
 * statistics. Both take mutex_, as do the user's actions, since they share the bins, the image
 * count and the flag that says data is present. Reset, averaging and scale changes clear that flag
 * and request the stored image again, so the next drawing waits for a fresh ProcessImage.
 */
#include "ui/graph/histogramproppage.h"

#include <charconv>
#include <cstring>

#include "resources/dialogs/dialogs.h"
#include "ui/graph/imageconversion.h"
#include "ui/toolkit/colour.h"
#include "ui/toolkit/control.h"

namespace graph {

using namespace dialogs::histogram;
using toolkit::Colour;
using Ms = os::Milliseconds;

namespace {
// Control ids are formed as base + channel, so the dialog's ids must run in the order of
// Histogram::Channel without gaps.
constexpr int kDisplay = DisplayGrey;        // + channel
constexpr int kStatistics = StatisticsGrey;  // + channel
// An image or redraw that cannot get the lock within 1 ms is skipped, while a user's action waits
// up to 5 s before it is dropped.
constexpr Ms kImageWait{1};
constexpr Ms kResetWait{500};
constexpr Ms kUserWait{5000};
}  // namespace

const std::array<toolkit::Pen, Histogram::kChannels>& HistogramPropPage::pens() {
    using toolkit::Pen;
    // In the order of Histogram::Channel, because GetGraphData hands the pens out beside series in
    // that order.
    static const std::array<Pen, Histogram::kChannels> table = {
        Pen{Pen::Style::Solid, 1, Colour::rgb(128, 128, 128)},
        Pen{Pen::Style::Solid, 1, Colour::rgb(255, 0, 0)},
        Pen{Pen::Style::Solid, 1, Colour::rgb(0, 255, 0)},
        Pen{Pen::Style::Solid, 1, Colour::rgb(0, 0, 255)},
        Pen{Pen::Style::Solid, 1, Colour::rgb(255, 150, 0)},
        Pen{Pen::Style::Solid, 1, Colour::rgb(0, 255, 255)},
        Pen{Pen::Style::Solid, 1, Colour::rgb(255, 0, 255)},
    };
    return table;
}

HistogramPropPage::HistogramPropPage() : GraphPropPage(dialogs::kHistogramPage) {
    yTitle_ = "Count";
    xTitle_ = "Value";
    seriesCount_ = Histogram::kChannels;
    series_.resize(Histogram::kChannels);
    route(Reset, toolkit::Notify::Clicked, [this](const toolkit::Command&) { onReset(); });
    // Hue, saturation and lightness are counted only while one of their boxes is ticked, so a
    // click has to recount; otherwise a newly shown curve would stay empty until the next image.
    for (int c = 0; c < Histogram::kChannels; ++c)
        route(kDisplay + c, toolkit::Notify::Clicked, [this](const toolkit::Command&) { onReset(); });
    route(Average, toolkit::Notify::Clicked, [this](const toolkit::Command&) { onAverage(); });
    route(MaxPercent, toolkit::Notify::Changed, [this](const toolkit::Command&) { onMaxPercentChanged(); });
}

bool HistogramPropPage::onInitDialog() {
    for (int c = Histogram::Grey; c <= Histogram::Blue; ++c) setChecked(kDisplay + c, true);
    averaging_ = false;
    setChecked(Average, false);
    return true;
}

std::uint32_t HistogramPropPage::count(Histogram::Channel channel, int bin) const {
    const auto& s = series_[channel];
    return bin >= 0 && static_cast<std::size_t>(bin) < s.size() ? s[static_cast<std::size_t>(bin)] : 0;
}

// Keeps the tables' size, so seriesLength_ stays true and the next image of the same depth reuses
// them. Callers hold mutex_.
void HistogramPropPage::zeroCounts() {
    for (auto& s : series_) std::fill(s.begin(), s.end(), 0u);
}

void HistogramPropPage::restartFromStoredImage() {
    // Without a counted image there is nothing to repeat, and a second call before the recount
    // does nothing. The flag is cleared before the request because ProcessImage sets it again.
    if (!dataPresent_) return;
    dataPresent_ = false;
    requestProcessImage();
}

bool HistogramPropPage::ProcessImage(ZYNCameraContext* context, const ImageRecord* image) {
    if (!image || !image->data) return false;
    std::string error;
    {
        os::TimedLock lock(mutex_, kImageWait);
        if (!lock) return false;
        const std::uint32_t format = image->pixelFormat;
        const int byteCount = image->rowIncrement * image->rows;
        const std::uint8_t* pixels = image->data;
        int bins = 256;
        long long pixelCount = 0;
        bool colour = true;
        if (format == PixelFormatMono8) {
            pixelCount = byteCount;
            colour = false;
        } else if (format == PixelFormatMono16) {
            bins = 65536;
            pixelCount = byteCount / 2;
            colour = false;
        } else if (format == PixelFormatBgru) {
            pixelCount = byteCount / 4;
        } else if (ImageConversion::isKnown(format)) {
            pixelCount = static_cast<long long>(image->rows) * image->columns;
            if (ImageConversion::toBgru(context, *image, converted_) != VistrelOk) error = kConversionFailed;
            pixels = converted_.data();
        } else {
            error = kUnexpectedFormat;
        }
        if (error.empty()) {
            dataPresent_ = true;
            byteCount_ = byteCount;
            // The top of the count axis, as a share of the pixels: 25 percent of 640 x 480 =
            // 307200 pixels is 76800.
            valueMax_ = static_cast<int>(maxPercent_ / 100.0 * static_cast<double>(pixelCount));

            setEnabled(kDisplay + Histogram::Grey, true);
            setEnabled(kStatistics + Histogram::Grey, true);
            // A mono image leaves only grey usable. The colour boxes are unticked as well, since
            // GetGraphData draws by the tick; a later colour image enables them but does not tick
            // them again.
            for (int c = Histogram::Red; c < Histogram::kChannels; ++c) {
                if (!colour) setChecked(kDisplay + c, false);
                setEnabled(kDisplay + c, colour);
                setEnabled(kStatistics + c, colour);
            }
            if (format == PixelFormatMono16) {
                for (int id : {Bin8, Bin10, Bin12}) setEnabled(id, true);
            } else {
                setChecked(Bin8, true);
                setEnabled(Bin10, false);
                setEnabled(Bin12, false);
            }

            if (bins == seriesLength_) {
                // onAverage leaves imageCount_ at 0, so the first averaged image makes it 1 and
                // the divisor matches the images summed. A change of bin count starts over even
                // while averaging, as sums over different bins cannot be mixed.
                if (averaging_) {
                    ++imageCount_;
                } else {
                    imageCount_ = 1;
                    zeroCounts();
                }
            } else {
                for (auto& s : series_) s.assign(static_cast<std::size_t>(bins), 0u);
                seriesLength_ = bins;
                imageCount_ = 1;
            }

            if (!colour) {
                std::uint32_t* grey = series_[Histogram::Grey].data();
                if (format == PixelFormatMono16 && image->rowIncrement == 2 * image->columns)
                    Histogram::countWords(pixels, static_cast<std::size_t>(byteCount) / 2, grey);
                else
                    Histogram::countBytes(pixels, static_cast<std::size_t>(byteCount), grey);
            } else {
                // One ticked box is enough to have all three counted. With none ticked, countBgru
                // can take its shorter loop for the four plain channels.
                const bool hsl = checked(kDisplay + Histogram::Hue) ||
                                 checked(kDisplay + Histogram::Saturation) ||
                                 checked(kDisplay + Histogram::Lightness);
                Histogram::Counts counts{};
                for (int c = 0; c < Histogram::kChannels; ++c) counts[c] = series_[c].data();
                Histogram::countBgru(pixels, static_cast<std::size_t>(pixelCount), counts, hsl);
            }
        }
        // A converted image takes 4 bytes per pixel, and clear alone would keep that memory
        // reserved.
        converted_.clear();
        converted_.shrink_to_fit();
    }
    // Shown after the page's data is released, so the window keeps drawing behind the box.
    if (!error.empty()) {
        showError(error);
        return false;
    }
    return true;
}

bool HistogramPropPage::GetGraphData(int selectionStart, int selectionEnd, GraphData& data) {
    os::TimedLock lock(mutex_, kImageWait);
    // After a restart the counts hold no image until the stored one is counted again: nothing to draw.
    if (!lock || !dataPresent_ || imageCount_ <= 0) return false;
    // Groups the 65536 bins of a 16-bit image: 65536 / 64 = 1024 steps for 10 bits, 65536 / 16 =
    // 4096 for 12.
    data.xGroup = checked(Bin10) ? 64 : checked(Bin12) ? 16 : 1;
    data.series.assign(Histogram::kChannels, {});
    const auto divisor = static_cast<std::uint32_t>(imageCount_);
    for (int c = 0; c < Histogram::kChannels; ++c) {
        if (!checked(kDisplay + c)) continue;
        const auto& counts = series_[c];
        auto& out = data.series[c];
        out.resize(counts.size());
        // Whole-number average that drops the fraction: 7 counts over 3 images draw as 2. The
        // check of imageCount_ above rules out a zero divisor.
        for (std::size_t i = 0; i < counts.size(); ++i) out[i] = counts[i] / divisor;
    }
    data.yMin = 0;
    data.yMax = valueMax_;
    data.yStep = 1;
    data.xMin = 0;
    data.xMax = seriesLength_;
    data.percentMax = maxPercent_;
    data.pens.assign(pens().begin(), pens().end());
    UpdateStatistics(selectionStart, selectionEnd);
    return true;
}

int HistogramPropPage::statisticsChannel() const {
    for (int c = 0; c < Histogram::kChannels; ++c)
        if (checked(kStatistics + c)) return c;
    return -1;
}

void HistogramPropPage::UpdateStatistics(int selectionStart, int selectionEnd) {
    os::TimedLock lock(mutex_, kImageWait);  // recursive: GetGraphData already holds it
    if (!lock || !exists()) return;
    const int channel = statisticsChannel();
    const std::uint32_t* counts =
        channel >= 0 && !series_[channel].empty() ? series_[channel].data() : nullptr;
    // Works on the sums, not the averages: mean, median and percentages are the same at either
    // scale, and no fraction is lost.
    const Histogram::Statistics s =
        Histogram::statistics(counts, seriesLength_, selectionStart, selectionEnd);
    const std::pair<int, const std::string*> fields[] = {
        {ValueRange, &s.valueRange}, {Mean, &s.mean},   {Median, &s.median},
        {Before, &s.before},         {After, &s.after}, {Contained, &s.contained},
    };
    // This runs with each drawn graph, so only texts that changed are written.
    for (const auto& [id, text] : fields)
        if (toolkit::Control* c = item(id); c && c->text() != *text) c->setText(*text);
}

int HistogramPropPage::PositionFromFraction(double fraction) {
    // Scaling by the last index keeps fraction 1 inside the table: with 256 bins, 1.0 gives 255
    // and 0.5 gives 127.
    return static_cast<int>((seriesLength_ - 1) * fraction);
}

void HistogramPropPage::OnPageChanging() {
    os::TimedLock lock(mutex_, kUserWait);
    if (!lock) return;
    // The old sums may stay, because with averaging off the next ProcessImage either zeroes or
    // reassigns the tables before counting.
    imageCount_ = 1;
    averaging_ = false;
    setChecked(Average, false);
    if (dataPresent_) requestProcessImage();
}

void HistogramPropPage::ResetData() {
    os::TimedLock lock(mutex_, kResetWait);
    if (!lock) return;
    // Unlike onReset this does not request the stored image, so the page stays blank until
    // ProcessImage is next called.
    dataPresent_ = false;
    zeroCounts();
}

void HistogramPropPage::onReset() {
    os::TimedLock lock(mutex_, kUserWait);
    if (!lock) return;
    imageCount_ = 0;
    zeroCounts();
    restartFromStoredImage();
}

void HistogramPropPage::onAverage() {
    os::TimedLock lock(mutex_, kUserWait);
    if (!lock) return;
    imageCount_ = 0;
    averaging_ = checked(Average);
    zeroCounts();
    restartFromStoredImage();
}

void HistogramPropPage::onMaxPercentChanged() {
    os::TimedLock lock(mutex_, kUserWait);
    if (!lock) return;
    const toolkit::Control* edit = item(MaxPercent);
    const std::string text = edit ? edit->text().substr(0, 31) : std::string();
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number from 1 to 100; anything else means full scale. 50 is taken
    // as it is, while 0, 101, 50% and an empty field all give 100.
    maxPercent_ =
        ec == std::errc() && end == text.data() + text.size() && value >= 1 && value <= 100 ? value : 100;
    // valueMax_ is worked out in ProcessImage, so the new scale shows only after the stored image
    // has been processed again.
    restartFromStoredImage();
}

}  // namespace graph
