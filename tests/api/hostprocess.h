// What the host-side tests of the libraries share: a private simulated bus per test, the process's
// thread count, read from /proc, and the symbols a shared library defines.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace hosttest {

// A bus description and flash directory of the running test's own, named in the environment before
// the SDK reads it.
inline void privateBus() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* base = std::getenv("ZYN_TEST_TMP");
    const std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "hosts" /
                                      (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::create_directories(dir / "flash");
    std::ofstream(dir / "bus.json") << R"({"cameras": [{"profile": "colour-f7", "serial": 4242}]})" << '\n';
    setenv("ZYN_SIM_BUS", (dir / "bus.json").c_str(), 1);
    setenv("ZYN_SIM_FLASH_DIR", (dir / "flash").c_str(), 1);
}

inline std::size_t threadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The thread count once it has come down to at most `expected`, or what it still is after a while:
// threads the library joins are gone at once, those Qt winds down may take a moment.
inline std::size_t threadCountSettlingAt(std::size_t expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t n = threadCount();
    while (n > expected && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        n = threadCount();
    }
    return n;
}

// The dynamic symbols a shared library defines, as nm lists them, of the given nm types ("T": code).
inline std::set<std::string> definedSymbols(const std::string& library, const std::string& types) {
    std::set<std::string> out;
    const std::string command = "nm -D --defined-only " + library;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get())) {
        char type = 0;
        char name[900];
        if (std::sscanf(line, "%*s %c %899s", &type, name) == 2 && types.find(type) != std::string::npos)
            out.insert(name);
    }
    return out;
}

}  // namespace hosttest
