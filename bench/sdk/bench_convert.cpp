// vistrelConvertImage on 2448 x 2048 frames: Raw8 (Bayer), 4:2:2 YUV, Mono8 and RGB8 to BGRU, against a
// memcpy of the 20 MB output (the floor of any conversion) and, when OpenCV is installed, its cvtColor
// on the same data: with OpenCV's default threads against ours as hosts call it (the process's slice
// pool), and with one OpenCV thread against our conversion on the caller's thread alone. The goal
// ratios come from ours and OpenCV's measured by turns, with their spread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#include "ratios.h"
#include "sdk/convert/imageconverter.h"

#ifdef ZYN_BENCH_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times conversions to a four-byte format beside a plain copy of the same output size. All
// benchmarks share one set of random frames and write into the same output buffer. Each row of
// kConversions is registered as several benchmarks named by the row's stem and a suffix;
// RatioReporter files the times under those names, and main builds the same names to look them up.
// A suffix changed in one place and not the other would silently drop its ratio.
constexpr int kRows = 2048;
constexpr int kColumns = 2448;

struct Frames {
    std::vector<std::uint8_t> raw8, yuv422, mono8, rgb8;
    std::vector<std::uint8_t> bgru;
    std::vector<std::uint8_t> copySource;
};

// Built on the first call, which each benchmark makes before its timed loop, so the filling is not
// measured. With 5,013,504 pixels, raw8 and mono8 take that many bytes, yuv422 10,027,008, rgb8
// 15,040,512 and bgru 20,054,016.
Frames& frames() {
    static Frames f = [] {
        Frames made;
        // The fixed seed gives the same bytes in every run, so timings of different runs compare
        // like with like.
        std::mt19937 random(7);
        auto fill = [&](std::vector<std::uint8_t>& v, std::size_t n) {
            v.resize(n);
            for (auto& b : v) b = static_cast<std::uint8_t>(random());
        };
        const std::size_t pixels = std::size_t{kRows} * kColumns;
        fill(made.raw8, pixels);
        fill(made.yuv422, pixels * 2);
        fill(made.mono8, pixels);
        fill(made.rgb8, pixels * 3);
        // Writing the zeros touches the output's pages now, so the first timed pass does not pay
        // for mapping them.
        made.bgru.assign(pixels * 4, 0);
        fill(made.copySource, made.bgru.size());
        return made;
    }();
    return f;
}

// Describes a full-size image over the caller's buffer without copying it; the buffer must outlive
// the record. Fields not set here are zero.
ImageRecord record(std::uint8_t* data, std::int32_t rowIncrement, std::uint32_t format) {
    ImageRecord r{};
    r.rows = kRows;
    r.columns = kColumns;
    r.rowIncrement = rowIncrement;
    r.data = data;
    r.pixelFormat = format;
    return r;
}

// Counts output bytes, four per pixel whatever the input format, so the rates stand directly
// beside memcpy's.
void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kRows * kColumns * 4);
}

void MemcpyOutputSize(benchmark::State& state) {
    Frames& f = frames();
    for (auto _ : state) {
        std::memcpy(f.bgru.data(), f.copySource.data(), f.bgru.size());
        // Makes the compiler treat the written memory as read, so it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(MemcpyOutputSize)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Conversion {
    const char* name;  // the benchmarks' stem
    // A member pointer, so the table can name its input before the frames are built.
    std::vector<std::uint8_t> Frames::*input;
    int bytesPerPixel;
    std::uint32_t format;
#ifdef ZYN_BENCH_HAVE_OPENCV
    // cvType is the element type of the input matrix, and cvCode selects the conversion to BGRA.
    int cvType, cvCode;
#endif
};

// The rows are filled by position, so a field added to Conversion needs its value at the same
// place in both branches.
const Conversion kConversions[] = {
#ifdef ZYN_BENCH_HAVE_OPENCV
    {"Raw8", &Frames::raw8, 1, PixelFormatRaw8, CV_8UC1, cv::COLOR_BayerRG2BGRA},
    {"Yuv422", &Frames::yuv422, 2, PixelFormatYuv422, CV_8UC2, cv::COLOR_YUV2BGRA_UYVY},
    {"Mono8", &Frames::mono8, 1, PixelFormatMono8, CV_8UC1, cv::COLOR_GRAY2BGRA},
    {"Rgb8", &Frames::rgb8, 3, PixelFormatRgb8, CV_8UC3, cv::COLOR_RGB2BGRA},
#else
    {"Raw8", &Frames::raw8, 1, PixelFormatRaw8},
    {"Yuv422", &Frames::yuv422, 2, PixelFormatYuv422},
    {"Mono8", &Frames::mono8, 1, PixelFormatMono8},
    {"Rgb8", &Frames::rgb8, 3, PixelFormatRgb8},
#endif
};

// Ours: as vistrelConvertImage runs it, or on the caller's thread alone.
void convert(benchmark::State& state, const Conversion& c, bool oneThread) {
    Frames& f = frames();
    const ImageRecord in = record((f.*c.input).data(), kColumns * c.bytesPerPixel, c.format);
    const sdk::ImageConverter alone;
    for (auto _ : state) {
        ImageRecord out = record(f.bgru.data(), 0, PixelFormatBgru);
        const VistrelResult r = oneThread ? sdk::vistrelResultOf(alone.convert(in, out))
                                          : vistrelConvertImage(nullptr, &in, &out);
        if (r != VistrelOk) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

#ifdef ZYN_BENCH_HAVE_OPENCV
// threads: 1, or -1 for OpenCV's default (cv::setNumThreads(0) would turn its threads off).
void openCv(benchmark::State& state, const Conversion& c, int threads) {
    cv::setNumThreads(threads);
    Frames& f = frames();
    const cv::Mat in(kRows, kColumns, c.cvType, (f.*c.input).data());
    cv::Mat out(kRows, kColumns, CV_8UC4, f.bgru.data());
    for (auto _ : state) {
        cv::cvtColor(in, out, c.cvCode);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
#endif

#ifdef ZYN_BENCH_HAVE_OPENCV
// Seconds per call of `once` over a window of 100 ms (at least three calls); negative when it failed.
template <typename F>
double secondsEach(F&& once) {
    using Clock = std::chrono::steady_clock;
    const auto from = Clock::now();
    int n = 0;
    while (n < 3 || Clock::now() - from < std::chrono::milliseconds(100)) {
        if (!once()) return -1;
        benchmark::ClobberMemory();
        ++n;
    }
    return std::chrono::duration<double>(Clock::now() - from).count() / n;
}

// Ours against OpenCV with `threads` (1, or -1 for its default), by turns: seven pairs of windows with
// the order swapping, the median of the pairs' time ratios with the lowest and highest. On a shared
// machine two measurements one after the other moved the ratio from 1.85 to 1.01 between runs.
benchratio::Spread pairedWithOpenCv(const Conversion& c, bool oneThread, int threads) {
    Frames& f = frames();
    const ImageRecord in = record((f.*c.input).data(), kColumns * c.bytesPerPixel, c.format);
    const sdk::ImageConverter alone;
    auto ours = [&] {
        ImageRecord out = record(f.bgru.data(), 0, PixelFormatBgru);
        return (oneThread ? sdk::vistrelResultOf(alone.convert(in, out)) : vistrelConvertImage(nullptr, &in, &out)) ==
               VistrelOk;
    };
    const cv::Mat cvIn(kRows, kColumns, c.cvType, (f.*c.input).data());
    cv::Mat cvOut(kRows, kColumns, CV_8UC4, f.bgru.data());
    auto theirs = [&] {
        cv::cvtColor(cvIn, cvOut, c.cvCode);
        return true;
    };
    cv::setNumThreads(threads);
    return benchratio::byTurns(7, [&] { return secondsEach(ours); }, [&] { return secondsEach(theirs); });
}
#endif

// Must run before RunSpecifiedBenchmarks. The lambdas keep references to table rows and are called
// later, which works because kConversions lives as long as the program.
void registerConversions() {
    for (const Conversion& c : kConversions) {
        const std::string stem = c.name;
        // Real time is measured because work done on other threads would be missing from the
        // calling thread's processor time.
        benchmark::RegisterBenchmark((stem + "ZynDefault").c_str(),
                                     [&c](benchmark::State& s) { convert(s, c, false); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((stem + "ZynOneThread").c_str(),
                                     [&c](benchmark::State& s) { convert(s, c, true); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#ifdef ZYN_BENCH_HAVE_OPENCV
        benchmark::RegisterBenchmark((stem + "OpenCvDefault").c_str(),
                                     [&c](benchmark::State& s) { openCv(s, c, -1); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((stem + "OpenCvOneThread").c_str(),
                                     [&c](benchmark::State& s) { openCv(s, c, 1); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#endif
    }
}

// Keeps each benchmark's time per iteration (the median with repetitions) to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Keeps the first single run until a median arrives, then the median, in whichever order they
    // come. Repetitions of 5, 9 and 6 ms leave 5 at first and 6 in the end. Failed runs and other
    // aggregates are passed over, but the base class still prints them.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const bool single = r.run_type == Run::RT_Iteration;
            if (r.error_occurred || (!single && r.aggregate_name != "median")) continue;
            const std::string name = r.run_name.function_name;
            // The time is in the benchmark's own unit, so ratios hold only while all of them are
            // registered in milliseconds.
            if (!single || !perIteration.count(name)) perIteration[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Gives 0 for a benchmark that was filtered out or failed, which main takes as a reason to
    // skip the ratio.
    double time(const std::string& name) const {
        const auto it = perIteration.find(name);
        return it == perIteration.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> perIteration;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    registerConversions();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Conversion& c : kConversions) {
        const std::string stem = c.name;
        const double ours = reporter.time(stem + "ZynDefault"), alone = reporter.time(stem + "ZynOneThread");
        const double copy = reporter.time("MemcpyOutputSize");
        // The floor of any conversion, thread for thread: the one-thread conversion beside a one-thread
        // memcpy of its output.
        if (alone > 0 && copy > 0)
            std::printf("%-48s %.2fx\n", (stem + " -> BGRU, one thread / memcpy of the output:").c_str(),
                        alone / copy);
        const std::string defaultGoal = "convert_" + stem + "_vs_opencv_default_threads",
                          oneThreadGoal = "convert_" + stem + "_one_thread_vs_opencv_one_thread";
#ifdef ZYN_BENCH_HAVE_OPENCV
        // The goals come from the pairs measured by turns, for the conversions the filter ran.
        auto goal = [&](const std::string& name, const std::string& label, bool ran, bool oneThread, double most) {
            const benchratio::Spread r = ran ? pairedWithOpenCv(c, oneThread, oneThread ? 1 : -1) : benchratio::Spread{};
            if (r.median <= 0) {
                benchratio::notRun(name, "a benchmark of the pair did not run");
                return;
            }
            benchratio::report(name.c_str(), label.c_str(), r.median, most, benchratio::Goal::AtMost);
            std::printf("  spread of the pairs: lowest %.3f, highest %.3f\n", r.lowest, r.highest);
        };
        goal(defaultGoal, stem + " -> BGRU / OpenCV, default threads:",
             ours > 0 && reporter.time(stem + "OpenCvDefault") > 0, false, 1.0);
        goal(oneThreadGoal, stem + " -> BGRU, one thread / OpenCV, one thread:",
             alone > 0 && reporter.time(stem + "OpenCvOneThread") > 0, true, 1.1);
#else
        (void)ours;
        for (const std::string& goal : {defaultGoal, oneThreadGoal})
            benchratio::notRun(goal, "the OpenCV baseline is not built (libopencv-imgproc-dev missing when configured)");
#endif
    }
    benchmark::Shutdown();
    return 0;
}
