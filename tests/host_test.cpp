// The host layer: code page 932 in both directions, a command line rebuilt from an argument
// vector, and FILETIME conversions.
#include <gtest/gtest.h>

#include "host/host.h"
#include "tool/command_line.h"

namespace {

TEST(HostText, WideToNarrowIsCodePage932) {
  struct Case {
    std::u16string wide;
    std::string narrow;
  };
  const Case cases[] = {
      {u"memo.txt", "memo.txt"},
      {u"日記.txt", "\x93\xFA\x8B\x4C.txt"},
      {u"\uFF71", "\xB1"},    // half-width katakana is one byte
      {u"\u00C4x", "?x"},     // no Shift_JIS form
      {u"\U0001F600", "??"},  // a surrogate pair: one '?' per unit
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(host::wideToNarrow(c.wide), c.narrow);
}

TEST(HostText, NarrowToWideReplacesInvalidBytes) {
  struct Case {
    std::string narrow;
    std::u16string wide;
  };
  const Case cases[] = {
      {"\x93\xFA\x8B\x4C.txt", u"日記.txt"},
      {"\xB1", u"\uFF71"},
      {"a\x81", u"a\uFFFD"},       // a lead byte at the end
      {"\x81\x20z", u"\uFFFD z"},  // a lead byte without a valid trail byte
  };
  for (const Case& c : cases) EXPECT_EQ(host::narrowToWide(c.narrow), c.wide);
}

TEST(HostText, MessagesAreShiftJis) {
  EXPECT_EQ(host::shiftJisFromUtf8("EOFかエラーが発生\n"),
            "EOF\x82\xA9\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6\n");
}

TEST(HostCommandLine, EachArgumentBecomesOneToken) {
  std::vector<std::string> arguments = {"tarvolix", "my image.dat", "-c", "", "a\"b", "\\Docs\\"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  std::vector<std::string> tokens =
      tokenize(host::commandLineFromArguments(static_cast<int>(argv.size()), argv.data()));
  EXPECT_EQ(tokens,
            (std::vector<std::string>{"tarvolix", "my image.dat", "-c", "", "ab", "\\Docs\\"}));
}

TEST(HostTime, FileTimesConvertThroughTheTimeZone) {
  // The suite runs with TZ=JST-9: nine hours ahead of UTC.
  host::CalendarTime local;
  ASSERT_TRUE(host::fileTimeToLocalCalendar(133590294000000000, local));  // 2024-05-01 09:30 UTC
  EXPECT_EQ(local.year, 2024);
  EXPECT_EQ(local.month, 5);
  EXPECT_EQ(local.day, 1);
  EXPECT_EQ(local.hour, 18);
  EXPECT_EQ(local.minute, 30);
  EXPECT_EQ(local.second, 0);
  EXPECT_FALSE(host::fileTimeToLocalCalendar(0x8000000000000000, local));

  std::uint64_t now = host::currentFileTime();
  EXPECT_GT(now, 133590294000000000u);  // later than 2024
  EXPECT_LT(now, 159000000000000000u);  // earlier than 2104
}

}  // namespace
