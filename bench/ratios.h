// The goal ratios a benchmark measures: printed beside their goals and, when ZYN_BENCH_RATIOS names a
// file, appended to it as one line each ("name ratio goal at-most|at-least") for `./zyn bench --ratios`.
// A goal that could not be measured is listed too ("name null null null reason").
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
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
    double median = 0, low = 0, high = 0, lowest = 0, highest = 0;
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
    s.lowest = ratios.front();
    s.highest = ratios.back();
    s.pairs = ratios.size();
    return s;
}

inline void printSpread(const char* label, const Spread& s) {
    std::printf("%s: median %.3f of %zu pairs, quartiles %.3f-%.3f, range %.3f-%.3f\n", label, s.median, s.pairs,
                s.low, s.high, s.lowest, s.highest);
}

// Two measurements taken by turns, `pairs` times with the order swapping from one pair to the next;
// each returns seconds per operation (0 or less: it failed). The spread of the pairs' ratios a / b, or
// all zero when one failed: on a shared machine two measurements one after the other say more about
// the machine's load than about what they measure.
template <typename A, typename B>
Spread byTurns(int pairs, A&& a, B&& b) {
    std::vector<double> ratios;
    for (int p = 0; p < pairs; ++p) {
        double x = 0, y = 0;
        if (p & 1) {
            y = b();
            x = a();
        } else {
            x = a();
            y = b();
        }
        if (x <= 0 || y <= 0) return {};
        ratios.push_back(x / y);
    }
    return spread(std::move(ratios));
}

// A goal this run could not measure, and why (a baseline not built, a benchmark that did not run).
inline void notRun(const std::string& name, const std::string& reason) {
    std::printf("%-48s not measured: %s\n", name.c_str(), reason.c_str());
    if (const char* path = std::getenv("ZYN_BENCH_RATIOS"); path && *path) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s null null null %s\n", name.c_str(), reason.c_str());
            std::fclose(f);
        }
    }
}

}  // namespace benchratio
