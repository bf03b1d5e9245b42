// Images whose table holds one path twice, letter case aside, as the handheld and other
// programs write them: they load and list whole, and every lookup takes the first match.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_runs.h"
#include "host/clock.h"

namespace tarvolix {

namespace {

// The same file twice in the root, and the same folder twice, the second holding a file the
// first lacks and one it has.
Lines filesTwice() {
  return {"\\", "\\a.txt 21 first", "\\A.TXT 20 second", "\\b.txt 20 bee"};
}
Lines foldersTwice() {
  return {"\\", "\\d\\", "\\d\\x.txt 20 one", "\\D\\", "\\D\\y.txt 20 two", "\\D\\X.TXT 20 three"};
}

TEST(PathsHeldTwice, LoadAndListInTableOrder) {
  ImageFolder image(imageOf(foldersTwice()));
  RunResult brief = image.run("-t");
  EXPECT_EQ(brief.status, 0);
  EXPECT_EQ(brief.out,
            "<DIR>   \\\n<DIR>   \\d\\\n      3 \\d\\x.txt\n<DIR>   \\D\\\n      3 \\D\\y.txt\n"
            "      5 \\D\\X.TXT\n");
  RunResult detailed = image.run("-l");
  EXPECT_EQ(detailed.status, 0);
  EXPECT_NE(detailed.out.find("\\d\\x.txt\n         3  00000020"), std::string::npos);
  EXPECT_NE(detailed.out.find("\\D\\X.TXT\n         5  00000020"), std::string::npos);
  for (const char* listing : {"-v", "--list", "--json"}) {
    SCOPED_TRACE(listing);
    RunResult result = image.run(listing);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    std::size_t first = result.out.find("x.txt");
    std::size_t second = result.out.find("X.TXT");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
  }
  image.expectUntouched();
}

TEST(PathsHeldTwice, EditsTakeTheFirstMatch) {
  struct Case {
    const char* arguments;
    Lines before;
    Lines expected;
  };
  const Case cases[] = {
      {"-d \\A.txt", filesTwice(), {"\\", "\\A.TXT 20 second", "\\b.txt 20 bee"}},
      {"--attributes \\A.TXT 7",
       filesTwice(),
       {"\\", "\\a.txt 7 first", "\\A.TXT 20 second", "\\b.txt 20 bee"}},
      // Renamed where it stands.
      {"--move \\A.TXT \\c.txt",
       filesTwice(),
       {"\\", "\\c.txt 21 first", "\\A.TXT 20 second", "\\b.txt 20 bee"}},
      // The folder's run is every entry after it whose path begins with its own, letter case
      // aside: the second folder of that path and all it holds go with the first.
      {"-rf \\D", foldersTwice(), {"\\"}},
      {"-r \\D\\", {"\\", "\\d\\", "\\b.txt 20 bee", "\\D\\"}, {"\\", "\\b.txt 20 bee", "\\D\\"}},
      // A file only the second folder holds is found there.
      {"-d \\d\\Y.TXT",
       foldersTwice(),
       {"\\", "\\d\\", "\\d\\x.txt 20 one", "\\D\\", "\\D\\X.TXT 20 three"}},
  };
  for (const Case& c : cases) expectChanges(c.arguments, c.before, c.expected);
}

TEST(PathsHeldTwice, CopyInReplacesTheFirstMatch) {
  ImageFolder image(imageOf(filesTwice()));
  writeFileBytes("A.txt", bytesOf("local"));
  FileTime before = host::currentFileTime();
  expectSilentSuccess(image.run("-c \\A.txt"));
  image.expectImage({"\\", "\\a.txt 21 local now", "\\A.TXT 20 second", "\\b.txt 20 bee"}, before);
}

TEST(PathsHeldTwice, AddingOntoTheNameReplacesTheFirstMatch) {
  ImageFolder image(imageOf(filesTwice()));
  std::filesystem::create_directory("tree");
  writeFileBytes("tree/A.txt", bytesOf("local"));
  expectSilentSuccess(image.run("--add tree/A.txt \\"));
  Image written = reloaded(readFileBytes("Backup.dat"));
  ASSERT_EQ(written.table.size(), 4u);
  EXPECT_EQ(written.table[1].path, u"\\a.txt");
  EXPECT_EQ(written.table[1].size, 5);
  EXPECT_EQ(written.table[2].path, u"\\A.TXT");
  EXPECT_EQ(written.table[2].size, 6);
}

TEST(PathsHeldTwice, ReadsTakeTheFirstMatch) {
  ImageFolder image(imageOf(filesTwice()));
  RunResult cat = image.run("--cat \\A.txt");
  EXPECT_EQ(cat.status, 0);
  EXPECT_EQ(cat.out, "first");
  expectSilentSuccess(image.run("-x \\A.txt"));
  EXPECT_EQ(readFileBytes("A.txt"), bytesOf("first"));
  EXPECT_EQ(image.run("-e \\A.TXT").status, 0);
  image.expectUntouched();
}

// An entry added to the first of two folders lands at the end of the run of both, after the
// second: its folder is then not the one open there, and the save refuses the table before the
// image is touched.
TEST(PathsHeldTwice, TheSaveRefusesAnEntryPlacedAfterTheSecondFolder) {
  for (const char* arguments : {"-c \\d\\new.txt", "-m \\d\\New"}) {
    SCOPED_TRACE(arguments);
    ImageFolder image(imageOf(foldersTwice()));
    writeFileBytes("new.txt", bytesOf("new"));
    RunResult result = image.run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, sjis("内部エラー: ディレクトリ不一致\n"));
    image.expectUntouched();
  }
}

// Every entry is listed; those a lookup never reaches say so, naming the one found instead.
TEST(PathsHeldTwice, JsonMarksTheEntriesNoLookupReaches) {
  ImageFolder image(imageOf(foldersTwice()));
  RunResult result = image.run("--json");
  ASSERT_EQ(result.status, 0);
  nlohmann::json entries = nlohmann::json::parse(result.out)["entries"];
  ASSERT_EQ(entries.size(), 6u);
  const char* const shadowedBy[] = {nullptr, nullptr, nullptr, "\\d\\", nullptr, "\\d\\x.txt"};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].dump());
    if (shadowedBy[i] == nullptr) {
      EXPECT_FALSE(entries[i].contains("reachable"));
      EXPECT_FALSE(entries[i].contains("shadowedBy"));
    } else {
      EXPECT_EQ(entries[i]["reachable"], false);
      EXPECT_EQ(entries[i]["shadowedBy"], shadowedBy[i]);
    }
  }
}

}  // namespace

}  // namespace tarvolix
