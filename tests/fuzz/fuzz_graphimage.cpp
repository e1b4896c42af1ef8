// Image records of any size, pixel format and row increment posted to the graph window: the sheet's
// intake must refuse with 3 every record whose sizes do not describe its data, and keep the image it
// had; a record it takes is analysed by both pages (the histogram and the row/column plot) as the sheet
// hands it to them, drawn as their graph data, and the histogram's statistics are taken over a
// selection. The pages have no windows here, so the parts their check boxes switch on (hue, saturation
// and lightness; the row direction) are driven through the same arithmetic directly.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "fuzzinput.h"
#include "ui/graph/graphdata.h"
#include "ui/graph/graphpropsheet.h"
#include "ui/graph/histogram.h"
#include "ui/graph/histogramproppage.h"
#include "ui/graph/imageconversion.h"
#include "ui/graph/rowcolplotproppage.h"
#include "ui/graph/rowcolprofile.h"
#include "ui/toolkit/services.h"

using namespace graph;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

const std::uint32_t kFormats[] = {PixelFormatMono8,  PixelFormatYuv411,       PixelFormatYuv422,
                                  PixelFormatYuv444, PixelFormatRgb8,         PixelFormatMono16,
                                  PixelFormatRgb16,  PixelFormatSignedMono16, PixelFormatSignedRgb16,
                                  PixelFormatRaw8,   PixelFormatRaw16,        PixelFormatUnlabelled,
                                  PixelFormatBgru};

// The pages' error boxes ("Unexpected pixel format." and the like) are answered at once.
class Answering : public toolkit::MessageBoxService {
  public:
    toolkit::Answer ask(QWidget*, const toolkit::Question&) override { return toolkit::Answer::Ok; }
};

struct Window {
    Answering answers;
    HistogramPropPage histogram;
    RowColPlotPropPage rowCol;
    GraphPropSheet sheet;
    Window() {
        toolkit::Services::setMessageBox(&answers);
        check(sheet.createGraphWindow(histogram, rowCol) == GuiOk);
    }
};

Window& window() {
    static Window* w = new Window;  // for the whole run: each record meets the image stored before it
    return *w;
}

std::uint64_t hash(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// What the intake must take: data that exists, positive sizes, rows of at least the format's bits, and
// no more than the sheet's buffer holds.
bool describesItsData(const ImageRecord& r) {
    if (!r.data || r.rows <= 0 || r.columns <= 0 || r.rowIncrement <= 0) return false;
    const long long bits = static_cast<long long>(r.columns) * ImageConversion::bitsPerPixel(r.pixelFormat);
    if (static_cast<long long>(r.rowIncrement) * 8 < bits) return false;
    return static_cast<long long>(r.rows) * r.rowIncrement <=
           static_cast<long long>(GraphPropSheet::kImageBufferSize);
}

void statistics(const std::vector<std::uint32_t>& counts, int start, int end) {
    const int bins = static_cast<int>(counts.size());
    if (bins == 0) return;
    // The sheet's selections lie on the series, or are -1.
    start = start < 0 ? -1 : start % bins;
    end = end < 0 ? -1 : end % bins;
    (void)Histogram::statistics(counts.data(), bins, start, end);
    (void)Histogram::statistics(nullptr, bins, start, end);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)window();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    Window& w = window();
    FuzzInput input(bytes, size);
    const std::uint8_t flags = input.take<std::uint8_t>();
    ImageRecord record{};
    if (flags & 2) {
        // Any sizes at all, for the intake's arithmetic.
        record.rows = input.take<std::int32_t>();
        record.columns = input.take<std::int32_t>();
        record.rowIncrement = input.take<std::int32_t>();
    } else {
        record.rows = input.take<std::int8_t>();
        record.columns = input.take<std::int16_t>() % 600;
        record.rowIncrement = input.take<std::int16_t>() % 4000;
    }
    const std::uint8_t format = input.take<std::uint8_t>();
    record.pixelFormat = format < 13 * 16 ? kFormats[format % 13] : input.take<std::uint32_t>();
    const int selectionStart = input.take<std::int16_t>();
    const int selectionEnd = input.take<std::int16_t>();

    // The buffer holds what the record promises when the sheet could take it, else a little: a record
    // wrongly taken is then read past its end.
    const long long promised = record.rows > 0 && record.rowIncrement > 0
                                   ? static_cast<long long>(record.rows) * record.rowIncrement
                                   : 0;
    const bool fits = promised <= static_cast<long long>(GraphPropSheet::kImageBufferSize);
    if (fits && promised > (1 << 20)) return 0;  // large valid images: slow, and the tests cover them
    std::vector<std::uint8_t> pixels(fits ? static_cast<std::size_t>(promised) : 16);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = input.restSize() ? input.rest()[i % input.restSize()] : static_cast<std::uint8_t>(i);
    record.data = (flags & 1) ? nullptr : pixels.data();

    const ImageRecord before = w.sheet.storedImage();
    const std::size_t storedBytes =
        before.data ? static_cast<std::size_t>(before.rows) * static_cast<std::size_t>(before.rowIncrement)
                    : 0;
    const std::uint64_t storedHash = before.data ? hash(before.data, storedBytes) : 0;

    const GuiResult result = w.sheet.updateImage(nullptr, &record);
    const ImageRecord& stored = w.sheet.storedImage();
    if (!describesItsData(record)) {
        check(result == GuiInvalidArgument);
        check(stored.rows == before.rows && stored.columns == before.columns &&
              stored.rowIncrement == before.rowIncrement && stored.pixelFormat == before.pixelFormat &&
              stored.data == before.data);
        check(!stored.data || hash(stored.data, storedBytes) == storedHash);
        return 0;
    }
    check(result == GuiOk);
    check(stored.rows == record.rows && stored.columns == record.columns &&
          stored.rowIncrement == record.rowIncrement && stored.pixelFormat == record.pixelFormat);
    check(std::memcmp(stored.data, pixels.data(), pixels.size()) == 0);

    // The pages get the stored record; its data here is exactly as long as the record says, so that
    // reading past it is caught.
    std::vector<std::uint8_t> exact(stored.data, stored.data + pixels.size());
    ImageRecord handed = stored;
    handed.data = exact.data();
    GraphData data;
    if (w.histogram.ProcessImage(nullptr, &handed)) {
        check(w.histogram.GetGraphData(selectionStart, selectionEnd, data));
        const int bins = w.histogram.binCount();
        check(bins == 256 || bins == 65536);
        for (int c = 0; c < Histogram::kChannels; ++c) {
            const std::vector<std::uint32_t>& counts = w.histogram.series(c);
            check(counts.empty() || static_cast<int>(counts.size()) == bins);
            statistics(counts, selectionStart, selectionEnd);
        }
        (void)w.histogram.PositionFromFraction((selectionStart & 0x3FF) / 1023.0);
    }
    if (w.rowCol.ProcessImage(nullptr, &handed)) {
        check(w.rowCol.GetGraphData(selectionStart, selectionEnd, data));
        check(w.rowCol.seriesLength() == stored.columns);
        for (int i = 0; i < RowColProfile::kSeries; ++i) {
            const std::vector<std::uint32_t>& s = w.rowCol.series(i);
            check(s.empty() || static_cast<int>(s.size()) == stored.columns);
            for (std::uint32_t v : s) check(v < static_cast<std::uint32_t>(w.rowCol.valueMaximum()));
        }
    }

    // What the check boxes switch on, over the pixels as the pages read them.
    std::vector<std::uint8_t> bgru;
    const std::uint8_t* bgruPixels = nullptr;
    int stride = handed.rowIncrement;
    if (handed.pixelFormat == PixelFormatBgru) {
        bgruPixels = handed.data;
    } else if (ImageConversion::isKnown(handed.pixelFormat) &&
               !ImageConversion::isDirect(handed.pixelFormat) &&
               ImageConversion::toBgru(nullptr, handed, bgru) == VistrelOk) {
        bgruPixels = bgru.data();
        stride = 4 * handed.columns;
    }
    if (bgruPixels) {
        std::vector<std::vector<std::uint32_t>> counts(Histogram::kChannels, std::vector<std::uint32_t>(256));
        Histogram::Counts out{};
        for (int c = 0; c < Histogram::kChannels; ++c)
            out[c] = (flags & (4 << (c % 4))) ? nullptr : counts[c].data();
        const std::size_t n =
            handed.pixelFormat == PixelFormatBgru
                ? pixels.size() / 4
                : static_cast<std::size_t>(handed.rows) * static_cast<std::size_t>(handed.columns);
        Histogram::countBgru(bgruPixels, n, out, true);
        statistics(counts[Histogram::Hue], selectionStart, selectionEnd);
    }
    if (ImageConversion::isDirect(handed.pixelFormat) || bgruPixels) {
        const RowColProfile::Kind kind = handed.pixelFormat == PixelFormatMono8 ? RowColProfile::Kind::Grey8
                                         : handed.pixelFormat == PixelFormatMono16
                                             ? RowColProfile::Kind::Grey16
                                             : RowColProfile::Kind::Bgru;
        std::vector<std::vector<std::uint32_t>> rows(
            RowColProfile::kSeries, std::vector<std::uint32_t>(static_cast<std::size_t>(handed.rows)));
        RowColProfile::Outputs out{};
        for (int i = 0; i < RowColProfile::kSeries; ++i) out[i] = rows[i].data();
        RowColProfile::compute(bgruPixels ? bgruPixels : handed.data, handed.rows, handed.columns, stride,
                               kind, true, out);
    }
    return 0;
}
