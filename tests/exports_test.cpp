// The outputs for people and scripts: --list's columns and stamps, --json parsed back with a
// JSON parser, --reg against a fixture and regedit's value forms, and --test on whole and
// damaged images.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "command_runs.h"
#include "tool/exports.h"

namespace tarvolix {

namespace {

namespace fs = std::filesystem;

// Reads the example image from disk anew on each call, so a test can run the tool on one copy and
// compare the result with another that the run never touched.
Bytes sampleImage() {
  return readFileBytes(sourceFile("examples/Backup.dat"));
}

// Pins the whole text of --list, column widths included, then narrows the listing with patterns.
// The stamp shown is the third of each file's three times, the last write.
TEST(HumanListing, HeaderLettersFourDigitYearsInLocalTimeAndFolders) {
  // 2024-05-01 09:30:00 UTC is 18:30 in the tests' zone (JST); 1901 and 2100 keep their
  // centuries; a stamp past what the host converts shows as dashes.
  const FileTime y1901 = 94'670'208'000'000'000;  // 1901-01-01 00:00 UTC
  // 1601 to 2100 is 182,256 days; times 86,400 seconds and 10,000,000 ticks a second, that gives
  // this number. Midnight UTC then shows as 09:00, nine hours on in JST.
  const FileTime y2100 = 157'469'184'000'000'000;
  StreamBuilder stream;
  // The attribute values each test a different letter pattern: 0x23 is 0x01, 0x02 and 0x20 and
  // shows as rh-a, 0x04 shows as --s-, and 0x10000020 shows as ---a, its high bit visible in the
  // hex column alone.
  stream.start()
      .folder(u"\\")
      .folder(u"Docs")
      .file(u"a b.txt", bytesOf("alpha"), 0x23, {0, 0, kOldStamp})
      .file(u"old", {}, 0x04, {0, 0, y1901})
      .file(u"late", {}, 0x10000020, {0, 0, y2100})
      .file(u"bad", {}, 0, {0, 0, FileTime{1} << 63})
      .up()
      .up()
      .database(u"D");
  ImageFolder image(encodeImage(stream.bytes));
  RunResult all = image.run("--list");
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.err, "");
  // The heads in the Windows tool's language, as the messages: Japanese in code page 932.
  const std::string heads = sjis("属性  16進          サイズ  最終更新             パス\n");
  // Folders come with a closing backslash and without attributes, size or stamp; entries keep the
  // order in which the stream gave them.
  EXPECT_EQ(all.out, heads +
                         "                     <DIR>                       \\\n"
                         "                     <DIR>                       \\Docs\\\n"
                         "rh-a  00000023           5  2024-05-01 18:30:00  \\Docs\\a b.txt\n"
                         "--s-  00000004           0  1901-01-01 09:00:00  \\Docs\\old\n"
                         "---a  10000020           0  2100-01-01 09:00:00  \\Docs\\late\n"
                         "----  00000000           0  ---------- --:--:--  \\Docs\\bad\n");
  // The folder part matches in any case and the wildcards cover the last part of the path: ?A?E
  // takes "late" as l-a-t-e, while the three letters of "old" and "bad" are too few for its four
  // places.
  RunResult some = image.run("--list \\docs\\?A?E");
  EXPECT_EQ(some.out, heads + "---a  10000020           0  2100-01-01 09:00:00  \\Docs\\late\n");
  // A pattern that finds nothing is told by status 1 and a message, which sets it apart from the
  // status 2 of a damaged image.
  RunResult none = image.run("--list \\Docs\\x*");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, sjis("ファイルが見つかりません\n"));
}

// A FILETIME from an ISO 8601 UTC text, by the standard library's calendar.
FileTime fileTimeOfIso(const std::string& iso) {
  using namespace std::chrono;
  // The fields are cut at fixed places, as in 2024-05-01T09:30:00.0000000, so the text must have
  // two-digit fields and seven digits of fraction from position 20 on.
  int y = std::stoi(iso.substr(0, 4));
  unsigned mo = static_cast<unsigned>(std::stoi(iso.substr(5, 2)));
  unsigned d = static_cast<unsigned>(std::stoi(iso.substr(8, 2)));
  // Gives whole days from 1970-01-01, negative for earlier dates; the shift to 1601 below brings
  // those back above zero.
  sys_days day = year(y) / month(mo) / d;
  // The LL on 86400 makes the sum 64 bits wide; seconds since 1970 would overflow 32 bits for
  // dates after January 2038.
  auto seconds = day.time_since_epoch().count() * 86400LL + std::stoi(iso.substr(11, 2)) * 3600 +
                 std::stoi(iso.substr(14, 2)) * 60 + std::stoi(iso.substr(17, 2));
  // 11,644,473,600 seconds lie between 1601 and 1970. The seven fraction digits already count
  // units of 100 ns, so they are added unscaled: 1970-01-01 00:00:00.0000001 becomes
  // 116,444,736,000,000,001.
  return static_cast<FileTime>((seconds + 11'644'473'600LL) * 10'000'000LL +
                               std::stoll(iso.substr(20, 7)));
}

// UTF-16 from UTF-8, by hand: the test reads the document whatever the locale's encoding.
std::u16string utf16FromUtf8(const std::string& text) {
  std::u16string out;
  // Each round takes one whole character and moves i past its lead and continuation bytes, so i
  // must stand on a lead byte at the top. The text comes out of the JSON parser, which refuses
  // malformed UTF-8, so lengths and continuation bytes are not checked again.
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes follow: none below 0x80, one below 0xE0, two below 0xF0,
    // otherwise three.
    int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    // The mask drops the length bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes. E6 97 A5 starts as 6, becomes 0x197 and ends as 0x65E5.
    char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    if (c >= 0x10000) {
      // Beyond 16 bits a character takes a surrogate pair. For U+1F600 the rest is 0xF600: its
      // upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// Returns the exact UTF-16 of a text in the document. Where a member named after the key with
// "Units" added is there, its numbers are the code units themselves and win over the text, which
// cannot carry a lone surrogate; otherwise the UTF-8 text is converted.
std::u16string unitsFrom(const nlohmann::json& object, const std::string& key) {
  if (object.contains(key + "Units")) {
    std::u16string units;
    for (const auto& unit : object[key + "Units"]) units += static_cast<char16_t>(unit.get<int>());
    return units;
  }
  return utf16FromUtf8(object[key].get<std::string>());
}

// Loads the same image directly beside the tool's run and holds the document against that table
// entry by entry, then checks the image totals, databases and registry records against known
// values of the sample.
TEST(JsonListing, ParsesAndRoundTripsTheSamplesNamesStampsAndAttributes) {
  ImageFolder image(sampleImage());
  RunResult result = image.run("--json");
  // An ASSERT, because the parser throws on output that is not a whole document.
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  nlohmann::json document = nlohmann::json::parse(result.out);
  Image sample = reloaded(sampleImage());
  // The loop below indexes both lists with the same i, so unequal lengths have to end the test
  // here.
  ASSERT_EQ(document["entries"].size(), sample.table.size());
  for (std::size_t i = 0; i < sample.table.size(); ++i) {
    const Entry& entry = sample.table[i];
    const nlohmann::json& json = document["entries"][i];
    SCOPED_TRACE(json.dump());
    EXPECT_EQ(unitsFrom(json, "path"), entry.path);
    EXPECT_EQ(json["type"], entry.isFolder() ? "folder" : "file");
    // For a folder the path and type are all that is compared; size, attributes and stamps are
    // checked for files.
    if (entry.isFolder()) continue;
    EXPECT_EQ(json["size"], entry.size);
    EXPECT_EQ(json["attributes"], entry.attributes);
    // These names stand in the order of the entry's times array, so s picks the same stamp in
    // fileTimes and in the named members.
    const char* stamps[] = {"creation", "lastAccess", "lastWrite"};
    for (std::size_t s = 0; s < 3; ++s) {
      EXPECT_EQ(json["fileTimes"][s], entry.times[s]);
      // The readable stamp must lead back to the same tick as the raw number, so its fraction may
      // not be rounded.
      EXPECT_EQ(fileTimeOfIso(json[stamps[s]]), entry.times[s]);
    }
  }
  EXPECT_EQ(document["entries"][3]["attributeNames"], nlohmann::json({"readonly", "archive"}));
  EXPECT_EQ(document["image"]["entries"], 9);
  EXPECT_EQ(document["image"]["size"], sampleImage().size());
  EXPECT_EQ(document["databases"], nlohmann::json({"Contacts"}));
  // Keys and values come as one flat list in stream order: a subkey record has its full path, and
  // a value record names the key that holds it.
  const nlohmann::json& records = document["registry"]["records"];
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(records[1]["record"], "subkey");
  EXPECT_EQ(records[1]["path"], "HKEY_LOCAL_MACHINE\\Software");
  EXPECT_EQ(records[2]["record"], "value");
  EXPECT_EQ(records[2]["key"], "HKEY_LOCAL_MACHINE\\Software");
  EXPECT_EQ(records[2]["name"], "Owner");
  EXPECT_EQ(records[2]["value"], "Taro");
  // Type 3 is binary: the bytes come as hex digits in "data", and there is no decoded "value".
  EXPECT_EQ(records[3]["type"], 3);
  EXPECT_EQ(records[3]["data"], "010203");
  EXPECT_FALSE(records[3].contains("value"));
  // A dword is unsigned: 0xFFFFFFFE must come out as 4,294,967,294 and not as -2.
  EXPECT_EQ(records[4]["value"], 0xFFFFFFFEu);
  EXPECT_EQ(records[5]["value"], nlohmann::json({"A", "B"}));
  EXPECT_TRUE(document["registry"]["whole"]);
}

TEST(JsonListing, ANameThatIsNotValidUtf16StaysRepresentable) {
  // A high surrogate with no low one after it. The escape ends before y, which is no hex digit.
  const std::u16string lone = u"x\xD800y";
  StreamBuilder stream;
  stream.start().folder(u"\\").file(lone, bytesOf("1")).up();
  stream.registryKey(u"K", u"").registryValue(lone, 1, utf16Bytes(lone)).up().up();
  ImageFolder image(encodeImage(stream.bytes));
  RunResult result = image.run("--json");
  ASSERT_EQ(result.status, 0);
  nlohmann::json document = nlohmann::json::parse(result.out);
  const nlohmann::json& file = document["entries"][1];
  // The readable text gets U+FFFD, in UTF-8 the bytes EF BF BD, where the lone surrogate stood;
  // the units below keep what the replacement loses.
  EXPECT_EQ(file["path"], "\\x\xEF\xBF\xBDy");
  EXPECT_EQ(unitsFrom(file, "path"), u"\\" + lone);
  const nlohmann::json& value = document["registry"]["records"][1];
  EXPECT_EQ(unitsFrom(value, "name"), lone);
  EXPECT_EQ(unitsFrom(value, "value"), lone);
}

TEST(JsonListing, AMalformedRegistryGivesAWholeDocumentThenTheFault) {
  StreamBuilder stream;
  stream.start().folder(u"\\").up();
  // The zero byte after the closing records is the extra data the message reports; the key and
  // value before it are well formed and must still reach the document.
  stream.registryKey(u"K", u"").registryValue(u"v", 4, Bytes{1, 0, 0, 0}).up().up().raw({0x00});
  ImageFolder image(encodeImage(stream.bytes));
  RunResult result = image.run("--json");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, sjis("余分なデータ\n"));
  // Standard output still parses as one document although the run failed; "whole" being false
  // tells a script that the records may not be all there are.
  nlohmann::json document = nlohmann::json::parse(result.out);
  EXPECT_FALSE(document["registry"]["whole"]);
  EXPECT_EQ(document["registry"]["records"][1]["value"], 1);
}

TEST(JsonListing, ATailTooLargeToHoldIsReadAgainFromTheImage) {
  // 5 MiB and one byte, 5,242,881 bytes in all.
  const std::size_t large = (std::size_t{5} << 20) + 1;  // past what the load keeps
  StreamBuilder stream;
  stream.start().folder(u"\\").up();
  stream.registryKey(u"K", u"").registryValue(u"big", 3, Bytes(large, 0)).up();
  // Written after K is closed, so this value belongs to no key and its record has an empty "key".
  // It and the database also show that reading goes on correctly behind the large value.
  stream.registryValue(u"after", 4, Bytes{7, 0, 0, 0}).database(u"D");
  ImageFolder image(encodeImage(stream.bytes));
  RunResult result = image.run("--json");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  nlohmann::json document = nlohmann::json::parse(result.out);
  const nlohmann::json& records = document["registry"]["records"];
  ASSERT_EQ(records.size(), 3u);
  // Larger than a value that comes whole: its bytes only.
  EXPECT_EQ(records[1]["size"], large);
  // Two hex digits for each byte, 10,485,762 zeros here.
  EXPECT_EQ(records[1]["data"], std::string(2 * large, '0'));
  EXPECT_EQ(records[2]["key"], "");
  EXPECT_EQ(records[2]["value"], 7);
  EXPECT_EQ(document["databases"], nlohmann::json({"D"}));
}

TEST(RegExport, TheSampleMatchesItsFixture) {
  ImageFolder image(sampleImage());
  RunResult toOutput = image.run("--reg");
  EXPECT_EQ(toOutput.status, 0);
  Bytes fixture = readFileBytes(sourceFile("tests/data/sample.reg"));
  // Compared byte for byte: the text is UTF-16, so a line end translated on the way to standard
  // output would already break it.
  EXPECT_EQ(Bytes(toOutput.out.begin(), toOutput.out.end()), fixture);
  expectSilentSuccess(image.run("--reg out.reg"));
  EXPECT_EQ(readFileBytes("out.reg"), fixture);
  // The image itself is no valid target for the export: the run is refused before anything in it
  // changes.
  RunResult ontoImage = image.run("--reg Backup.dat");
  EXPECT_EQ(ontoImage.status, 2);
  image.expectUntouched();
}

// Joins the bytes in pairs, low byte first: FF FE becomes the mark U+FEFF. The casts keep a byte
// such as 0xAB from extending its sign into the upper half. An odd last byte is dropped, and empty
// input gives empty text.
std::u16string utf16Of(const std::string& bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                  static_cast<std::uint8_t>(bytes[i + 1]) << 8);
  }
  return text;
}

// The .reg text of an image whose registry `stream` holds, exported to standard output.
RunResult regOf(const StreamBuilder& stream, const std::string& more = "") {
  ImageFolder image(encodeImage(stream.bytes));
  // The extra arguments are appended directly, so they must begin with a space.
  return image.run("--reg" + more);
}

// What every export under the default root begins with: byte order mark, version line, blank line
// and the root key, which ends in the image's file name.
constexpr std::u16string_view kRegHead =
    u"\uFEFFWindows Registry Editor Version 5.00\r\n"
    u"\r\n"
    u"[HKEY_CURRENT_USER\\Software\\tarvolix\\Backup.dat]\r\n";

TEST(RegExport, ValuesTakeRegeditsForms) {
  StreamBuilder stream;
  stream.start().folder(u"\\").up();
  stream.registryKey(u"HKEY_CURRENT_USER", u"").registrySubkey(u"Say \"hi\"", u"");
  // The explicit lengths count the closing zero, which a string built from the literal alone would
  // lose. That zero matters: a type 1 value takes the quoted form when it ends in one and holds no
  // line break, control character or lone surrogate, and hex(1) otherwise.
  stream.registryValue(u"", 1, utf16Bytes(std::u16string(u"C:\\a \"b\"\0", 9)))
      .registryValue(u"q\"\\", 4, Bytes{0x78, 0x56, 0x34, 0x12})
      .registryValue(u"two", 1, utf16Bytes(std::u16string(u"a\nb\0", 4)))
      .registryValue(u"nozero", 1, utf16Bytes(u"ab"))
      .registryValue(u"escape", 1, utf16Bytes(std::u16string(u"\x1B[2J\0", 5)))
      .registryValue(u"lone", 1, utf16Bytes(std::u16string(u"\xD800\0", 2)))
      .registryValue(u"pair", 1, utf16Bytes(std::u16string(u"\xD83D\xDE00\0", 3)))
      .registryValue(u"expand", 2, utf16Bytes(std::u16string(u"%A%\0", 4)))
      .registryValue(u"wide", 11, Bytes{1, 2, 3, 4, 5, 6, 7, 8})
      .registryValue(u"none", 0, {})
      .registryValue(u"short", 4, Bytes{1, 2})
      .registryValue(u"long", 3, Bytes(30, 0xAB));
  // Back in the outer key after its subkey, and outside every key: under the root itself.
  stream.up().registryValue(u"after", 4, Bytes{1, 0, 0, 0}).up();
  // The table and the database leave no trace in the export; registry keys and values alone are
  // written.
  stream.registryValue(u"outside", 4, Bytes{2, 0, 0, 0}).table(u"T", Bytes(16, 1)).database(u"D");
  RunResult result = regOf(stream);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // Quotes and backslashes are escaped in values and value names but stand as they are in key
  // names. Four bytes of type 4 read low byte first, 78 56 34 12 giving 12345678, while two bytes
  // fall back to hex(4). Type numbers are in hex, so 11 is hex(b), and type 3 is plain hex. The
  // long value breaks after 22 of its 30 bytes, at 77 characters and the backslash. Coming back to
  // the outer key repeats its heading, since a value belongs to the heading above it.
  EXPECT_EQ(utf16Of(result.out),
            std::u16string(kRegHead) +
                u"\r\n"
                u"[HKEY_CURRENT_USER\\Software\\tarvolix\\Backup.dat\\HKEY_CURRENT_USER]\r\n"
                u"\r\n"
                u"[HKEY_CURRENT_USER\\Software\\tarvolix\\Backup.dat\\HKEY_CURRENT_USER\\Say "
                u"\"hi\"]\r\n"
                u"@=\"C:\\\\a \\\"b\\\"\"\r\n"
                u"\"q\\\"\\\\\"=dword:12345678\r\n"
                u"\"two\"=hex(1):61,00,0a,00,62,00,00,00\r\n"
                u"\"nozero\"=hex(1):61,00,62,00\r\n"
                u"\"escape\"=hex(1):1b,00,5b,00,32,00,4a,00,00,00\r\n"
                u"\"lone\"=hex(1):00,d8,00,00\r\n"
                u"\"pair\"=\"\xD83D\xDE00\"\r\n"
                u"\"expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                u"\"wide\"=hex(b):01,02,03,04,05,06,07,08\r\n"
                u"\"none\"=hex(0):\r\n"
                u"\"short\"=hex(4):01,02\r\n"
                u"\"long\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,"
                u"\\\r\n"
                u"  ab,ab,ab,ab,ab,ab,ab,ab\r\n"
                u"\r\n"
                u"[HKEY_CURRENT_USER\\Software\\tarvolix\\Backup.dat\\HKEY_CURRENT_USER]\r\n"
                u"\"after\"=dword:00000001\r\n"
                u"\r\n"
                u"[HKEY_CURRENT_USER\\Software\\tarvolix\\Backup.dat]\r\n"
                u"\"outside\"=dword:00000002\r\n"
                u"\r\n");
}

TEST(RegExport, NamesStayInsideTheirQuotesAndBracketsOrAreLeftOutAndNamed) {
  // A key that would close its line and start another key's (an autorun value), a value
  // name with a line break, a key name with a backslash, a zero, an empty name, a name too
  // long for the registry: each left out with what is in it and named; what follows stays.
  const std::u16string breakout =
      u"Soft]\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]"
      u"\r\n\"evil\"=\"calc.exe\"\r\n\r\n[HKEY_CURRENT_USER\\x";
  StreamBuilder stream;
  stream.start().folder(u"\\").up();
  stream.registryKey(u"K", u"");
  // The value under the refused key goes with it and is not named on its own.
  stream.registrySubkey(breakout, u"").registryValue(u"inside", 4, Bytes(4, 0));
  // Its six backslashes open seven levels as the image is read: seven Up records close them.
  for (int level = 0; level < 7; ++level) stream.up();
  stream.registryValue(u"two\r\nlines", 4, Bytes(4, 0)).registryValue(u"LF\n", 4, Bytes(4, 0));
  // A backslash in a name opens two levels, as the dump reads it: two Up records close them.
  stream.registrySubkey(u"a\\b", u"").up().up().registrySubkey(std::u16string(u"z\0", 2), u"").up();
  // 256 characters are one too many for a key name; the 255 of the next key are the longest that
  // is kept.
  stream.registrySubkey(u"", u"").up().registrySubkey(std::u16string(256, u'L'), u"").up();
  stream.registrySubkey(std::u16string(255, u'k'), u"").up();
  // What a name may hold: brackets, quotes, backslashes, =, @, a leading -, controls, a lone
  // surrogate.
  stream.registrySubkey(u"-[x]=\"@\x01\x1B\xD800", u"")
      .registryValue(u"]\r", 4, Bytes(4, 0))
      .registryValue(u"[x]\"=@\\\x1B\x7F\x9B\xDC00", 4, Bytes{5, 0, 0, 0})
      .registryValue(u"@", 4, Bytes{6, 0, 0, 0})
      .registryValue(u"-", 4, Bytes{7, 0, 0, 0})
      .up();
  stream.up().up();
  RunResult result = regOf(stream);
  // Status 1 and not 2: the export is written and usable, with some names left out.
  EXPECT_EQ(result.status, 1);
  const std::u16string root = u"[HKEY_CURRENT_USER\\Software\\tarvolix\\Backup.dat\\K";
  EXPECT_EQ(utf16Of(result.out), std::u16string(kRegHead) + u"\r\n" + root + u"]\r\n" + u"\r\n" +
                                     root + u"\\" + std::u16string(255, u'k') + u"]\r\n" + u"\r\n" +
                                     root +
                                     u"\\-[x]=\"@\x01\x1B\xD800]\r\n"
                                     u"\"[x]\\\"=@\\\\\x1B\x7F\x9B\xDC00\"=dword:00000005\r\n"
                                     u"\"@\"=dword:00000006\r\n"
                                     u"\"-\"=dword:00000007\r\n"
                                     u"\r\n");
  // One message for each name left out, in stream order, with the raw name in it. The zero after z
  // is added separately because a string made from a literal ends at its first zero. The lone
  // surrogate has no form in code page 932 and shows as a question mark.
  EXPECT_EQ(result.err,
            sjis(".reg に書けない名前なので省きます: K\\" + std::string("Soft]\r\n\r\n") +
                 "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]"
                 "\r\n\"evil\"=\"calc.exe\"\r\n\r\n[HKEY_CURRENT_USER\\x\n"
                 ".reg に書けない名前なので省きます: K\\two\r\nlines\n"
                 ".reg に書けない名前なので省きます: K\\LF\n\n"
                 ".reg に書けない名前なので省きます: K\\a\\b\n"
                 ".reg に書けない名前なので省きます: K\\z") +
                std::string(1, '\0') +
                sjis("\n"
                     ".reg に書けない名前なので省きます: K\\\n"
                     ".reg に書けない名前なので省きます: K\\" +
                     std::string(256, 'L') +
                     "\n"
                     ".reg に書けない名前なので省きます: K\\-[x]=\"@\x01\x1B?\\]\r\n"));
}

TEST(RegExport, ARootOfTheUsersChoosingAndNoneThatIsNoKey) {
  StreamBuilder stream;
  stream.start().folder(u"\\").up();
  stream.registryKey(u"HKEY_LOCAL_MACHINE", u"").registryValue(u"v", 4, Bytes(4, 0)).up().up();
  // The hive is recognized in any case but written as typed, and the closing backslash is dropped.
  RunResult chosen = regOf(stream, " --reg-root hkey_users\\S-1\\Copy\\");
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(utf16Of(chosen.out),
            u"\uFEFFWindows Registry Editor Version 5.00\r\n"
            u"\r\n"
            u"[hkey_users\\S-1\\Copy]\r\n"
            u"\r\n"
            u"[hkey_users\\S-1\\Copy\\HKEY_LOCAL_MACHINE]\r\n"
            u"\"v\"=dword:00000000\r\n"
            u"\r\n");
  ImageFolder image(encodeImage(stream.bytes));
  // In turn: no hive at all, an empty part between two backslashes, a leading minus, which in a
  // .reg file deletes the key, an empty root, and a name that merely begins like a hive.
  for (const char* root :
       {"NotAHive", "HKEY_CURRENT_USER\\\\x", "-HKEY_CURRENT_USER", "", "HKEY_LOCAL_MACHINEX\\y"}) {
    SCOPED_TRACE(root);
    // The quotes let the empty root arrive as an operand; without them the option would have none,
    // which is a different message, checked below.
    RunResult refused = image.run(std::string("--reg --reg-root \"") + root + "\"");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, sjis("エラー: --reg-root のキーが不正: " + std::string(root) + "\n"));
  }
  EXPECT_EQ(image.run("--reg --reg-root").err, sjis("エラー: --reg-root のキーが必要\n"));
  // The option belongs to --reg and is refused beside another command.
  EXPECT_EQ(image.run("--reg-root HKEY_USERS -t").status, 2);
  image.expectUntouched();
}

TEST(RegExport, AMalformedRegistryWritesNoFile) {
  StreamBuilder stream;
  stream.start().folder(u"\\").up();
  stream.registryKey(u"K", u"").registryValue(u"v", 4, Bytes{1, 0, 0, 0}).up().up().raw({0x00});
  ImageFolder image(encodeImage(stream.bytes));
  // Unlike --json, which gives what it read before the fault, an export to a file must leave
  // nothing under the name when the registry is malformed.
  RunResult result = image.run("--reg out.reg");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, sjis("余分なデータ\n"));
  EXPECT_FALSE(fs::exists("out.reg"));
}

// One image with the status and messages --test must give. For a failing case err is the beginning
// of the output, which lets a message stop before the position that follows it.
struct TestCase {
  const char* what;
  Bytes image;
  int status;
  std::string err;  // UTF-8
};

TEST(ImageTest, CountsAWholeImageAndReportsEveryProblemFound) {
  StreamBuilder badCode;
  badCode.start().folder(u"\\").code(0x123).name(u"x").up().registryKey(u"K", u"").up().up();
  StreamBuilder badTail;
  badTail.start().folder(u"\\").file(u"f", bytesOf("1")).up();
  badTail.registryKey(u"K", u"").code(0x999).name(u"v").up().up();
  // A name holding a backslash reads back under a folder that is not there: the writer
  // refuses the table. With a bad tail too, both are told.
  StreamBuilder both;
  // Two independent faults, in the file table and behind the registry: the test has to go on after
  // the first and report both, in this order.
  both.start().folder(u"\\").file(u"a\\b", bytesOf("1")).up();
  both.registryKey(u"K", u"").up().up().raw({0x00});
  Bytes cutStream = sampleStream();
  const TestCase cases[] = {
      {"whole", sampleImage(), 0, ""},
      {"cut", imageEnding(cutStream, Ending::insideALiteral), 2,
       "バックアップファイルが圧縮データの途中で終わっています (位置 "},
      {"bad code", encodeImage(badCode.bytes), 2, "不明なタイプ:00000123 (位置 "},
      {"bad tail", encodeImage(badTail.bytes), 2, "不明なタイプ:00000999 (位置 "},
      {"two problems", encodeImage(both.bytes), 2,
       "内部エラー: ディレクトリ不一致\n余分なデータ\n"},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.what);
    ImageFolder image(c.image);
    RunResult result = image.run("--test");
    EXPECT_EQ(result.status, c.status);
    if (c.status == 0) {
      // The counts agree with the JSON test on the same sample: 4 folders and 5 files are its 9
      // entries, 3 keys and 5 values its 8 records.
      EXPECT_EQ(result.out, sjis("正常: フォルダ 4, ファイル 5 (706 バイト), レジストリのキー 3, "
                                 "値 5, データベース 1\n"));
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.out, "");
      // Cuts the output to the length of the expected text in code page 932, whose byte count
      // differs from that of the UTF-8 in the table.
      EXPECT_EQ(result.err.substr(0, sjis(c.err).size()), sjis(c.err));
    }
    image.expectUntouched();
  }
}

}  // namespace

}  // namespace tarvolix
