// The listings -t, -l, -v and --registry: the exact formats, the local time stamps (the suite
// runs with TZ=JST-9), stamps without a calendar time, -v keeping its listing when the dump
// fails, and control characters masked for a terminal.
#include <gtest/gtest.h>

#include "host/image_lock.h"
#include "test_support.h"
#include "tool/command_line.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

// What one command left behind: the text it printed and how it ended. Both are kept because a
// command can print part of its output and then stop.
struct Listing {
  std::string out;
  std::string stop;  // "" or the status and message the command ended with
};

// Packs the stream, loads it as an image and runs the command on it in memory, with the output
// collected in a string. Controls are kept unless a test asks for masking.
Listing list(const Command* command, const Bytes& stream, Controls controls = Controls::kept) {
  Image image;
  std::optional<Stop> loadStop = loadFromBytes(encodeImage(stream), image);
  EXPECT_FALSE(loadStop.has_value()) << (loadStop ? messages::textOf(*loadStop) : "");
  RunParameters parameters;
  parameters.command = command;
  Listing listing;
  // The context has a place for the opened image file; the image here comes from memory, so an
  // empty one fills it.
  host::OpenedImage unused;
  OutputText out;
  LocalContents localFiles;
  CommandContext context{parameters, image, unused, localFiles, out, controls};
  std::optional<Stop> stop = parameters.command->run(context);
  listing.out = out.text;
  // A listing must not mark the image as changed.
  EXPECT_FALSE(context.modified);
  if (stop) listing.stop = std::to_string(stop->status) + " " + messages::textOf(*stop);
  return listing;
}

Listing list(char command, const Bytes& stream) {
  return list(commandForLetter(command), stream);
}

// 1999-12-31 15:00:00 UTC, midnight of the new year in Tokyo.
constexpr FileTime kNewYearTokyo = (946652400 + 11644473600LL) * 10000000LL;
// FILETIME counts units of 100 ns, so a second is 10,000,000 of them.
constexpr FileTime kOneSecond = 10000000;
// Midnight, the second before it and the first FILETIME. The last is 1601-01-01 00:00 UTC, which
// is 09:00 in Tokyo and prints its year as 01.
const std::array<FileTime, 3> kStamps = {kNewYearTokyo, kNewYearTokyo - kOneSecond, 0};
const std::string kStampText = "  00-01-01 00:00:00  99-12-31 23:59:59  01-01-01 09:00:00";

// What -v adds after the detailed listing when the tail is a database named db.
const char* kDatabaseDump = "db\\\n<DATABASE>\n  data continues...\n";

// The root folder is left open, so a test adds its entries and then has to call up() before the
// tail.
StreamBuilder rootStream() {
  StreamBuilder stream;
  stream.start().folder(u"\\");
  return stream;
}

TEST(Listings, PrintTheTreeInBothFormats) {
  StreamBuilder rootOnly = rootStream();
  rootOnly.up().database(u"db");

  StreamBuilder noTable;  // the tail follows the start record at once
  noTable.start().database(u"db");

  StreamBuilder files = rootStream();
  // The sizes and attributes probe the columns. 10000000 has 8 digits and overflows the 7 columns
  // of the brief format, which pushes the path right instead of cutting the number; the detailed
  // format has 10 columns. Attributes print as 8 lowercase hex digits, up to ffffffff.
  files.file(u"empty", {}, 0x20, kStamps)
      .folder(u"日記")
      .file(u"メモ.txt", bytesOf("abc"), 0xFFFFFFFF, kStamps)
      .up()
      .file(u"big", Bytes(10000000, 0), 0x07, kStamps)
      .up()
      .database(u"db");

  struct Case {
    const char* label;
    Bytes stream;
    std::string brief;
    std::string detailed;
  };
  const Case cases[] = {
      {"root only", rootOnly.bytes, "<DIR>   \\\n", "\\\n     <DIR>\n"},
      {"empty table", noTable.bytes, "", ""},
      {"files and folders", files.bytes,
       sjis("<DIR>   \\\n      0 \\empty\n<DIR>   \\日記\\\n      3 \\日記\\メモ.txt\n") +
           "10000000 \\big\n",
       "\\\n     <DIR>\n\\empty\n         0  00000020" + kStampText + "\n" +
           sjis("\\日記\\\n     <DIR>\n\\日記\\メモ.txt\n") + "         3  ffffffff" + kStampText +
           "\n\\big\n  10000000  00000007" + kStampText + "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list('t', c.stream).out, c.brief) << c.label;
    EXPECT_EQ(list('l', c.stream).out, c.detailed) << c.label;
    // -v must print exactly what -l prints and then the dump, even when the table is empty.
    Listing everything = list('v', c.stream);
    EXPECT_EQ(everything.out, c.detailed + kDatabaseDump) << c.label;
    EXPECT_EQ(everything.stop, "") << c.label;
  }
}

TEST(Listings, StampsWithoutACalendarTimeKeepTheirWidth) {
  // The first and last stamps have the top bit set and print as dashes, 17 characters like a real
  // stamp. The valid one between them shows that the columns stay in line.
  const std::array<FileTime, 3> stamps = {0x8000000000000000, kNewYearTokyo, 0xFFFFFFFFFFFFFFFF};
  StreamBuilder stream = rootStream();
  stream.file(u"f", {}, 0x20, stamps).up().database(u"db");
  EXPECT_EQ(list('l', stream.bytes).out,
            "\\\n     <DIR>\n\\f\n         0  00000020  -------- --:--:--  00-01-01 00:00:00  "
            "-------- --:--:--\n");
}

TEST(Listings, PrintPathsWholeWhateverTheirNarrowLength) {
  // 259 units that take 1 + 2 * 254 + 4 = 513 bytes in code page 932.
  std::u16string name = std::u16string(254, u'漢') + u".txt";
  StreamBuilder stream = rootStream();
  stream.file(name, bytesOf("x")).up().database(u"db");
  // The expected path is built one character at a time in the narrow encoding, so the comparison
  // covers all 513 bytes; a buffer sized by the 259 units would cut the line.
  std::string narrowPath = "\\";
  for (int i = 0; i < 254; ++i) narrowPath += sjis("漢");
  narrowPath += ".txt";
  EXPECT_EQ(list('t', stream.bytes).out, "<DIR>   \\\n      1 " + narrowPath + "\n");
}

TEST(Listings, DetailedListingStaysWhenTheDumpFails) {
  StreamBuilder stream = rootStream();
  // A folder record, code 0x100, stands inside an open registry key. The image still loads, and
  // the dump is what stops at it, after the table, the key and its value have been printed.
  stream.up().registryKey(u"K", u"").registryValue(u"v", 3, {}).code(RecordCode::folder).name(u"x");
  Listing everything = list('v', stream.bytes);
  EXPECT_EQ(everything.out, "\\\n     <DIR>\nK\\\n<REGISTRY>  \nK\\v\n         0  00000003 \n");
  EXPECT_EQ(everything.stop, "2 " + sjis("不明なタイプ:00000100 (位置 22)\n"));
}

// On a terminal, escape sequences in names and registry strings must not reach the screen;
// a file or a pipe still gets every byte. The dump's own escapes stay as they are.
TEST(Listings, ControlCharactersAreMaskedOnlyOnATerminal) {
  StreamBuilder stream = rootStream();
  // The names hold an escape, a bell and a delete character. The second name is split into two
  // literals because \x takes as many hex digits as follow, and b would be read as one of them.
  stream.file(u"\x1B]0;owned\a", bytesOf("x"), 0x20, kStamps)
      .file(
          u"a\x7F"
          u"b",
          {}, 0x20, kStamps)
      .up()
      .registryKey(u"K\x1B", u"s\r")
      .registryValue(u"v\b", 1, utf16Bytes(u"t\tx\x1B[1m"))
      .up()
      .up();
  const Command* registry = commandForLongName("registry");
  struct Case {
    const Command* command;
    Controls controls;
    std::string out;
  };
  // The value has 7 UTF-16 units, hence the size 14. The dump itself writes the tab as \t in both
  // modes, while the raw escape character passes through when controls are kept and becomes ? when
  // they are masked.
  const Case cases[] = {
      {commandForLetter('t'), Controls::kept,
       "<DIR>   \\\n      1 \\\x1B]0;owned\a\n      0 \\a\x7F"
       "b\n"},
      {commandForLetter('t'), Controls::masked,
       "<DIR>   \\\n      1 \\?]0;owned?\n      0 \\a?b\n"},
      {registry, Controls::kept,
       "K\x1B\\\n<REGISTRY>  s\r\nK\x1B\\v\b\n        14  00000001  t\\tx\x1B[1m\n"},
      {registry, Controls::masked,
       "K?\\\n<REGISTRY>  s?\nK?\\v?\n        14  00000001  t\\tx?[1m\n"},
  };
  for (const Case& c : cases) {
    Listing listing = list(c.command, stream.bytes, c.controls);
    EXPECT_EQ(listing.out, c.out);
    EXPECT_EQ(listing.stop, "");
  }
}

TEST(ShownText, MasksC0DeleteC1AndBidirectionalControlsOnly) {
  const std::u16string text = u"\x01\x1F \x7E\x7F\u0080\u009F\u00A0\u65E5\t";
  EXPECT_EQ(shownText(text, Controls::kept), text);
  EXPECT_EQ(shownText(text, Controls::masked), u"?? \x7E???\u00A0\u65E5?");
  EXPECT_EQ(shownText(text, Controls::masked, u"\t"), u"?? \x7E???\u00A0\u65E5\t");
  // "bidi<RLO>gnp.exe" would show as "bidiexe.png"; the marks and isolates reorder too. Their
  // neighbours (U+200D, U+2028, U+2065, U+206A) are no such controls.
  const std::u16string bidi =
      u"bidi\u202Egnp.exe \u061C\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069"
      u" \u200D\u2065\u206A";
  EXPECT_EQ(shownText(bidi, Controls::masked), u"bidi?gnp.exe ??????????? \u200D\u2065\u206A");
}

}  // namespace

}  // namespace tarvolix
