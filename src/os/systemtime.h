// Calendar times and file times. A file time counts 100-nanosecond ticks since 1601-01-01 UTC; a
// system time is its calendar form. Local conversions use the time-zone rules in force at the
// instant converted (localtime_r), so a summer date converts with the summer offset.
#pragma once

#include <cstdint>

namespace os {

struct SystemTime {
    std::uint16_t year = 1601;
    std::uint16_t month = 1;      // 1..12
    std::uint16_t dayOfWeek = 1;  // 0 = Sunday
    std::uint16_t day = 1;        // 1..31
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;
    bool operator==(const SystemTime&) const = default;
};

using FileTime = std::uint64_t;

FileTime currentFileTime();
SystemTime utcNow();
SystemTime localNow();

// False for a calendar time out of range (month 13, day 0, ...).
bool systemTimeToFileTime(const SystemTime& time, FileTime& out);
bool fileTimeToSystemTime(FileTime time, SystemTime& out);
// The file time shifted by the local offset of that instant, and back.
bool fileTimeToLocalFileTime(FileTime utc, FileTime& local);
bool localFileTimeToFileTime(FileTime local, FileTime& utc);
bool utcToLocal(const SystemTime& utc, SystemTime& local);

}  // namespace os
