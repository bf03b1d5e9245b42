// The host layer: code page 932 in both directions, a command line rebuilt from an argument
// vector, the environment, binary files, the choice of sync and FILETIME conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "host/clock.h"
#include "host/console.h"
#include "host/environment.h"
#include "host/files.h"
#include "host/narrow_text.h"
#include "host/new_file.h"
#include "test_support.h"
#include "tool/command_line.h"

namespace tarvolix {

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
  EXPECT_EQ(host::messageFromUtf8("EOFかエラーが発生\n", host::StandardStream::error),
            "EOF\x82\xA9\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6\n");
}

TEST(HostCommandLine, EachArgumentBecomesOneToken) {
  // Final backslashes, one or two, and a double-byte character whose second byte is 0x5C.
  std::vector<std::string> arguments = {"tarvolix", "my image.dat",       "-c", "",        "a\"b",
                                        "\\Docs\\", "\\My Documents\\\\", "\\", "\x95\x5C"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  std::vector<std::string> tokens =
      tokenize(host::commandLineFromArguments(static_cast<int>(argv.size()), argv.data()));
  EXPECT_EQ(tokens, (std::vector<std::string>{"tarvolix", "my image.dat", "-c", "", "ab",
                                              "\\Docs\\", "\\My Documents\\\\", "\\", "\x95\x5C"}));
}

TEST(HostEnvironment, SetEmptyAndRemovedAreTold) {
  const char* name = "TARVOLIX_HOST_TEST";
  struct Case {
    const char* value;  // null: removed
  };
  const std::string longValue(700, 'x');  // longer than a path buffer
  const Case cases[] = {{nullptr},           {""},
                        {"image.dat"},       {"\x93\xFA\x8B\x4C\\\x95\x5C.dat"},  // 日記\表.dat
                        {longValue.c_str()}, {nullptr}};
  for (const Case& c : cases) {
    host::setEnvironmentVariable(name, c.value);
    std::optional<std::string> value = host::environmentVariable(name);
    EXPECT_EQ(value.has_value(), c.value != nullptr);
    if (c.value != nullptr && value) {
      EXPECT_EQ(*value, c.value);
    }
  }
}

TEST(HostFiles, EveryByteValueRoundTripsUnchanged) {
  TemporaryFolder folder;
  std::string name = (folder.path / "bytes.bin").string();
  std::vector<std::uint8_t> bytes;
  for (int round = 0; round < 2; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
  }
  bytes.push_back('\n');  // a final line feed and CR LF pairs stay as they are
  host::NewFile created;
  ASSERT_FALSE(created.beginReplacing(name));
  EXPECT_FALSE(created.write(bytes.data(), bytes.size()));
  ASSERT_FALSE(created.commit());

  host::File file;

  ASSERT_EQ(host::openForReading(name, file).errorNumber(), 0);
  std::uint64_t size = 0;
  EXPECT_EQ(host::fileSize(file, size).errorNumber(), 0);
  EXPECT_EQ(size, bytes.size());
  std::vector<std::uint8_t> read(bytes.size() + 16);
  std::size_t total = 0;
  for (std::size_t got = 1; got != 0; total += got) {
    std::size_t room = std::min<std::size_t>(100, read.size() - total);
    ASSERT_EQ(host::readFile(file, read.data() + total, room, got).errorNumber(), 0);
  }
  EXPECT_EQ(host::closeFile(file).errorNumber(), 0);
  read.resize(total);
  EXPECT_EQ(read, bytes);

  EXPECT_EQ(host::openForReading((folder.path / "none.bin").string(), file).errorNumber(), ENOENT);
}

// Stand-ins for the two kinds of sync: each notes its call and returns the armed result.
std::string syncCalls;
int fullSyncResult = 0;
int plainSyncResult = 0;
int fakeFullSync(std::intptr_t) {
  syncCalls += "full ";
  return fullSyncResult;
}
int fakePlainSync(std::intptr_t) {
  syncCalls += "plain ";
  return plainSyncResult;
}

TEST(HostSync, FullWhereItWorksPlainWhereItIsRefusedNeverPlainAfterAFailure) {
  struct Case {
    bool hasFullSync;
    int full;
    int plain;
    int expected;
    const char* calls;
  };
  const Case cases[] = {
      {true, 0, EIO, 0, "full "},
      {true, ENOTSUP, 0, 0, "full plain "},  // a network or FAT file system
      {true, EINVAL, EIO, EIO, "full plain "},
      {true, EIO, 0, EIO, "full "},  // a plain sync would hide the lost data
      {false, 0, 0, 0, "plain "},
      {false, 0, ENOSPC, ENOSPC, "plain "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls + host::errorText(c.full) + " " + host::errorText(c.plain));
    syncCalls.clear();
    fullSyncResult = c.full;
    plainSyncResult = c.plain;
    EXPECT_EQ(host::syncToStorage(3, c.hasFullSync ? fakeFullSync : nullptr, fakePlainSync),
              c.expected);
    EXPECT_EQ(syncCalls, c.calls);
  }
}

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

}  // namespace

}  // namespace tarvolix
