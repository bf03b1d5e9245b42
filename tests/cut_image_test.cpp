// Whole runs on images whose compressed data ends inside a group: read-only commands work on
// what is there and then report the cut, edits are refused, and an ordinary end is as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "command_runs.h"

namespace tarvolix {

namespace {

using Names = std::set<std::string>;
using Written = std::map<std::string, std::string>;  // local files and their contents

// A stream cut in the tree part, inside the contents of \Docs\b.txt, or in the tail, inside
// the second registry value; the entries before the cut as lines, and the dump of the
// registry records before it.
struct CutFixture {
  const char* label;
  Bytes stream;
  Lines before;
  std::string dumpBefore;
};

std::vector<CutFixture> cutFixtures() {
  const std::array<FileTime, 3> stamps = {kOldStamp, kOldStamp, kOldStamp};
  StreamBuilder tree;
  tree.start().folder(u"\\").folder(u"Docs").file(u"a.txt", bytesOf("alpha"), 0x21, stamps);
  StreamBuilder inTree = tree;
  inTree.fileHead(u"b.txt", 0x20, kZeroTimes).u32(100).raw(Bytes(10, 7));
  StreamBuilder inTail = tree;
  inTail.file(u"b.txt", bytesOf("bravo"), 0x20, stamps)
      .up()
      .up()
      .registryKey(u"HKLM", u"")
      .registryValue(u"Owner", 1, utf16Bytes(std::u16string(u"Taro\0", 5)))
      .code(RecordCode::registryValue)  // 40 bytes of data, of which 20 come before the cut
      .name(u"Flags")
      .u32(3)
      .u32(40)
      .raw(Bytes(20, 9));
  return {{"cut in the tree", inTree.bytes, {"\\", "\\Docs\\", "\\Docs\\a.txt 21 alpha"}, ""},
          {"cut in the tail",
           inTail.bytes,
           {"\\", "\\Docs\\", "\\Docs\\a.txt 21 alpha", "\\Docs\\b.txt 20 bravo"},
           "HKLM\\\n<REGISTRY>  \nHKLM\\Owner\n        10  00000001  Taro\\0\n"}};
}

std::string cutMessage(std::size_t imageSize) {
  char text[128];
  std::snprintf(text, sizeof text,
                "バックアップファイルが圧縮データの途中で終わっています (位置 %zx)\n", imageSize);
  return sjis(text);
}

// What a listing prints for an intact image holding just these entries.
std::string listingOf(const Lines& lines, const char* option) {
  ImageFolder intact(imageOf(lines));
  return intact.run(option).out;
}

const Ending kCuts[] = {Ending::insideALiteral, Ending::afterARepeatControl};

TEST(CutImage, ReadOnlyCommandsWorkOnWhatIsThereThenReportTheCut) {
  for (const CutFixture& fixture : cutFixtures()) {
    bool bIsThere = fixture.before.size() == 4;
    std::string detailed = listingOf(fixture.before, "-l");
    struct Case {
      std::string arguments;
      int status;
      std::string out;
      std::string ownMessage;  // the command's own, before the report of the cut
      Written written;
    };
    const Case cases[] = {
        {"-t", 2, listingOf(fixture.before, "-t"), "", {}},
        {"-l", 2, detailed, "", {}},
        {"-v", 2, detailed + fixture.dumpBefore, "", {}},
        {"--registry", 2, fixture.dumpBefore, "", {}},
        {"-e \\Docs\\a.txt", 0, "", "", {}},
        {"-e \\Docs\\b.txt", bIsThere ? 0 : 1, "", "", {}},
        {"-x \\Docs\\a.txt", 2, "", "", {{"a.txt", "alpha"}}},
        {"-x \\Docs\\b.txt", 2, "", bIsThere ? "" : sjis("ファイルが見つかりません\n"),
         bIsThere ? Written{{"b.txt", "bravo"}} : Written{}},
    };
    for (Ending ending : kCuts) {
      Bytes bytes = imageEnding(fixture.stream, ending);
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(fixture.label) + ", ending " +
                     std::to_string(static_cast<int>(ending)) + ": " + c.arguments);
        ImageFolder image(bytes);
        RunResult result = image.run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.ownMessage + cutMessage(bytes.size()));
        Names names = {"Backup.dat"};
        for (const auto& [name, contents] : c.written) {
          names.insert(name);
          EXPECT_EQ(readFileBytes(name), bytesOf(contents));
        }
        EXPECT_EQ(image.names(), names);
        image.expectUntouched();
      }
    }
  }
}

TEST(CutImage, EditsAreRefusedBeforeAnythingIsWritten) {
  const char* edits[] = {"-c \\Docs\\new.txt", "-c \\Docs\\a.txt 7", "-d \\Docs\\a.txt",
                         "-d \\none.txt",      "-m \\New",           "-m \\Docs",
                         "-r \\Docs",          "-rf \\Docs",         "-rf \\"};
  for (const CutFixture& fixture : cutFixtures()) {
    for (Ending ending : kCuts) {
      Bytes bytes = imageEnding(fixture.stream, ending);
      for (const char* arguments : edits) {
        SCOPED_TRACE(std::string(fixture.label) + ", ending " +
                     std::to_string(static_cast<int>(ending)) + ": " + arguments);
        ImageFolder image(bytes);
        writeFileBytes("new.txt", bytesOf("new"));
        writeFileBytes("a.txt", bytesOf("local"));
        RunResult result = image.run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, cutMessage(bytes.size()));
        image.expectUntouched();
        EXPECT_EQ(image.names(), (Names{"Backup.dat", "a.txt", "new.txt"}));
      }
    }
  }
}

TEST(CutImage, AnEndWhereAControlIsDueIsTheOrdinaryEndOfData) {
  std::vector<CutFixture> fixtures = cutFixtures();
  // Before the tail, as ever: the load fails, and nothing is listed or edited.
  for (const char* arguments : {"-t", "-m \\New"}) {
    SCOPED_TRACE(arguments);
    ImageFolder image(imageEnding(fixtures[0].stream, Ending::whereAControlIsDue));
    RunResult result = image.run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, sjis("EOFかエラーが発生\n"));
    image.expectUntouched();
  }
  // In the tail: the image loads whole; only the dump finds the short record.
  const CutFixture& inTail = fixtures[1];
  ImageFolder image(imageEnding(inTail.stream, Ending::whereAControlIsDue));
  RunResult listed = image.run("-t");
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, listingOf(inTail.before, "-t"));
  EXPECT_EQ(listed.err, "");
  RunResult dumped = image.run("-v");
  EXPECT_EQ(dumped.status, 2);
  EXPECT_EQ(dumped.out, listingOf(inTail.before, "-l") + inTail.dumpBefore);
  EXPECT_EQ(dumped.err.rfind(sjis("不正なデータ (位置 "), 0), 0u);
  expectSilentSuccess(image.run("-m \\New"));
  Lines edited = inTail.before;
  edited.push_back("\\New\\");
  image.expectImage(edited, 0);
}

}  // namespace

}  // namespace tarvolix
