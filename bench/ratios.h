// The goal ratios a benchmark measures: printed beside their goals and, when ZYN_BENCH_RATIOS names a
// file, appended to it as one line each ("name ratio goal at-most|at-least") for `./zyn bench --ratios`.
// A goal that could not be measured is listed too ("name null null null reason").
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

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
