// What the host-side tests of the GUI library share: a private simulated bus per test and the
// process's thread count, read from /proc.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

}  // namespace hosttest
