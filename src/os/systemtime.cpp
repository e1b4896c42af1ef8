/*
 * Converts between 100-nanosecond ticks since 1601, calendar fields, and UTC or local time.
 * Calendar conversions go through Unix seconds and a day number relative to 1970-01-01, which
 * daysFromCivil and civilFromDays map to and from a date. Local time is the same tick count
 * shifted by the zone's offset, which offsetAt takes from the C library. The conversions that can
 * fail return false and leave their output untouched.
 */
#include "os/systemtime.h"

#include <time.h>

#include <chrono>

namespace os {

namespace {
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kEpochDelta = 11'644'473'600;  // seconds from 1601-01-01 to 1970-01-01

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls at the end; January and February belong
    // to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The fraction gives the days before the month, counted from March: for April, (153 + 2) / 5 =
    // 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and doe is 135080, so
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil. Day 0 gives doy 306 and mp 10, which is the 1st of January; the
// last line then turns year 1969 into 1970.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing, so that the last day of a leap year does not spill
    // into the next.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

unsigned daysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Needs m from 1 to 12, or the index leaves the table.
    return m == 2 && leap ? 29 : days[m - 1];
}

// Seconds east of UTC in force at the given Unix second.
bool offsetAt(std::int64_t unixSeconds, long& offset) {
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm tm {};
    if (!::localtime_r(&t, &tm)) return false;
    // Includes daylight saving time when that is in force at this instant.
    offset = tm.tm_gmtoff;
    return true;
}
}  // namespace

FileTime currentFileTime() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ticks =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>>(
            since);
    return static_cast<FileTime>(ticks.count() + kEpochDelta * kTicksPerSecond);
}

SystemTime utcNow() {
    SystemTime t;
    fileTimeToSystemTime(currentFileTime(), t);
    return t;
}

SystemTime localNow() {
    SystemTime t;
    FileTime local = 0;
    fileTimeToLocalFileTime(currentFileTime(), local);
    fileTimeToSystemTime(local, t);
    return t;
}

bool systemTimeToFileTime(const SystemTime& t, FileTime& out) {
    // The month is tested before daysInMonth uses it as an index. dayOfWeek is not looked at, so a
    // wrong one does no harm.
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > daysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59 ||
        t.millisecond > 999) {
        return false;
    }
    std::int64_t days = daysFromCivil(t.year, t.month, t.day);
    std::int64_t seconds = days * 86400 + std::int64_t(t.hour) * 3600 + std::int64_t(t.minute) * 60 + t.second + kEpochDelta;
    out = static_cast<FileTime>(seconds * kTicksPerSecond + std::int64_t(t.millisecond) * 10'000);
    return true;
}

bool fileTimeToSystemTime(FileTime time, SystemTime& out) {
    // Such a value would turn negative in the signed arithmetic below.
    if (time >= 0x8000000000000000ull) return false;
    std::int64_t ticks = static_cast<std::int64_t>(time);
    std::int64_t seconds = ticks / kTicksPerSecond - kEpochDelta;
    // Rounds down, so that rest stays within 0 to 86399 before 1970. Second -1 is day -1 with rest
    // 86399, that is 23:59:59.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    std::int64_t rest = seconds - days * 86400;
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    out.year = static_cast<std::uint16_t>(y);
    out.month = static_cast<std::uint16_t>(m);
    out.day = static_cast<std::uint16_t>(d);
    // Adding 11 keeps the sum positive for days before 1970. Day 0 gives 4 and day -1 gives 3,
    // with Sunday as 0.
    out.dayOfWeek = static_cast<std::uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    out.hour = static_cast<std::uint16_t>(rest / 3600);
    out.minute = static_cast<std::uint16_t>(rest / 60 % 60);
    out.second = static_cast<std::uint16_t>(rest % 60);
    // Ticks below a full millisecond are dropped.
    out.millisecond = static_cast<std::uint16_t>(ticks % kTicksPerSecond / 10'000);
    return true;
}

bool fileTimeToLocalFileTime(FileTime utc, FileTime& local) {
    long offset = 0;
    if (!offsetAt(static_cast<std::int64_t>(utc / kTicksPerSecond) - kEpochDelta, offset)) return false;
    // A negative offset wraps in the unsigned cast, and the addition wraps back, so the sum is a
    // subtraction.
    local = utc + static_cast<FileTime>(std::int64_t(offset) * kTicksPerSecond);
    return true;
}

bool localFileTimeToFileTime(FileTime local, FileTime& utc) {
    // The offset is the one in force at the UTC instant; one correction step finds it.
    std::int64_t guess = static_cast<std::int64_t>(local / kTicksPerSecond) - kEpochDelta;
    long offset = 0;
    // The first lookup reads the local time as if it were UTC. With an offset of 3600, local 12:00
    // is looked up again at 11:00 UTC, and that second offset is used.
    if (!offsetAt(guess, offset) || !offsetAt(guess - offset, offset)) return false;
    utc = local - static_cast<FileTime>(std::int64_t(offset) * kTicksPerSecond);
    return true;
}

// Goes through ticks so that a shift across midnight carries into day, month and year, and the
// weekday is computed anew.
bool utcToLocal(const SystemTime& utc, SystemTime& local) {
    FileTime ft = 0, lt = 0;
    return systemTimeToFileTime(utc, ft) && fileTimeToLocalFileTime(ft, lt) &&
           fileTimeToSystemTime(lt, local);
}

}  // namespace os
