// The clocks on Windows: the system time as a FILETIME, local calendar time by the system's
// rules, and the tick count that only moves forward.
#include <optional>

#include "host/clock.h"
#include "host/windows_host.h"

namespace tarvolix::host {

std::uint64_t currentFileTime() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

std::optional<CalendarTime> fileTimeToLocalCalendar(std::uint64_t fileTime) {
  FILETIME universal{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  FILETIME localTime{};
  SYSTEMTIME fields{};
  if (!FileTimeToLocalFileTime(&universal, &localTime) ||
      !FileTimeToSystemTime(&localTime, &fields)) {
    return std::nullopt;
  }
  return CalendarTime{fields.wYear, fields.wMonth,  fields.wDay,
                      fields.wHour, fields.wMinute, fields.wSecond};
}

std::uint64_t monotonicMilliseconds() {
  return GetTickCount64();
}

}  // namespace tarvolix::host
