// The registry dump: every record and value kind as printed, the limits of the 4,096-unit
// and 4,096-byte buffers, and every way a malformed tail ends the dump.
#include <gtest/gtest.h>

#include "test_support.h"
#include "tool/messages.h"
#include "tool/tail_dump.h"

namespace tarvolix {

namespace {

// How a run words the end of the dump.
std::optional<Stop> worded(const std::optional<ImageError>& error) {
  // A dump without an error gives no Stop, which the tests read as success. The image name is
  // passed because messages::imageError takes it along with the error.
  if (!error) return std::nullopt;
  return messages::imageError(*error, "Backup.dat");
}

// Joins the printed text and the outcome into one string, so a single comparison checks both. A
// clean dump that prints nothing gives "|ok", and a failed one gives its text, then "|2 " and the
// message.
std::string printedAndEnd(const OutputText& out, const std::optional<Stop>& stop) {
  return out.text + "|" +
         (stop ? std::to_string(stop->status) + " " + messages::textOf(*stop) : "ok");
}

// What the dump printed, then "ok" or the status and message it ended with. The dump of the
// same tail read as it decodes from an image must be the same.
std::string dumpOf(const Bytes& tail) {
  // First the dump of a tail whose bytes are held in memory. Its result is the one returned and
  // serves as the reference for the second dump.
  OutputText out;
  std::optional<Stop> stop = worded(dumpTail(TailBlob{tail}, out));
  std::string held = printedAndEnd(out, stop);

  // The tail is encoded as the whole stream of an image, so it starts at offset 0 and is
  // tail.size() bytes long. The blob carries no bytes of its own, which forces the second dump to
  // decode them from the source.
  Bytes image = encodeImage(tail);
  ByteSource source = memorySource(image);
  TailBlob inImage{{}, Origin::image, 0, tail.size()};
  OutputText decodedOut;
  std::optional<Stop> decodedStop =
      worded(dumpTail(makeHeader(), inImage, source, decodedOut, Controls::kept));
  EXPECT_EQ(printedAndEnd(decodedOut, decodedStop), held);
  // Compared apart from the strings because the wording does not show it: a name count that is
  // negative and a name that runs past the end both give the malformed-data message, yet only the
  // second counts as data running out.
  EXPECT_EQ(decodedStop && messages::dataRanOut(*decodedStop), stop && messages::dataRanOut(*stop));
  return held;
}

// Only the message is converted to Shift_JIS here. Text passed as printed must already be in the
// form the dump writes.
std::string failed(const std::string& printed, const std::string& utf8Message) {
  return printed + "|2 " + sjis(utf8Message);
}

std::string hex(std::size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

// The position is a byte offset from the start of the tail, in hexadecimal without a prefix, as
// hex() writes it.
std::string malformedAt(const std::string& printed, std::size_t position) {
  return failed(printed, "不正なデータ (位置 " + hex(position) + ")\n");
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Each of these characters takes one UTF-16 unit but two bytes in Shift_JIS, so 2,047 units make
// 4,094 bytes. That reaches the 4,096-byte limit while staying far below the limit in units.
const std::u16string kKanji2047(2047, u'漢');
// What a key K with an empty second string prints. The two blanks after <REGISTRY> stay even when
// nothing follows them.
const std::string kKeyLines = "K\\\n<REGISTRY>  \n";

TEST(DumpTail, PrintsKeysSubkeysTablesAndTheFirstDatabase) {
  // The up() after Minus closes Soft, so Back is printed under HKLM again. Of the last two, one
  // closes the second key and the other ends the registry. Number data is little-endian: 11 04 00
  // 00 is 0x411, or 1041, and FE FF FF FF is shown signed as -2. The explicit length 4 keeps the
  // final NUL of "abc" in the data.
  StreamBuilder worked;
  worked.registryKey(u"HKLM", u"machine")
      .registrySubkey(u"Soft", u"sub")
      .registryValue(u"Three", 3, {0x01, 0x02, 0x03})
      .registryValue(u"Text", 1, utf16Bytes(std::u16string(u"abc\0", 4)))
      .registryValue(u"Minus", 4, {0xFE, 0xFF, 0xFF, 0xFF})
      .up()
      .registryValue(u"Back", 4, {0x11, 0x04, 0x00, 0x00})
      .up()
      .registryKey(u"日本", u"説明")
      .table(u"T", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xff})
      .up()
      .up();

  // The bytes after the database name form no valid record, so an "ok" here shows that the dump
  // stops at the name.
  StreamBuilder databaseFirst;
  databaseFirst.database(u"Contacts", {0xDE, 0xAD}).raw(bytesOf("not examined"));

  StreamBuilder databaseInKey;  // the key stays open; the database is reached inside it
  databaseInKey.registryKey(u"K", u"").database(u"db");

  // A key path of 4,095 units, and one whose narrow form takes all 4,096 bytes.
  StreamBuilder longestPaths;
  // The printed path includes its closing backslash: 4,094 units plus one make 4,095. The second
  // key takes 4,094 bytes for the kanji, one for the a and one for the backslash, exactly 4,096.
  longestPaths.registryKey(std::u16string(4094, u'a'), u"")
      .up()
      .registryKey(kKanji2047 + u"a", u"")
      .up()
      .up();

  struct Case {
    const char* label;
    Bytes tail;
    std::string expected;
  };
  const Case cases[] = {
      {"worked values, subkeys and tables", worked.bytes,
       "HKLM\\\n<REGISTRY>  machine\n"
       "HKLM\\Soft\\\n  <SUBKEY>  sub\n"
       "HKLM\\Soft\\Three\n         3  00000003  01 02 03\n"
       "HKLM\\Soft\\Text\n         8  00000001  abc\\0\n"
       "HKLM\\Soft\\Minus\n         4  00000004  fffffffe(-2)\n"
       "HKLM\\Back\n         4  00000004  00000411(1041)\n" +
           sjis("日本\\\n<REGISTRY>  説明\n日本\\T\n") +
           "   <TABLE>  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e ff\n|ok"},
      {"database first", databaseFirst.bytes, "Contacts\\\n<DATABASE>\n  data continues...\n|ok"},
      {"database inside a key", databaseInKey.bytes,
       kKeyLines + "K\\db\\\n<DATABASE>\n  data continues...\n|ok"},
      {"longest paths", longestPaths.bytes,
       std::string(4094, 'a') + "\\\n<REGISTRY>  \n" + repeated(sjis("漢"), 2047) +
           "a\\\n<REGISTRY>  \n|ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpOf(c.tail), c.expected) << c.label;
}

TEST(DumpTail, ShowsEachKindOfValue) {
  struct Case {
    const char* label;
    std::uint32_t type;
    Bytes data;
    std::string line;  // the value's second line
  };
  Bytes seventeen(17);
  for (std::size_t i = 0; i < seventeen.size(); ++i) seventeen[i] = static_cast<std::uint8_t>(i);
  // The first column is the data length in bytes, the second the type in hexadecimal. Types 1, 2
  // and 7 print as text if the length is even, type 4 as a number if it is exactly four bytes, and
  // the rest as hex, cut after sixteen bytes with "..". The emoji is two units, hence two question
  // marks. For the buffer limit, 4,094 bytes of kanji plus "ab" fill 4,096 and are shown; with
  // "abc" they need 4,097, so the text is left blank but the dump goes on.
  const Case cases[] = {
      {"number", 4, {0x2A, 0, 0, 0}, "         4  00000004  0000002a(42)"},
      {"number of the wrong length", 4, {0x01, 0x02}, "         2  00000004  01 02"},
      {"four bytes of another type",
       3,
       {0xFE, 0xFF, 0xFF, 0xFF},
       "         4  00000003  fe ff ff ff"},
      {"four bytes of text", 2, utf16Bytes(u"hi"), "         4  00000002  hi"},
      {"text list", 7, utf16Bytes(std::u16string(u"A\0B\0\0", 5)),
       "        10  00000007  A\\0B\\0\\0"},
      {"control characters", 1, utf16Bytes(u"a\tb\nc\rd"), "        14  00000001  a\\tb\\nc\\rd"},
      {"Japanese text", 1, utf16Bytes(u"日記"), "         4  00000001  " + sjis("日記")},
      {"units without a narrow form", 1, utf16Bytes(u"x\U0001F600"), "         6  00000001  x??"},
      {"text of odd length", 1, {0x61, 0x00, 0x62}, "         3  00000001  61 00 62"},
      {"empty text", 1, {}, "         0  00000001  "},
      {"empty data", 3, {}, "         0  00000003 "},
      {"sixteen bytes", 3, Bytes(seventeen.begin(), seventeen.end() - 1),
       "        16  00000003  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"},
      {"seventeen bytes", 0x12345678, seventeen,
       "        17  12345678  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f.."},
      {"text filling the 4,096-byte buffer", 1, utf16Bytes(kKanji2047 + u"ab"),
       "      4098  00000001  " + repeated(sjis("漢"), 2047) + "ab"},
      {"text one byte too long", 1, utf16Bytes(kKanji2047 + u"abc"), "      4100  00000001  "},
      {"very long text", 2, utf16Bytes(std::u16string(9000, u'a')), "     18000  00000002  "},
  };
  for (const Case& c : cases) {
    StreamBuilder tail;
    // The first up() closes K and the second ends the registry; with only one, the dump would end
    // in the EOF message instead of "ok".
    tail.registryKey(u"K", u"").registryValue(u"v", c.type, c.data).up().up();
    EXPECT_EQ(dumpOf(tail.bytes), kKeyLines + "K\\v\n" + c.line + "\n|ok") << c.label;
  }
}

TEST(DumpTail, EndsWithTheMessagesOfItsFailures) {
  StreamBuilder keyLeftOpen;  // the Up closes the key; neither an Up nor a database follows
  keyLeftOpen.registryKey(u"K", u"").up();
  // The second up() has already ended the registry, so even one zero byte after it is surplus.
  StreamBuilder extraByte;
  extraByte.registryKey(u"K", u"").up().up().raw({0x00});
  // A record code takes four bytes and only three are present.
  StreamBuilder codeCut;
  codeCut.registryKey(u"K", u"").raw({0xFF, 0xFF, 0xFF});
  // The name of this record can be read, so the position reported is the one after it, here the
  // end of the tail.
  StreamBuilder treeRecord;
  treeRecord.registryKey(u"K", u"").code(RecordCode::file).name(u"f.txt");
  StreamBuilder unknownUnreadable;  // its name count runs past the end
  unknownUnreadable.registryKey(u"K", u"").code(0x42).u16(50);
  // The count claims 50 units and none follow, so the position stays at the two-byte count itself,
  // the last two bytes of the tail.
  std::size_t unknownNameAt = unknownUnreadable.bytes.size() - 2;

  struct Case {
    const char* label;
    Bytes tail;
    std::string expected;
  };
  // An empty tail is an error while a lone up() is a complete, empty registry: the end has to be
  // marked, not just reached.
  const Case cases[] = {
      {"empty tail", {}, failed("", "EOFが発生\n")},
      {"key left open", keyLeftOpen.bytes, failed(kKeyLines, "EOFが発生\n")},
      {"code cut short", codeCut.bytes, failed(kKeyLines, "EOFが発生\n")},
      {"closed registry", StreamBuilder{}.up().bytes, "|ok"},
      {"byte after the end", extraByte.bytes, failed(kKeyLines, "余分なデータ\n")},
      {"tree record in the tail", treeRecord.bytes,
       failed(kKeyLines, "不明なタイプ:00000101 (位置 " + hex(treeRecord.bytes.size()) + ")\n")},
      {"unknown record with an unreadable name", unknownUnreadable.bytes,
       failed(kKeyLines, "不明なタイプ:00000042 (位置 " + hex(unknownNameAt) + ")\n")},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpOf(c.tail), c.expected) << c.label;
}

TEST(DumpTail, RefusesMalformedRecordsAfterTheLastGoodOne) {
  // Every tail starts with the key K, whose lines stay printed; `at` is where the record
  // after it begins.
  StreamBuilder prefix;
  prefix.registryKey(u"K", u"");
  const std::size_t at = prefix.bytes.size();
  auto after = [&prefix](const Bytes& more) {
    Bytes tail = prefix.bytes;
    tail.insert(tail.end(), more.begin(), more.end());
    return tail;
  };
  // Starts a record with nothing but its four-byte code, so that a case can add fields that are
  // cut short or out of range.
  auto record = [](RecordCode code) { return StreamBuilder{}.code(code); };
  const std::size_t nameAt = at + 4;
  // Two bytes of count and two for the single unit. The second string after a one-unit name starts
  // at the same offset, written as nameAt + 4 in the cases.
  const std::size_t valueFieldsAt = nameAt + 2 + 2;  // after the one-unit name v

  struct Case {
    const char* label;
    Bytes tail;
    std::size_t position;
    bool pastTheEnd = false;  // the record runs past the end of the tail
  };
  // The position is that of the field refused, not of the record. Negative counts and lengths are
  // refused for their value, so they do not count as running past the end. The path limits include
  // the open key's "K\": 2 + 4,093 + a closing backslash is 4,096 units, one too many, and a value
  // path, which has no closing backslash, gets there with 4,094. In narrow bytes, 2 + 4,094 + 1 is
  // 4,097.
  const Case cases[] = {
      {"name count cut short", after(record(RecordCode::registryKey).raw({0x01}).bytes), nameAt,
       true},
      {"negative name count", after(record(RecordCode::registryValue).u16(0x8000).bytes), nameAt},
      {"second string of 4,096 units",
       after(record(RecordCode::registryKey).name(u"s").name(std::u16string(4096, u'n')).bytes),
       nameAt + 4},
      {"name past the end", after(record(RecordCode::table).u16(3).raw({0, 0, 0, 0x61}).bytes),
       nameAt, true},
      {"second string past the end",
       after(record(RecordCode::registrySubkey).name(u"s").u16(2).bytes), nameAt + 4, true},
      {"negative second string count",
       after(record(RecordCode::registryKey).name(u"s").u16(0xFFFF).bytes), nameAt + 4},
      {"value fields cut short",
       after(record(RecordCode::registryValue).name(u"v").u32(1).raw({8}).bytes), valueFieldsAt,
       true},
      {"negative data length",
       after(record(RecordCode::registryValue).name(u"v").u32(3).u32(0xFFFFFFF0).up().up().bytes),
       valueFieldsAt + 4},
      {"data past the end",
       after(record(RecordCode::registryValue).name(u"v").u32(3).u32(5).raw({1, 2}).bytes),
       valueFieldsAt + 4, true},
      {"table record cut short",
       after(record(RecordCode::table).name(u"t").raw(Bytes(15, 0)).bytes), valueFieldsAt, true},
      {"key path over 4,095 units",
       after(StreamBuilder{}.registrySubkey(std::u16string(4093, u'a'), u"").bytes), nameAt},
      {"value path over 4,095 units",
       after(StreamBuilder{}.registryValue(std::u16string(4094, u'a'), 4, {0, 0, 0, 0}).bytes),
       nameAt},
      {"key path over 4,096 narrow bytes",
       after(StreamBuilder{}.registrySubkey(kKanji2047, u"").up().up().up().bytes), nameAt},
      {"second string over 4,096 narrow bytes",
       after(StreamBuilder{}.registrySubkey(u"s", kKanji2047 + u"abc").up().up().up().bytes),
       nameAt + 4},
      {"database path over 4,095 units",
       after(StreamBuilder{}.database(std::u16string(4093, u'a')).bytes), nameAt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dumpOf(c.tail), malformedAt(kKeyLines, c.position)) << c.label;
    // Dumped once more because dumpOf returns only text, which cannot tell whether the data ran
    // out.
    OutputText out;
    std::optional<Stop> stop = worded(dumpTail(TailBlob{c.tail}, out));
    ASSERT_TRUE(stop.has_value()) << c.label;
    EXPECT_EQ(messages::dataRanOut(*stop), c.pastTheEnd) << c.label;
  }
}

TEST(DumpTail, EveryCutOfAGoodTailEndsWithAMessage) {
  Bytes stream = sampleStream();
  Image image = reloaded(encodeImage(stream));
  // A reference into image, which therefore has to outlive the loop below.
  const Bytes& tail = image.tail.bytes;
  OutputText whole;
  // The uncut tail must succeed first, since its text is the standard for each shorter one. The
  // loop stops one byte short of this length.
  ASSERT_FALSE(dumpTail(image.tail, whole).has_value());
  // The dump is complete once the database's name has been read.
  std::size_t databaseNameEnd = tail.size() - bytesOf("record: Yamada Hanako").size() - 8;
  for (std::size_t length = 0; length < tail.size(); ++length) {
    OutputText out;
    std::optional<Stop> stop =
        worded(dumpTail(TailBlob{Bytes(tail.begin(), tail.begin() + length)}, out));
    // A cut exactly at the end of the name already succeeds, hence the strict comparison.
    if (length < databaseNameEnd) {
      ASSERT_TRUE(stop.has_value()) << length;
      EXPECT_EQ(stop->status, 2) << length;
      EXPECT_FALSE(messages::textOf(*stop).empty()) << length;
      EXPECT_TRUE(messages::dataRanOut(*stop))
          << length;  // the data ends, however the record looks
      // What was printed before the failure must be a prefix of the full dump, so a cut record may
      // not leave altered text behind.
      EXPECT_EQ(whole.text.compare(0, out.text.size(), out.text), 0) << length;  // all correct
    } else {
      // The cut now falls in the database's contents, which the dump does not read, so neither the
      // result nor the text may change.
      EXPECT_FALSE(stop.has_value()) << length;
      EXPECT_EQ(out.text, whole.text) << length;
    }
  }
}

}  // namespace

}  // namespace tarvolix
