// The clocks: the current time as a FILETIME, local calendar time, a monotonic clock, and
// FILETIME against time since 1970. clock_posix.cpp, clock_windows.cpp; clock.cpp for both.
#pragma once

#include <cstdint>
#include <optional>

namespace tarvolix::host {

// The current time as a FILETIME: 100 ns intervals since 1601-01-01 UTC.
std::uint64_t currentFileTime();

struct CalendarTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Converts a UTC FILETIME to local calendar time; none when the host cannot.
std::optional<CalendarTime> fileTimeToLocalCalendar(std::uint64_t fileTime);

// A clock that only moves forward, for the progress line and for waits.
std::uint64_t monotonicMilliseconds();

// A FILETIME as seconds and nanoseconds since 1970-01-01 UTC (negative seconds before);
// false for a FILETIME whose high bit is set, which stands for no time at all.
bool unixTimeFromFileTime(std::uint64_t fileTime, std::int64_t& seconds, std::int32_t& nanoseconds);
// The FILETIME of a time since 1970, to the 100 ns below it; 0 for a time before 1601.
std::uint64_t fileTimeFromUnixTime(std::int64_t seconds, std::int32_t nanoseconds);

}  // namespace tarvolix::host
