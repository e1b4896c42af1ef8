// The graph window's costs on 2448 x 2048 images, each beside a baseline measured in the same run:
// a plain read of the same bytes (and OpenCV's calcHist and reduce where OpenCV is installed). The
// histogram is also measured as a stream delivers frames: each frame comes from a ring larger than the
// processor's cache, with a pause before it long enough for the slice pool's threads to fall asleep, so
// every frame pays for reading memory and for waking the pool; beside it one thread reads the same ring.
// The intake-to-plot run feeds the open window at 30 frames/s from a capture thread and counts how
// many frames it analysed; the peak resident memory of the process is reported after it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef ZYN_BENCH_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "ratios.h"
#include "ui/graph/graphdata.h"
#include "ui/graph/graphplot.h"
#include "ui/graph/graphpropsheet.h"
#include "ui/graph/histogram.h"
#include "ui/graph/histogramproppage.h"
#include "ui/graph/rowcolplotproppage.h"
#include "ui/graph/rowcolprofile.h"
#include "ui/graph/slicepool.h"
#include "ui/toolkit/image.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/window.h"

namespace {

// One Mono8 frame is 2048 x 2448 = 5,013,504 bytes and one Bgru frame is four times that. Both are
// multiples of 8, so the word-wise reads below leave no tail when they cover a whole frame.
constexpr int kRows = 2048;
constexpr int kColumns = 2448;

// A camera-like picture: a gradient with noise, so every bin is used and neighbouring bytes differ.
const std::vector<std::uint8_t>& mono8() {
    // Built on the first call and kept until the process exits, so pointers into it (cv::Mat,
    // ImageRecord) stay valid. The benchmarks fetch it before their loops, which keeps the
    // building out of the timing.
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(kRows) * kColumns);
        // A fixed seed gives the same bytes in every run, so results of different runs compare
        // like with like.
        std::mt19937 random(1);
        // The sum can pass 255 and is then wrapped by the mask. The last pixel with the largest
        // noise gives 255 + 244 + 31 = 530, stored as 530 - 512 = 18.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                v[static_cast<std::size_t>(r) * kColumns + c] =
                    static_cast<std::uint8_t>((r / 8 + c / 10 + random() % 32) & 0xFF);
        return v;
    }();
    return image;
}

// The colour counterpart of mono8(), four bytes per pixel in the order blue, green, red and a
// constant zero. It is built once, in the same way, from its own seed.
const std::vector<std::uint8_t>& bgru() {
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(kRows) * kColumns * 4);
        std::mt19937 random(2);
        for (std::size_t i = 0; i < v.size(); i += 4) {
            // The pixel index p stands for both coordinates: p / kColumns is the row and p %
            // kColumns the column. Blue follows the row, green the column and red their sum. The
            // casts wrap as in mono8(): the largest blue is 255 + 15 = 270, stored as 14.
            const std::size_t p = i / 4;
            v[i] = static_cast<std::uint8_t>(p / kColumns / 8 + random() % 16);
            v[i + 1] = static_cast<std::uint8_t>(p % kColumns / 10 + random() % 16);
            v[i + 2] = static_cast<std::uint8_t>((p % kColumns + p / kColumns) / 18 + random() % 16);
            v[i + 3] = 0;
        }
        return v;
    }();
    return image;
}

// The baseline for the single-image runs. It adds the bytes up as 64-bit words on the calling
// thread, so its time is that of reading memory or cache with almost no other work.
void plainRead(const std::vector<std::uint8_t>& bytes, benchmark::State& state) {
    for (auto _ : state) {
        std::uint64_t sum = 0;
        const std::size_t words = bytes.size() / 8;
        for (std::size_t i = 0; i < words; ++i) {
            std::uint64_t w;
            // memcpy reads the word without demanding alignment or breaking the aliasing rules,
            // and compilers turn it into a single load.
            std::memcpy(&w, bytes.data() + 8 * i, 8);
            sum += w;
        }
        // The sum has to count as used, or the compiler could drop the whole read loop.
        benchmark::DoNotOptimize(sum);
    }
    // Iterations times frame size lets the library print bytes per second, which compares runs
    // whose images differ in size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

void PlainRead_Mono8(benchmark::State& state) {
    plainRead(mono8(), state);
}
// UseRealTime bases the rate and the iteration count on wall time. By default the library takes
// the CPU time of the calling thread, which misses work done on other threads.
BENCHMARK(PlainRead_Mono8)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Histogram_Mono8(benchmark::State& state) {
    const auto& image = mono8();
    std::vector<std::uint32_t> grey(256);
    for (auto _ : state) {
        // The counters are cleared inside the timed loop, so each pass starts from zero. Clearing
        // 256 of them is small beside counting five million bytes.
        std::fill(grey.begin(), grey.end(), 0u);
        graph::Histogram::countBytes(image.data(), image.size(), grey.data());
        benchmark::DoNotOptimize(grey.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
}
BENCHMARK(Histogram_Mono8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Frames as a stream's ring holds them: more bytes than any cache of the machine.
constexpr std::size_t kRingFrames = 24;  // 24 x 5 MB
// The frames hold equal bytes in separate allocations, 24 x 5,013,504 = 120,324,096 bytes in all.
// They live until the process exits, so once a ring benchmark has run they are part of the peak
// memory that main prints.
std::vector<std::vector<std::uint8_t>>& ring() {
    static std::vector<std::vector<std::uint8_t>> frames(kRingFrames, mono8());
    return frames;
}

// Per-frame times of the ring runs, for the ratios.
struct FrameTimes {
    double totalSeconds = 0, slowestSeconds = 0;
    std::uint64_t frames = 0;
    std::vector<double> each;
    // Without frames the mean is 0, which avoids a division by zero.
    double mean() const { return frames ? totalSeconds / static_cast<double>(frames) : 0; }
    // Sorts a copy, so each keeps the order of arrival. The index is size * 99 / 100: 1000 times
    // give sorted[990], while 10 times give sorted[9], the slowest. With no times the result is 0.
    double percentile99() const {
        if (each.empty()) return 0;
        std::vector<double> sorted = each;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    }
};
// Filled by the ring benchmarks and read by main once they have finished. A frames count of 0
// tells main that the benchmark did not run, for instance because a filter left it out.
FrameTimes memoryReadTimes, pooledReadTimes, histogramTimes, oneThreadHistogramTimes;
// Enough ring frames for a stable 99th percentile (ten frames above it).
constexpr int kRingIterations = 1000;

// Runs work on the ring's next frame per iteration, with a pause outside the timing before each.
template <class Work>
void overRing(benchmark::State& state, FrameTimes& times, Work work) {
    // Fetched before the loop, so the first caller's cost of building the ring is not timed.
    auto& frames = ring();
    std::size_t next = 0;
    // The library can call a benchmark function more than once, for example for repetitions.
    // Starting afresh keeps the times of the latest call only.
    times = {};
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the pool's threads go to sleep
        state.ResumeTiming();
        // A second clock beside the library's, because the library gives totals and not the time
        // of a single frame, which the slowest frame and the percentile need. It starts after
        // ResumeTiming, so the sleep is not in it.
        const auto begin = std::chrono::steady_clock::now();
        work(frames[next]);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        times.totalSeconds += seconds;
        times.slowestSeconds = std::max(times.slowestSeconds, seconds);
        // Stored after the end time was taken, so a reallocation of the vector never counts
        // towards a frame's own time.
        times.each.push_back(seconds);
        ++times.frames;
        // Goes from frame 23 back to 0. A frame returns only after the other 23, about 115 MB,
        // have been read.
        next = (next + 1) % frames.size();
    }
    // The cast comes first so the product is computed in 64 bits: 1000 frames are 5,013,504,000
    // bytes, too many for 32.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kRows * kColumns);
    state.counters["slowest_frame_us"] = times.slowestSeconds * 1e6;
}

// A read of every word of the bytes: what any pass over a frame costs at least.
std::uint64_t sumOf(const std::uint8_t* data, std::size_t bytes) {
    // Trailing bytes that do not fill a word are skipped, and a length below 8 gives 0. Callers
    // that cut a frame into slices must therefore keep the slice lengths multiples of 8.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, data + i, 8);
        sum += w;
    }
    return sum;
}

void MemoryRead_OneThread_Ring(benchmark::State& state) {
    overRing(state, memoryReadTimes,
             [](const std::vector<std::uint8_t>& bytes) { benchmark::DoNotOptimize(sumOf(bytes.data(), bytes.size())); });
}
// The fixed count replaces the library's own search for one, so the percentile rests on a known
// number of frames.
BENCHMARK(MemoryRead_OneThread_Ring)->Unit(benchmark::kMicrosecond)->Iterations(kRingIterations);

// The same read on the histogram's threads (the process's slice pool), in as many slices.
void MemoryRead_PoolThreads_Ring(benchmark::State& state) {
    graph::SlicePool& pool = graph::SlicePool::shared();
    overRing(state, pooledReadTimes, [&](const std::vector<std::uint8_t>& bytes) {
        const int slices = pool.slicesFor(bytes.size(), 64 * 1024);
        // One element per slice, so no two slices write the same one and no lock is needed.
        std::vector<std::uint64_t> sums(static_cast<std::size_t>(slices));
        // Rounds the slice length up to a multiple of 8, so sumOf skips nothing at the seams. With
        // 5 slices, 5,013,504 / 5 = 1,002,700 becomes 1,002,704, and the last slice gets the
        // remaining 1,002,688 bytes.
        const std::size_t each = (bytes.size() / static_cast<std::size_t>(slices) + 7) / 8 * 8;
        // The lambda refers to locals of this call, so the code relies on run returning only when
        // every slice is done.
        pool.run(slices, [&](int s) {
            // Rounding up can place a late slice's start beyond the end. Clamping it keeps the
            // unsigned bytes.size() - from from wrapping round; such a slice reads 0 bytes.
            const std::size_t from = std::min(bytes.size(), each * static_cast<std::size_t>(s));
            sums[static_cast<std::size_t>(s)] = sumOf(bytes.data() + from, std::min(each, bytes.size() - from));
        });
        benchmark::DoNotOptimize(sums.data());
    });
}
BENCHMARK(MemoryRead_PoolThreads_Ring)->Unit(benchmark::kMicrosecond)->Iterations(kRingIterations);

// main divides the pooled read's mean frame by this one's mean frame. A read of 400 us beside a
// histogram of 800 us gives 0.5, the lowest ratio that meets the goal.
void Histogram_Mono8_Ring(benchmark::State& state) {
    std::vector<std::uint32_t> grey(256);
    overRing(state, histogramTimes, [&](const std::vector<std::uint8_t>& bytes) {
        std::fill(grey.begin(), grey.end(), 0u);
        graph::Histogram::countBytes(bytes.data(), bytes.size(), grey.data());
        benchmark::DoNotOptimize(grey.data());
    });
}
BENCHMARK(Histogram_Mono8_Ring)->Unit(benchmark::kMicrosecond)->Iterations(kRingIterations);

// The same loop as Histogram_Mono8_Ring with countBytesHere in place of countBytes. Its mean frame
// is what main holds the pooled histogram's 99th percentile against.
void Histogram_Mono8_OneThread_Ring(benchmark::State& state) {
    std::vector<std::uint32_t> grey(256);
    overRing(state, oneThreadHistogramTimes, [&](const std::vector<std::uint8_t>& bytes) {
        std::fill(grey.begin(), grey.end(), 0u);
        graph::Histogram::countBytesHere(bytes.data(), bytes.size(), grey.data());
        benchmark::DoNotOptimize(grey.data());
    });
}
BENCHMARK(Histogram_Mono8_OneThread_Ring)->Unit(benchmark::kMicrosecond)->Iterations(kRingIterations);

#ifdef ZYN_BENCH_HAVE_OPENCV
void OpenCvCalcHist_Mono8(benchmark::State& state) {
    const auto& image = mono8();
    // This constructor wraps the existing bytes and copies nothing. It takes a non-const pointer,
    // hence the cast; calcHist only reads the image.
    const cv::Mat mat(kRows, kColumns, CV_8UC1, const_cast<std::uint8_t*>(image.data()));
    const int channels[] = {0};
    const int size[] = {256};
    // The upper bound is exclusive, so 0 to 256 in 256 bins gives each byte value a bin of its
    // own, 255 included.
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat hist;
    for (auto _ : state) {
        cv::calcHist(&mat, 1, channels, cv::Mat(), hist, 1, size, ranges);
        benchmark::DoNotOptimize(hist.data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
}
BENCHMARK(OpenCvCalcHist_Mono8)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

void PlainRead_Bgru(benchmark::State& state) {
    plainRead(bgru(), state);
}
BENCHMARK(PlainRead_Bgru)->Unit(benchmark::kMicrosecond)->UseRealTime();

void histogramBgru(benchmark::State& state, bool hsl) {
    const auto& image = bgru();
    std::vector<std::vector<std::uint32_t>> c(graph::Histogram::kChannels, std::vector<std::uint32_t>(256));
    graph::Histogram::Counts counts{};
    // The table holds raw pointers into the vectors of c, so these must not be resized while it is
    // in use.
    for (int i = 0; i < graph::Histogram::kChannels; ++i) counts[i] = c[i].data();
    for (auto _ : state) {
        // Every series is cleared whether or not hsl is set, so the two variants differ only in
        // the counting.
        for (auto& s : c) std::fill(s.begin(), s.end(), 0u);
        // The second argument is a number of pixels, not bytes, hence the division by 4.
        graph::Histogram::countBgru(image.data(), image.size() / 4, counts, hsl);
        benchmark::DoNotOptimize(c[0].data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
}
void Histogram_Bgru_FourChannels(benchmark::State& state) {
    histogramBgru(state, false);
}
void Histogram_Bgru_AllSevenSeries(benchmark::State& state) {
    histogramBgru(state, true);
}
BENCHMARK(Histogram_Bgru_FourChannels)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Histogram_Bgru_AllSevenSeries)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef ZYN_BENCH_HAVE_OPENCV
// The same seven series by OpenCV: the three colour planes, grey, and hue, lightness and saturation
// over the full 0-255 hue range.
void OpenCvCalcHist_Bgru_AllSevenSeries(benchmark::State& state) {
    const auto& image = bgru();
    const cv::Mat mat(kRows, kColumns, CV_8UC4, const_cast<std::uint8_t*>(image.data()));
    const int size[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat bgr, grey, hls, hist[7];
    for (auto _ : state) {
        // One channel per call, with ch as the channel index. Channel 3, the constant byte, is not
        // counted.
        for (int ch = 0; ch < 3; ++ch) cv::calcHist(&mat, 1, &ch, cv::Mat(), hist[ch], 1, size, ranges);
        cv::cvtColor(mat, grey, cv::COLOR_BGRA2GRAY);
        const int zero = 0;
        cv::calcHist(&grey, 1, &zero, cv::Mat(), hist[3], 1, size, ranges);
        cv::cvtColor(mat, bgr, cv::COLOR_BGRA2BGR);
        cv::cvtColor(bgr, hls, cv::COLOR_BGR2HLS_FULL);
        // Planes 0 to 2 are hue, lightness and saturation and go to hist[4] to hist[6], after the
        // colours in 0 to 2 and grey in 3.
        for (int ch = 0; ch < 3; ++ch) cv::calcHist(&hls, 1, &ch, cv::Mat(), hist[4 + ch], 1, size, ranges);
        benchmark::DoNotOptimize(hist[6].data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
}
BENCHMARK(OpenCvCalcHist_Bgru_AllSevenSeries)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

void profile(benchmark::State& state, graph::RowColProfile::Kind kind, bool rows) {
    const bool colour = kind == graph::RowColProfile::Kind::Bgru;
    // Both functions return references of the same type, so the conditional yields a reference and
    // no image is copied.
    const auto& image = colour ? bgru() : mono8();
    // Bytes from one row to the next: 2448 for grey and 9792 for Bgru, with no padding.
    const int stride = colour ? 4 * kColumns : kColumns;
    std::vector<std::vector<std::uint32_t>> series(graph::RowColProfile::kSeries,
                                                   std::vector<std::uint32_t>(rows ? kRows : kColumns));
    graph::RowColProfile::Outputs out{};
    // Grey images get the first three outputs only; the other entries stay as out{} initialised
    // them.
    for (int i = 0; i < (colour ? graph::RowColProfile::kSeries : 3); ++i) out[i] = series[i].data();
    for (auto _ : state) {
        graph::RowColProfile::compute(image.data(), kRows, kColumns, stride, kind, rows, out);
        benchmark::DoNotOptimize(series[0].data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
}
void Profile_Mono8_Columns(benchmark::State& s) {
    profile(s, graph::RowColProfile::Kind::Grey8, false);
}
void Profile_Mono8_Rows(benchmark::State& s) {
    profile(s, graph::RowColProfile::Kind::Grey8, true);
}
void Profile_Bgru_Columns(benchmark::State& s) {
    profile(s, graph::RowColProfile::Kind::Bgru, false);
}
void Profile_Bgru_Rows(benchmark::State& s) {
    profile(s, graph::RowColProfile::Kind::Bgru, true);
}
BENCHMARK(Profile_Mono8_Columns)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Profile_Mono8_Rows)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Profile_Bgru_Columns)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Profile_Bgru_Rows)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef ZYN_BENCH_HAVE_OPENCV
void OpenCvReduce_Mono8_Columns(benchmark::State& state) {
    const auto& image = mono8();
    const cv::Mat mat(kRows, kColumns, CV_8UC1, const_cast<std::uint8_t*>(image.data()));
    cv::Mat mean, mn, mx;
    for (auto _ : state) {
        // Dimension 0 collapses the rows, leaving one value per column. The averages are stored as
        // 32-bit integers, while minimum and maximum keep the 8-bit type of the source.
        cv::reduce(mat, mean, 0, cv::REDUCE_AVG, CV_32S);
        cv::reduce(mat, mn, 0, cv::REDUCE_MIN);
        cv::reduce(mat, mx, 0, cv::REDUCE_MAX);
        benchmark::DoNotOptimize(mean.data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
}
BENCHMARK(OpenCvReduce_Mono8_Columns)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Dimension 0 gives one result per column and 1 gives one per row. For a colour image reduce
// treats all four channels separately, the constant one included.
void openCvReduce(benchmark::State& state, bool colour, int dimension) {
    const auto& image = colour ? bgru() : mono8();
    const cv::Mat mat(kRows, kColumns, colour ? CV_8UC4 : CV_8UC1, const_cast<std::uint8_t*>(image.data()));
    cv::Mat grey, mean, mn, mx, greyMean, greyMin, greyMax;
    for (auto _ : state) {
        cv::reduce(mat, mean, dimension, cv::REDUCE_AVG, CV_32S);
        cv::reduce(mat, mn, dimension, cv::REDUCE_MIN);
        cv::reduce(mat, mx, dimension, cv::REDUCE_MAX);
        if (colour) {
            // The grey series of the profile, from the grey image.
            cv::cvtColor(mat, grey, cv::COLOR_BGRA2GRAY);
            cv::reduce(grey, greyMean, dimension, cv::REDUCE_AVG, CV_32S);
            cv::reduce(grey, greyMin, dimension, cv::REDUCE_MIN);
            cv::reduce(grey, greyMax, dimension, cv::REDUCE_MAX);
        }
        benchmark::DoNotOptimize(mean.data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
}
void OpenCvReduce_Mono8_Rows(benchmark::State& s) {
    openCvReduce(s, false, 1);
}
void OpenCvReduce_Bgru_Columns(benchmark::State& s) {
    openCvReduce(s, true, 0);
}
void OpenCvReduce_Bgru_Rows(benchmark::State& s) {
    openCvReduce(s, true, 1);
}
BENCHMARK(OpenCvReduce_Mono8_Rows)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(OpenCvReduce_Bgru_Columns)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(OpenCvReduce_Bgru_Rows)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

// The histogram page, counting how many images it took in.
class CountingHistogram : public graph::HistogramPropPage {
  public:
    // The base class does the work; only images it accepts are counted, as the bool adds 1 or 0.
    bool ProcessImage(ZYNCameraContext* context, const ImageRecord* image) override {
        const bool taken = HistogramPropPage::ProcessImage(context, image);
        analysed += taken;
        return taken;
    }
    int analysed = 0;
};

ImageRecord mono8Record() {
    ImageRecord r{};
    r.rows = kRows;
    r.columns = kColumns;
    r.rowIncrement = kColumns;
    r.pixelFormat = PixelFormatMono8;
    // The record borrows the bytes of mono8() and owns nothing. The field is non-const, hence the
    // cast.
    r.data = const_cast<std::uint8_t*>(mono8().data());
    return r;
}

// One frame through the whole path on the window thread: copy in, analyse, draw the plot.
void Window_IntakeToPlot_Mono8(benchmark::State& state) {
    toolkit::Window host{toolkit::DialogTemplate(1, "Host", {100, 60})};
    CountingHistogram histogram;
    graph::RowColPlotPropPage rowCol;
    // Locals are destroyed in reverse order, so the sheet goes before the two pages it was given
    // and before the host.
    graph::GraphPropSheet sheet;
    host.create();
    sheet.createGraphWindow(histogram, rowCol);
    sheet.toggleWindowState(host.handle());
    sheet.setClientSize(1200, 900);
    const ImageRecord record = mono8Record();
    for (auto _ : state) {
        sheet.updateImage(nullptr, &record);
        // Events are handled between intake and drawing, so that work posted to the window thread
        // falls within the same iteration.
        QCoreApplication::processEvents();
        sheet.invalidate(sheet.graphRect());
        sheet.updateNow();
    }
    state.counters["analysed"] = histogram.analysed;
    // Undoes the toggle made before the loop, while the host and both pages still exist.
    sheet.toggleWindowState(host.handle());
}
BENCHMARK(Window_IntakeToPlot_Mono8)->Unit(benchmark::kMillisecond);

// A capture thread hands in 30 frames/s for three seconds while the window thread runs its event loop
// with the 5 ms redraw timer; every frame that arrives while the window is idle should be analysed.
void Window_ThirtyFramesPerSecond_Mono8(benchmark::State& state) {
    toolkit::Window host{toolkit::DialogTemplate(1, "Host", {100, 60})};
    CountingHistogram histogram;
    graph::RowColPlotPropPage rowCol;
    graph::GraphPropSheet sheet;
    host.create();
    sheet.createGraphWindow(histogram, rowCol);
    sheet.toggleWindowState(host.handle());
    sheet.setClientSize(1200, 900);
    const ImageRecord record = mono8Record();
    // A plain int is enough: the capture thread alone changes it, and this thread reads it only
    // after the join.
    int handedIn = 0;
    for (auto _ : state) {
        // Atomic because the capture thread sets it while the window thread polls it.
        std::atomic<bool> done{false};
        std::thread capture([&] {
            auto next = std::chrono::steady_clock::now();
            for (int i = 0; i < 90; ++i) {
                sheet.updateImage(nullptr, &record);
                ++handedIn;
                // Each deadline is counted from the previous deadline and not from the current
                // time, so late wake-ups do not add up. 90 steps of 33,333 us make 2.99997 s.
                // After a slow updateImage the sleep is shorter, or returns at once, until the
                // schedule is met again.
                next += std::chrono::microseconds(33333);
                std::this_thread::sleep_until(next);
            }
            done = true;
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The thread uses locals of this iteration by reference, so it must have ended before they
        // go out of scope.
        capture.join();
        // One more pass for events still queued when the loop saw done, so a late frame can be
        // counted.
        QCoreApplication::processEvents();
    }
    state.counters["handedIn"] = handedIn;
    state.counters["analysed"] = histogram.analysed;
    state.counters["dropped"] = handedIn - histogram.analysed;
    sheet.toggleWindowState(host.handle());
}
// One iteration already lasts about three seconds and hands in 90 frames.
BENCHMARK(Window_ThirtyFramesPerSecond_Mono8)->Unit(benchmark::kMillisecond)->Iterations(1);

// Reads the kernel's high-water mark of resident memory on Linux. It covers the whole process, so
// it depends on which benchmarks ran. The result is -1 if the file or the line is absent.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // rfind with position 0 matches only at the start of the line. The number begins after the six
    // characters of the key; strtol skips the blanks and stops before the unit, so "VmHWM:  5000
    // kB" gives 5000.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform on construction. The final 0 keeps
    // a value the caller has already set.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Takes the library's own flags, such as the filter, out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The histogram beside a read of the same ring on the same threads; its 99th-percentile frame
    // beside the one-thread histogram's mean frame.
    if (pooledReadTimes.frames && histogramTimes.frames)
        benchratio::report("histogram_vs_memory_read_same_threads",
                           "histogram of ring frames / read of them, same threads:",
                           pooledReadTimes.mean() / histogramTimes.mean(), 0.5, benchratio::Goal::AtLeast);
    else
        benchratio::notRun("histogram_vs_memory_read_same_threads", "its benchmarks did not run");
    // A 99th percentile of 900 us beside a one-thread mean of 1000 us gives 0.9, within the limit
    // of 1.0. Both counts are checked first, because the mean of a benchmark that did not run is 0
    // and cannot be a divisor.
    if (histogramTimes.frames && oneThreadHistogramTimes.frames)
        benchratio::report("histogram_p99_frame_vs_one_thread",
                           "99th-percentile histogram frame / one-thread histogram frame:",
                           histogramTimes.percentile99() / oneThreadHistogramTimes.mean(), 1.0,
                           benchratio::Goal::AtMost);
    else
        benchratio::notRun("histogram_p99_frame_vs_one_thread", "its benchmarks did not run");
    std::printf("peak resident memory: %ld kB\n", peakResidentKb());
    return 0;
}
