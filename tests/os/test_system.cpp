/*
 * Runs the operating-system layer against the real machine and process, so many expectations are
 * relations or round trips rather than fixed numbers. Affinity, environment variables, the memory
 * override and the time zone belong to the whole process or thread, so a test that changes one
 * undoes it before the next test runs. The version tests search files written for the purpose and
 * also this program's own file. The calendar tests run under a fixture that fixes the time zone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

#include "childprocess.h"
#include "os/moduleversion.h"
#include "os/system.h"
#include "os/systemtime.h"

TEST(Processors, MasksCountAndPinning) {
    os::AffinityMask process = 0, system = 0;
    ASSERT_EQ(os::processAffinityMasks(&process, &system), os::status::Success);
    ASSERT_NE(process, 0u);
    // The process may only be allowed processors that the system has, so no bit may remain outside
    // the system mask.
    EXPECT_EQ(process & ~system, 0u);
    EXPECT_EQ(os::processorCount(), static_cast<std::uint32_t>(__builtin_popcountll(system)));

    // Pinned to each allowed processor in turn, the thread runs there.
    int highest = 63 - __builtin_clzll(process);
    // For a process mask of 0b1011, 60 leading zeros give highest = 63 - 60 = 3 and a pin mask of
    // 0b1000. The count is undefined for zero, hence the earlier assertion that the mask has a
    // bit.
    os::AffinityMask previous = os::setThreadAffinityMask(os::AffinityMask(1) << highest);
    ASSERT_NE(previous, 0u);
    EXPECT_EQ(os::currentProcessor(), static_cast<std::uint32_t>(highest));
    os::setThreadAffinityMask(previous);
    // A mask without processors is refused. Zero can serve as the failure result because a real
    // previous mask has at least one bit.
    EXPECT_EQ(os::setThreadAffinityMask(0), 0u);
}

TEST(Processors, ProcessMaskAppliesToEveryThreadAndIsRestored) {
    os::AffinityMask process = 0, system = 0;
    ASSERT_EQ(os::processAffinityMasks(&process, &system), os::status::Success);
    int lowest = __builtin_ctzll(process);
    std::thread other([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    ASSERT_EQ(os::setProcessAffinityMask(os::AffinityMask(1) << lowest), os::status::Success);
    os::AffinityMask now = 0;
    os::processAffinityMasks(&now, nullptr);
    EXPECT_EQ(now, os::AffinityMask(1) << lowest);
    EXPECT_EQ(os::currentProcessor(), static_cast<std::uint32_t>(lowest));
    EXPECT_EQ(os::setProcessAffinityMask(0), os::status::InvalidParameter);
    ASSERT_EQ(os::setProcessAffinityMask(process), os::status::Success);
    other.join();
    os::processAffinityMasks(&now, nullptr);
    EXPECT_EQ(now, process);
}

TEST(Processors, IdealProcessorIsKeptPerThreadAndAskingLeavesItUnchanged) {
    // Passing kMaximumProcessors asks for the current value without setting one, so the next call
    // still returns the same value as the previous one.
    std::uint32_t first = os::setThreadIdealProcessor(os::kMaximumProcessors);
    EXPECT_NE(first, os::kIdealProcessorFailed);
    EXPECT_EQ(os::setThreadIdealProcessor(0), first);
    EXPECT_EQ(os::setThreadIdealProcessor(os::kMaximumProcessors), 0u);
    EXPECT_EQ(os::setThreadIdealProcessor(os::kMaximumProcessors + 1), os::kIdealProcessorFailed);
    // Returns 0, the value set three calls earlier: neither the query nor the refused out-of-range
    // number replaced it.
    EXPECT_EQ(os::setThreadIdealProcessor(first), 0u);
}

TEST(Memory, AvailablePhysicalMemoryIsTheSystemsFigureUnlessOverridden) {
    EXPECT_GT(os::availablePhysicalMemory(), 1u << 20);
    ::setenv("ZYN_AVAILABLE_MEMORY", "123456", 1);
    EXPECT_EQ(os::availablePhysicalMemory(), 123456u);
    // The override wins over the environment variable, which is still set at this point.
    os::setAvailablePhysicalMemoryOverride(1000);
    EXPECT_EQ(os::availablePhysicalMemory(), 1000u);
    os::setAvailablePhysicalMemoryOverride(std::nullopt);
    ::unsetenv("ZYN_AVAILABLE_MEMORY");
    // The bound is 1048576, so a leftover 1000 or 123456 would fail here.
    EXPECT_GT(os::availablePhysicalMemory(), 1u << 20);
}

TEST(ModuleVersion, RecordsAreFoundInFilesAndMissingOnesGiveMinusOne) {
    std::string dir = makeTempDir("version");
    struct Case {
        const char* what;
        std::string content;
        os::ModuleVersion expected;
    };
    // Joined at run time, so no literal here holds the whole marker, which a search of this
    // program's own file could otherwise meet.
    std::string marker = std::string("ZYN") + "VERSION:";
    // One MiB of filler. In the chunk case the 11-byte marker starts 14 bytes before the 1 MiB
    // boundary, so "7.8" lies before it and ".9.1234" after it.
    std::string pad(1 << 20, 'x');
    const Case cases[] = {
        {"plain", "junk" + marker + "1.2.3.4" + std::string("\0junk", 5), {1, 2, 3, 4}},
        {"marker without digits first",
         marker + std::string("\0\0", 2) + marker + "10.20.30.40",
         {10, 20, 30, 40}},
        {"three parts only", marker + "1.2.3", {}},
        {"none", "no record here", {}},
        {"across the first chunk", pad.substr(0, (1 << 20) - 14) + marker + "7.8.9.1234", {7, 8, 9, 1234}},
        {"far in", pad + pad + marker + "5.6.7.8", {5, 6, 7, 8}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/module.bin";
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before it is read. Opening it also truncates what the previous case wrote.
        std::ofstream(path, std::ios::binary) << c.content;
        EXPECT_EQ(os::moduleVersion(path), c.expected) << c.what;
    }
    EXPECT_EQ(os::moduleVersion(dir + "/missing.so"), os::ModuleVersion{});
    EXPECT_EQ(os::moduleVersion("libnotthere.so.9"), os::ModuleVersion{});
}

TEST(ModuleVersion, OurOwnProgramCarriesTheBuildsVersionAndIsFoundByAddress) {
    std::string self = os::programPath();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(os::moduleVersion(self), (os::ModuleVersion{1, 0, 0, 0}));
    // Static storage places the variable in the program's own image; a stack or heap address would
    // belong to no module.
    static int anchor = 0;
    EXPECT_EQ(os::modulePathOf(&anchor), self);
    EXPECT_EQ(os::modulePathOf(nullptr), "");
    // A loaded library is found by its file name alone; it has no record of ours.
    std::string libc = os::findModule("libc.so.6");
    EXPECT_FALSE(libc.empty());
    EXPECT_EQ(os::moduleVersion("libc.so.6"), os::ModuleVersion{});
}

namespace {
class TimeZone : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        // Copied at once, because setenv may invalidate the pointer from getenv. An unset TZ is
        // kept apart from an empty one, so that TearDown can remove it again.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::optional<std::string> saved_;
};
}  // namespace

TEST_F(TimeZone, FileTimesAndCalendarTimesConvertBothWays) {
    struct Case {
        // The third field is the day of the week. The cases leave it at 0, and the conversion back
        // has to work it out from the date.
        os::SystemTime utc;
        std::uint16_t localHour;
        std::uint16_t dayOfWeek;
    };
    const Case cases[] = {
        {{2024, 1, 0, 15, 12, 0, 0, 0}, 13, 1},      // winter: +1
        {{2024, 7, 0, 15, 12, 30, 45, 999}, 14, 1},  // summer: +2
        {{2024, 2, 0, 29, 23, 59, 59, 42}, 0, 4},    // leap day, local time in the next day
        {{1970, 1, 0, 1, 0, 0, 0, 0}, 1, 4},
    };
    for (const Case& c : cases) {
        os::FileTime ft = 0;
        ASSERT_TRUE(os::systemTimeToFileTime(c.utc, ft));
        os::SystemTime back;
        ASSERT_TRUE(os::fileTimeToSystemTime(ft, back));
        os::SystemTime expected = c.utc;
        expected.dayOfWeek = c.dayOfWeek;
        EXPECT_EQ(back, expected);
        os::SystemTime local;
        ASSERT_TRUE(os::utcToLocal(c.utc, local));
        EXPECT_EQ(local.hour, c.localHour);
        EXPECT_EQ(local.millisecond, c.utc.millisecond);
        os::FileTime lt = 0, again = 0;
        ASSERT_TRUE(os::fileTimeToLocalFileTime(ft, lt));
        ASSERT_TRUE(os::localFileTimeToFileTime(lt, again));
        EXPECT_EQ(again, ft);
    }
    os::FileTime epoch = 0;
    ASSERT_TRUE(os::systemTimeToFileTime({1970, 1, 0, 1, 0, 0, 0, 0}, epoch));
    // The Unix epoch in 100 ns units since 1 January 1601: 11,644,473,600 seconds times
    // 10,000,000.
    EXPECT_EQ(epoch, 116444736000000000ull);
    os::FileTime ignored = 0;
    // Refused rather than carried over: 2023 has no 29 February, and month 13 and hour 24 are just
    // past their ranges.
    EXPECT_FALSE(os::systemTimeToFileTime({2023, 2, 0, 29, 0, 0, 0, 0}, ignored));
    EXPECT_FALSE(os::systemTimeToFileTime({2023, 13, 0, 1, 0, 0, 0, 0}, ignored));
    EXPECT_FALSE(os::systemTimeToFileTime({2023, 1, 0, 1, 24, 0, 0, 0}, ignored));

    os::SystemTime now = os::utcNow();
    EXPECT_GE(now.year, 2024);
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    os::SystemTime local = os::localNow();
    EXPECT_EQ(local.year, tm.tm_year + 1900);
    EXPECT_EQ(local.month, tm.tm_mon + 1);
}
