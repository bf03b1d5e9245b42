// FILETIME to the civil calendar by the days-from-civil arithmetic, for the exports on every
// host whatever its time zone.
#include "image/export_forms.h"

#include <cstdio>

namespace tarvolix {

std::optional<std::string> isoUtcOf(FileTime stamp) {
  constexpr std::uint64_t kPerSecond = 10'000'000;
  constexpr std::uint64_t kPerDay = 86'400 * kPerSecond;
  std::uint64_t days = stamp / kPerDay;  // since 1601-01-01
  std::uint64_t inDay = stamp % kPerDay;
  // Civil date from days since 0000-03-01, in 400-year eras of 146,097 days; 1601-01-01 is
  // day 584,694 of that count.
  std::uint64_t z = days + 584'694;
  std::uint64_t era = z / 146'097;
  std::uint64_t dayOfEra = z % 146'097;
  // Takes out the leap days passed so far, so that the last day of a leap year stays in it: day
  // 1460 gives 1459 / 365 = 3, day 1461 gives 4.
  std::uint64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  std::uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Five months from March span 153 days. Day 31 gives 157 / 153 = 1, April, and then day 31 - 31
  // + 1 = 1.
  std::uint64_t monthIndex = (5 * dayOfYear + 2) / 153;  // March is 0
  std::uint64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  std::uint64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  // January and February end a year counted from March, hence the 1. Stamp 0 has era 4, year 0,
  // day 306 and month index 10: 1601-01-01.
  std::uint64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  // Keeps the year to the four digits of the form.
  if (year > 9999) return std::nullopt;
  std::uint64_t seconds = inDay / kPerSecond;
  char text[96];
  // The remainder is padded to seven digits, so 5 intervals print as .0000005.
  std::snprintf(text, sizeof text, "%04llu-%02llu-%02lluT%02llu:%02llu:%02llu.%07lluZ",
                static_cast<unsigned long long>(year), static_cast<unsigned long long>(month),
                static_cast<unsigned long long>(day),
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60),
                static_cast<unsigned long long>(seconds % 60),
                static_cast<unsigned long long>(inDay % kPerSecond));
  return text;
}

}  // namespace tarvolix
