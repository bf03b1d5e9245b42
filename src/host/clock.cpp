// What the clocks of every platform share: FILETIME, 100 ns since 1601, against time since
// 1970.
#include <algorithm>
#include <cstdint>

#include "host/clock.h"

namespace tarvolix::host {

namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

}  // namespace

bool unixTimeFromFileTime(std::uint64_t fileTime, std::int64_t& seconds,
                          std::int32_t& nanoseconds) {
  if (fileTime >> 63 != 0) return false;
  // The bias comes off after the unsigned division, so times before 1970 round down and the
  // nanoseconds stay non-negative: one tick before 1970 gives -1 and 999999900.
  seconds = static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
  nanoseconds = static_cast<std::int32_t>(fileTime % kTicksPerSecond) * 100;
  return true;
}

std::uint64_t fileTimeFromUnixTime(std::int64_t seconds, std::int32_t nanoseconds) {
  if (seconds < -kSecondsFrom1601To1970) return 0;
  // One second short of the last whole second that fits, so a full fraction of 9999999 ticks
  // cannot carry into the high bit, which unixTimeFromFileTime refuses.
  constexpr auto kLastSecond =
      static_cast<std::int64_t>(INT64_MAX / kTicksPerSecond) - kSecondsFrom1601To1970 - 1;
  if (seconds > kLastSecond) seconds = kLastSecond;
  nanoseconds = std::clamp(nanoseconds, 0, 999999999);
  // The sum is not negative here, as earlier seconds have already returned 0.
  return static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond +
         static_cast<std::uint64_t>(nanoseconds) / 100;
}

}  // namespace tarvolix::host
