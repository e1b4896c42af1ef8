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

// The median of a run's ratios with the lowest and highest beside it.
struct Spread {
    double median = 0, lowest = 0, highest = 0;
};
inline Spread spreadOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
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
    return spreadOf(std::move(ratios));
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
