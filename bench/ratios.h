// The goal ratios a benchmark measures: printed beside their goals and, when ZYN_BENCH_RATIOS names a
// file, appended to it as one line each ("name ratio goal at-most|at-least") for `./zyn bench --ratios`.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace benchratio {

enum class Goal { AtMost, AtLeast };

inline void report(const char* name, const char* label, double ratio, double goal, Goal kind) {
    const bool met = kind == Goal::AtMost ? ratio <= goal : ratio >= goal;
    std::printf("%-48s %.3f (goal %s %.2f: %s)\n", label, ratio,
                kind == Goal::AtMost ? "at most" : "at least", goal, met ? "met" : "not met");
    if (const char* path = std::getenv("ZYN_BENCH_RATIOS"); path && *path) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s %.4f %.4f %s\n", name, ratio, goal,
                         kind == Goal::AtMost ? "at-most" : "at-least");
            std::fclose(f);
        }
    }
}

// The ratios of pairs of runs taken close in time (one of each side, their order alternating), so
// that a shared machine's changing load falls on both sides of each ratio: the median is the figure,
// the quartiles and extremes its spread.
struct Spread {
    double median = 0, low = 0, high = 0, min = 0, max = 0;
    std::size_t pairs = 0;
};

inline Spread spread(std::vector<double> ratios) {
    Spread s;
    if (ratios.empty()) return s;
    std::sort(ratios.begin(), ratios.end());
    const auto at = [&](double q) {  // linear between the two nearest ranks
        const double pos = q * static_cast<double>(ratios.size() - 1);
        const auto i = static_cast<std::size_t>(pos);
        const double f = pos - static_cast<double>(i);
        return i + 1 < ratios.size() ? ratios[i] * (1 - f) + ratios[i + 1] * f : ratios[i];
    };
    s.median = at(0.5);
    s.low = at(0.25);
    s.high = at(0.75);
    s.min = ratios.front();
    s.max = ratios.back();
    s.pairs = ratios.size();
    return s;
}

inline void printSpread(const char* label, const Spread& s) {
    std::printf("%s: median %.3f of %zu pairs, quartiles %.3f-%.3f, range %.3f-%.3f\n", label, s.median, s.pairs,
                s.low, s.high, s.min, s.max);
}

}  // namespace benchratio
