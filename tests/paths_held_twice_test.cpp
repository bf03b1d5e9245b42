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

// Whether the current folder takes two names that differ in letter case for one.
bool localNamesFoldCase() {
  writeFileBytes("case_probe", {});
  bool folds = std::filesystem::exists("CASE_PROBE");
  std::filesystem::remove("case_probe");
  return folds;
}

// A later entry never replaces what the same run wrote for an earlier one of its path: it is
// named and left out, status 1, also with --overwrite. A folder held twice is one local folder
// for both, so that what only the later one holds is written too. Where the local folder keeps
// names of another letter case apart, they are written apart.
TEST(PathsHeldTwice, ExtractWritesTheFirstAndNamesTheOthers) {
  const Lines lines = {"\\",
                       "\\a.txt 20 first",
                       "\\a.txt 20 again",
                       "\\A.TXT 20 upper",
                       "\\d\\",
                       "\\d\\x.txt 20 one",
                       "\\d\\",
                       "\\d\\x.txt 20 other",
                       "\\d\\y.txt 20 only",
                       "\\D\\",
                       "\\D\\X.TXT 20 three"};
  for (const char* modifier : {"", " --overwrite"}) {
    SCOPED_TRACE(modifier);
    ImageFolder image(imageOf(lines));
    bool folds = localNamesFoldCase();
    RunResult result = image.run(std::string("--extract \\ out") + modifier);
    EXPECT_EQ(result.status, 1);
    std::string expected = sjis("同じパスが二つあるので後のものは書きません: \\a.txt, \\a.txt\n");
    if (folds) expected += sjis("同じパスが二つあるので後のものは書きません: \\A.TXT, \\a.txt\n");
    expected += sjis("同じパスが二つあるので後のものは書きません: \\d\\x.txt, \\d\\x.txt\n");
    if (folds) {
      expected += sjis("同じパスが二つあるので後のものは書きません: \\D\\X.TXT, \\d\\x.txt\n");
    }
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(readFileBytes("out/a.txt"), bytesOf("first"));
    EXPECT_EQ(readFileBytes("out/d/x.txt"), bytesOf("one"));
    EXPECT_EQ(readFileBytes("out/d/y.txt"), bytesOf("only"));
    if (folds) {
      EXPECT_EQ(namesIn("out"), (std::set<std::string>{"a.txt", "d"}));
      EXPECT_EQ(namesIn("out/d"), (std::set<std::string>{"x.txt", "y.txt"}));
    } else {
      EXPECT_EQ(readFileBytes("out/A.TXT"), bytesOf("upper"));
      EXPECT_EQ(readFileBytes("out/D/X.TXT"), bytesOf("three"));
      EXPECT_EQ(namesIn("out"), (std::set<std::string>{"a.txt", "A.TXT", "d", "D"}));
    }
    image.expectUntouched();
  }
}

// The image is whole: --test says so, and names each entry no lookup reaches.
TEST(PathsHeldTwice, TestNamesThemAndFindsTheImageWhole) {
  ImageFolder image(imageOf(foldersTwice()));
  RunResult result = image.run("--test");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      result.err,
      sjis("注意: 同じパスが二つあります (後のものは見つかりません): \\D\\, \\d\\\n"
           "注意: 同じパスが二つあります (後のものは見つかりません): \\D\\X.TXT, \\d\\x.txt\n"));
  EXPECT_NE(result.out.find("3"), std::string::npos);
  image.expectUntouched();
}

}  // namespace

}  // namespace tarvolix
