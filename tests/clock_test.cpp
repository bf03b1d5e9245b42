// The clocks: FILETIME in local calendar time, the current time, and FILETIME against time
// since 1970 both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "host/clock.h"

namespace tarvolix {

namespace {

TEST(HostTime, FileTimesConvertThroughTheTimeZone) {
  // The suite runs with TZ=JST-9: nine hours ahead of UTC.
  std::optional<host::CalendarTime> converted =
      host::fileTimeToLocalCalendar(133590294000000000);  // 2024-05-01 09:30 UTC
  ASSERT_TRUE(converted);
  const host::CalendarTime& local = *converted;
  EXPECT_EQ(local.year, 2024);
  EXPECT_EQ(local.month, 5);
  EXPECT_EQ(local.day, 1);
  EXPECT_EQ(local.hour, 18);
  EXPECT_EQ(local.minute, 30);
  EXPECT_EQ(local.second, 0);
  EXPECT_FALSE(host::fileTimeToLocalCalendar(0x8000000000000000));

  std::uint64_t now = host::currentFileTime();
  EXPECT_GT(now, 133590294000000000u);  // later than 2024
  EXPECT_LT(now, 159000000000000000u);  // earlier than 2104
}

TEST(LocalTimes, FileTimesAndUnixTimesConvertBothWays) {
  struct Case {
    std::uint64_t fileTime;
    std::int64_t seconds;
    std::int32_t nanoseconds;
  };
  const Case cases[] = {
      {116444736000000000, 0, 0},                  // 1970-01-01
      {126227772001234567, 978303600, 123456700},  // 2000-12-31 23:00:00.1234567 UTC
      {0, -11644473600, 0},                        // 1601-01-01, the first FILETIME
      {116444735999999999, -1, 999999900},         // just before 1970
  };
  for (const Case& c : cases) {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
    ASSERT_TRUE(host::unixTimeFromFileTime(c.fileTime, seconds, nanoseconds));
    EXPECT_EQ(seconds, c.seconds);
    EXPECT_EQ(nanoseconds, c.nanoseconds);
    EXPECT_EQ(host::fileTimeFromUnixTime(c.seconds, c.nanoseconds), c.fileTime);
  }
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  EXPECT_FALSE(host::unixTimeFromFileTime(0x8000000000000000, seconds, nanoseconds));
  EXPECT_EQ(host::fileTimeFromUnixTime(-11644473601, 0), 0u);        // before 1601
  EXPECT_EQ(host::fileTimeFromUnixTime(0, 99), 116444736000000000);  // below 100 ns
  EXPECT_LT(host::fileTimeFromUnixTime(INT64_MAX, 0), 0x8000000000000000);
}

}  // namespace

}  // namespace tarvolix
