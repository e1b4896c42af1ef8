// vistrelConvertImage on 2448 x 2048 frames: Raw8 (Bayer) and 4:2:2 YUV to BGRU, against a memcpy
// of the 20 MB output (the floor of any conversion) and, when OpenCV is installed, its cvtColor on
// the same data, single-threaded like ours.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#ifdef ZYN_BENCH_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kRows = 2048;
constexpr int kColumns = 2448;

struct Frames {
    std::vector<std::uint8_t> raw8;
    std::vector<std::uint8_t> yuv422;
    std::vector<std::uint8_t> bgru;
    std::vector<std::uint8_t> copySource;
};

Frames& frames() {
    static Frames f = [] {
        Frames made;
        std::mt19937 random(7);
        auto fill = [&](std::vector<std::uint8_t>& v, std::size_t n) {
            v.resize(n);
            for (auto& b : v) b = static_cast<std::uint8_t>(random());
        };
        fill(made.raw8, std::size_t{kRows} * kColumns);
        fill(made.yuv422, std::size_t{kRows} * kColumns * 2);
        made.bgru.assign(std::size_t{kRows} * kColumns * 4, 0);
        fill(made.copySource, made.bgru.size());
        return made;
    }();
    return f;
}

ImageRecord record(std::uint8_t* data, std::int32_t rowIncrement, std::uint32_t format) {
    ImageRecord r{};
    r.rows = kRows;
    r.columns = kColumns;
    r.rowIncrement = rowIncrement;
    r.data = data;
    r.pixelFormat = format;
    return r;
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kRows * kColumns * 4);
}

void MemcpyOutputSize(benchmark::State& state) {
    Frames& f = frames();
    for (auto _ : state) {
        std::memcpy(f.bgru.data(), f.copySource.data(), f.bgru.size());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(MemcpyOutputSize)->Unit(benchmark::kMillisecond);

void convert(benchmark::State& state, std::vector<std::uint8_t>& input, std::int32_t rowIncrement,
             std::uint32_t format) {
    Frames& f = frames();
    const ImageRecord in = record(input.data(), rowIncrement, format);
    for (auto _ : state) {
        ImageRecord out = record(f.bgru.data(), 0, PixelFormatBgru);
        if (vistrelConvertImage(nullptr, &in, &out) != VistrelOk) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

void ZynRaw8ToBgru(benchmark::State& state) {
    convert(state, frames().raw8, kColumns, PixelFormatRaw8);
}
BENCHMARK(ZynRaw8ToBgru)->Unit(benchmark::kMillisecond);

void ZynYuv422ToBgru(benchmark::State& state) {
    convert(state, frames().yuv422, kColumns * 2, PixelFormatYuv422);
}
BENCHMARK(ZynYuv422ToBgru)->Unit(benchmark::kMillisecond);

#ifdef ZYN_BENCH_HAVE_OPENCV
void openCv(benchmark::State& state, std::vector<std::uint8_t>& input, int type, int code) {
    cv::setNumThreads(static_cast<int>(state.range(0)));
    Frames& f = frames();
    const cv::Mat in(kRows, kColumns, type, input.data());
    cv::Mat out(kRows, kColumns, CV_8UC4, f.bgru.data());
    for (auto _ : state) {
        cv::cvtColor(in, out, code);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

// Argument: OpenCV's thread count (1 matches our single-threaded conversion).
void OpenCvRaw8ToBgra(benchmark::State& state) {
    openCv(state, frames().raw8, CV_8UC1, cv::COLOR_BayerRG2BGRA);
}
BENCHMARK(OpenCvRaw8ToBgra)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void OpenCvYuv422ToBgra(benchmark::State& state) {
    openCv(state, frames().yuv422, CV_8UC2, cv::COLOR_YUV2BGRA_UYVY);
}
BENCHMARK(OpenCvYuv422ToBgra)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
#endif

// Keeps each benchmark's time per iteration (the median with repetitions) to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const bool single = r.run_type == Run::RT_Iteration;
            if (r.error_occurred || (!single && r.aggregate_name != "median")) continue;
            const std::string name =
                r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            if (!single || !perIteration.count(name)) perIteration[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string& name) const {
        const auto it = perIteration.find(name);
        return it == perIteration.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> perIteration;
};

void printRatio(const RatioReporter& reporter, const char* label, const std::string& ours,
                const std::string& baseline, const char* target) {
    const double a = reporter.time(ours);
    const double b = reporter.time(baseline);
    if (a > 0 && b > 0) std::printf("%-44s %.2fx%s\n", label, a / b, target);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "Raw8 -> BGRU / memcpy of the output:", "ZynRaw8ToBgru", "MemcpyOutputSize", "");
    printRatio(reporter, "YUV 4:2:2 -> BGRU / memcpy of the output:", "ZynYuv422ToBgru", "MemcpyOutputSize",
               "");
#ifdef ZYN_BENCH_HAVE_OPENCV
    printRatio(reporter, "Raw8 -> BGRU / OpenCV, 1 thread:", "ZynRaw8ToBgru", "OpenCvRaw8ToBgra/1",
               " (target at most 1.5x)");
    printRatio(reporter, "YUV 4:2:2 -> BGRU / OpenCV, 1 thread:", "ZynYuv422ToBgru", "OpenCvYuv422ToBgra/1",
               " (target at most 1.5x)");
    printRatio(reporter, "Raw8 -> BGRU / OpenCV, default threads:", "ZynRaw8ToBgru", "OpenCvRaw8ToBgra/0",
               "");
    printRatio(reporter, "YUV 4:2:2 -> BGRU / OpenCV, default threads:", "ZynYuv422ToBgru",
               "OpenCvYuv422ToBgra/0", "");
#endif
    benchmark::Shutdown();
    return 0;
}
