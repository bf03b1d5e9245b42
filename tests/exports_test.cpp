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

Bytes sampleImage() {
  return readFileBytes(sourceFile("examples/Backup.dat"));
}

TEST(HumanListing, HeaderLettersFourDigitYearsInLocalTimeAndFolders) {
  // 2024-05-01 09:30:00 UTC is 18:30 in the tests' zone (JST); 1901 and 2100 keep their
  // centuries; a stamp past what the host converts shows as dashes.
  const FileTime y1901 = 94'670'208'000'000'000;  // 1901-01-01 00:00 UTC
  const FileTime y2100 = 157'469'184'000'000'000;
  StreamBuilder stream;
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
  EXPECT_EQ(all.out,
            "attr  hex             size  last write           path\n"
            "                     <DIR>                       \\\n"
            "                     <DIR>                       \\Docs\\\n"
            "rh-a  00000023           5  2024-05-01 18:30:00  \\Docs\\a b.txt\n"
            "--s-  00000004           0  1901-01-01 09:00:00  \\Docs\\old\n"
            "---a  10000020           0  2100-01-01 09:00:00  \\Docs\\late\n"
            "----  00000000           0  ---------- --:--:--  \\Docs\\bad\n");
  RunResult some = image.run("--list \\docs\\?A?E");
  EXPECT_EQ(some.out,
            "attr  hex             size  last write           path\n"
            "---a  10000020           0  2100-01-01 09:00:00  \\Docs\\late\n");
  RunResult none = image.run("--list \\Docs\\x*");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, sjis("ファイルが見つかりません\n"));
}

// A FILETIME from an ISO 8601 UTC text, by the standard library's calendar.
FileTime fileTimeOfIso(const std::string& iso) {
  using namespace std::chrono;
  int y = std::stoi(iso.substr(0, 4));
  unsigned mo = static_cast<unsigned>(std::stoi(iso.substr(5, 2)));
  unsigned d = static_cast<unsigned>(std::stoi(iso.substr(8, 2)));
  sys_days day = year(y) / month(mo) / d;
  auto seconds = day.time_since_epoch().count() * 86400LL + std::stoi(iso.substr(11, 2)) * 3600 +
                 std::stoi(iso.substr(14, 2)) * 60 + std::stoi(iso.substr(17, 2));
  return static_cast<FileTime>((seconds + 11'644'473'600LL) * 10'000'000LL +
                               std::stoll(iso.substr(20, 7)));
}

// UTF-16 from UTF-8, by hand: the test reads the document whatever the locale's encoding.
std::u16string utf16FromUtf8(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::u16string unitsFrom(const nlohmann::json& object, const std::string& key) {
  if (object.contains(key + "Units")) {
    std::u16string units;
    for (const auto& unit : object[key + "Units"]) units += static_cast<char16_t>(unit.get<int>());
    return units;
  }
  return utf16FromUtf8(object[key].get<std::string>());
}

TEST(JsonListing, ParsesAndRoundTripsTheSamplesNamesStampsAndAttributes) {
  ImageFolder image(sampleImage());
  RunResult result = image.run("--json");
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  nlohmann::json document = nlohmann::json::parse(result.out);
  Image sample = reloaded(sampleImage());
  ASSERT_EQ(document["entries"].size(), sample.table.size());
  for (std::size_t i = 0; i < sample.table.size(); ++i) {
    const Entry& entry = sample.table[i];
    const nlohmann::json& json = document["entries"][i];
    SCOPED_TRACE(json.dump());
    EXPECT_EQ(unitsFrom(json, "path"), entry.path);
    EXPECT_EQ(json["type"], entry.isFolder() ? "folder" : "file");
    if (entry.isFolder()) continue;
    EXPECT_EQ(json["size"], entry.size);
    EXPECT_EQ(json["attributes"], entry.attributes);
    const char* stamps[] = {"creation", "lastAccess", "lastWrite"};
    for (std::size_t s = 0; s < 3; ++s) {
      EXPECT_EQ(json["fileTimes"][s], entry.times[s]);
      EXPECT_EQ(fileTimeOfIso(json[stamps[s]]), entry.times[s]);
    }
  }
  EXPECT_EQ(document["entries"][3]["attributeNames"], nlohmann::json({"readonly", "archive"}));
  EXPECT_EQ(document["image"]["entries"], 9);
  EXPECT_EQ(document["image"]["size"], sampleImage().size());
  EXPECT_EQ(document["databases"], nlohmann::json({"Contacts"}));
  const nlohmann::json& keys = document["registry"]["keys"];
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1]["path"], "HKEY_LOCAL_MACHINE\\Software");
  EXPECT_EQ(keys[1]["record"], "subkey");
  const nlohmann::json& values = keys[1]["values"];
  EXPECT_EQ(values[0]["value"], "Taro");
  EXPECT_EQ(values[1]["type"], 3);
  EXPECT_EQ(values[1]["data"], "010203");
  EXPECT_FALSE(values[1].contains("value"));
  EXPECT_EQ(values[2]["value"], 0xFFFFFFFEu);
  EXPECT_EQ(values[3]["value"], nlohmann::json({"A", "B"}));
  EXPECT_TRUE(document["registry"]["whole"]);
}

TEST(JsonListing, ANameThatIsNotValidUtf16StaysRepresentable) {
  const std::u16string lone = u"x\xD800y";
  StreamBuilder stream;
  stream.start().folder(u"\\").file(lone, bytesOf("1")).up();
  stream.registryKey(u"K", u"").registryValue(lone, 1, utf16Bytes(lone)).up().up();
  ImageFolder image(encodeImage(stream.bytes));
  RunResult result = image.run("--json");
  ASSERT_EQ(result.status, 0);
  nlohmann::json document = nlohmann::json::parse(result.out);
  const nlohmann::json& file = document["entries"][1];
  EXPECT_EQ(file["path"], "\\x\xEF\xBF\xBDy");
  EXPECT_EQ(unitsFrom(file, "path"), u"\\" + lone);
  const nlohmann::json& value = document["registry"]["keys"][0]["values"][0];
  EXPECT_EQ(unitsFrom(value, "name"), lone);
  EXPECT_EQ(unitsFrom(value, "value"), lone);
}

TEST(JsonListing, AMalformedRegistryGivesAWholeDocumentThenTheFault) {
  StreamBuilder stream;
  stream.start().folder(u"\\").up();
  stream.registryKey(u"K", u"").registryValue(u"v", 4, Bytes{1, 0, 0, 0}).up().up().raw({0x00});
  ImageFolder image(encodeImage(stream.bytes));
  RunResult result = image.run("--json");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, sjis("余分なデータ\n"));
  nlohmann::json document = nlohmann::json::parse(result.out);
  EXPECT_FALSE(document["registry"]["whole"]);
  EXPECT_EQ(document["registry"]["keys"][0]["values"][0]["value"], 1);
}

TEST(JsonListing, ATailTooLargeToHoldIsReadAgainFromTheImage) {
  const std::size_t large = (std::size_t{5} << 20) + 1;  // past what the load keeps
  StreamBuilder stream;
  stream.start().folder(u"\\").up();
  stream.registryKey(u"K", u"").registryValue(u"big", 3, Bytes(large, 0)).up();
  stream.registryValue(u"after", 4, Bytes{7, 0, 0, 0}).database(u"D");
  ImageFolder image(encodeImage(stream.bytes));
  RunResult result = image.run("--json");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  nlohmann::json document = nlohmann::json::parse(result.out);
  EXPECT_EQ(document["registry"]["keys"][0]["values"][0]["size"], large);
  EXPECT_EQ(document["registry"]["valuesOutsideKeys"][0]["value"], 7);
  EXPECT_EQ(document["databases"], nlohmann::json({"D"}));
}

TEST(RegExport, TheSampleMatchesItsFixture) {
  ImageFolder image(sampleImage());
  RunResult toOutput = image.run("--reg");
  EXPECT_EQ(toOutput.status, 0);
  Bytes fixture = readFileBytes(sourceFile("tests/data/sample.reg"));
  EXPECT_EQ(Bytes(toOutput.out.begin(), toOutput.out.end()), fixture);
  expectSilentSuccess(image.run("--reg out.reg"));
  EXPECT_EQ(readFileBytes("out.reg"), fixture);
  RunResult ontoImage = image.run("--reg Backup.dat");
  EXPECT_EQ(ontoImage.status, 2);
  image.expectUntouched();
}

std::u16string utf16Of(const std::string& bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                  static_cast<std::uint8_t>(bytes[i + 1]) << 8);
  }
  return text;
}

TEST(RegExport, ValuesTakeRegeditsForms) {
  Registry registry;
  RegistryKey key;
  key.path = u"HKEY_CURRENT_USER\\Say \"hi\"\\";
  auto value = [](std::u16string name, std::uint32_t type, Bytes data) {
    return RegistryValue{std::move(name), type, std::move(data)};
  };
  key.values = {
      value(u"", 1, utf16Bytes(std::u16string(u"C:\\a \"b\"\0", 9))),
      value(u"q\"\\", 4, Bytes{0x78, 0x56, 0x34, 0x12}),
      value(u"two\nlines", 1, utf16Bytes(std::u16string(u"a\nb\0", 4))),
      value(u"nozero", 1, utf16Bytes(u"ab")),
      value(u"expand", 2, utf16Bytes(std::u16string(u"%A%\0", 4))),
      value(u"wide", 11, Bytes{1, 2, 3, 4, 5, 6, 7, 8}),
      value(u"none", 0, {}),
      value(u"short", 4, Bytes{1, 2}),
      value(u"long", 3, Bytes(30, 0xAB)),
  };
  registry.keys.push_back(key);
  EXPECT_EQ(utf16Of(regFile(registry)),
            u"\uFEFFWindows Registry Editor Version 5.00\r\n"
            u"\r\n"
            u"[HKEY_CURRENT_USER\\Say \"hi\"]\r\n"
            u"@=\"C:\\\\a \\\"b\\\"\"\r\n"
            u"\"q\\\"\\\\\"=dword:12345678\r\n"
            u"\"two\nlines\"=hex(1):61,00,0a,00,62,00,00,00\r\n"
            u"\"nozero\"=hex(1):61,00,62,00\r\n"
            u"\"expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
            u"\"wide\"=hex(b):01,02,03,04,05,06,07,08\r\n"
            u"\"none\"=hex(0):\r\n"
            u"\"short\"=hex(4):01,02\r\n"
            u"\"long\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\r\n"
            u"  ab,ab,ab,ab,ab,ab,ab,ab\r\n"
            u"\r\n");
}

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
      EXPECT_EQ(result.out, sjis("正常: フォルダ 4, ファイル 5 (706 バイト), レジストリのキー 3, "
                                 "値 5, データベース 1\n"));
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err.substr(0, sjis(c.err).size()), sjis(c.err));
    }
    image.expectUntouched();
  }
}

}  // namespace

}  // namespace tarvolix
