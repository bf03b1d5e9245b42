// The clocks on POSIX systems: the time of day as a FILETIME, local calendar time by the TZ
// rules, and a clock that only moves forward.
#include <time.h>

#include <ctime>

#include "host/clock.h"

namespace tarvolix::host {

std::uint64_t currentFileTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return fileTimeFromUnixTime(now.tv_sec, static_cast<std::int32_t>(now.tv_nsec));
}

std::optional<CalendarTime> fileTimeToLocalCalendar(std::uint64_t fileTime) {
  std::int64_t unixSeconds = 0;
  std::int32_t nanoseconds = 0;
  if (!unixTimeFromFileTime(fileTime, unixSeconds, nanoseconds)) return std::nullopt;
  auto seconds = static_cast<time_t>(unixSeconds);
  tm fields{};
  if (localtime_r(&seconds, &fields) == nullptr) return std::nullopt;
  return CalendarTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                      fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

std::uint64_t monotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace tarvolix::host
