// Which entries of a table a lookup never reaches, and the first entry named with each.
#include "image/held_twice.h"

#include <gtest/gtest.h>

#include "command_runs.h"

namespace tarvolix {

namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

Pairs pairsOf(const Lines& lines) {
  Pairs pairs;
  for (const HeldTwice& held : pathsHeldTwice(tableOf(lines))) {
    pairs.emplace_back(held.first, held.later);
  }
  return pairs;
}

TEST(PathsHeldTwice, NamesEveryLaterEntryWithTheFirstOfItsPath) {
  struct Case {
    const char* label;
    Lines lines;
    Pairs expected;
  };
  const Case cases[] = {
      {"all apart", {"\\", "\\a\\", "\\a\\x.txt 20 ", "\\b.txt 20 "}, {}},
      {"letter case aside", {"\\", "\\a.txt 20 ", "\\A.TXT 20 "}, {{1, 2}}},
      {"three times, each named with the first",
       {"\\", "\\a.txt 20 ", "\\b.txt 20 ", "\\A.txt 20 ", "\\a.TXT 20 "},
       {{1, 3}, {1, 4}}},
      // The second folder's own file is reached; the one the first folder has too is not.
      {"a folder twice",
       {"\\", "\\d\\", "\\d\\x.txt 20 ", "\\D\\", "\\D\\y.txt 20 ", "\\D\\X.TXT 20 "},
       {{1, 3}, {2, 5}}},
      {"the root twice", {"\\", "\\a.txt 20 ", "\\"}, {{0, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(pairsOf(c.lines), c.expected) << c.label;
}

Entry entryOf(RecordCode type, std::u16string path) {
  Entry entry;
  entry.type = type;
  entry.path = std::move(path);
  return entry;
}

// Paths the compact lines cannot hold: letters beyond A-Z, which stay apart as in the lookups,
// and a file of an empty name, which has its folder's path but a lookup of its own.
TEST(PathsHeldTwice, OnlyLettersAToZFoldAndAFileIsNoFolder) {
  std::vector<Entry> entries;
  entries.push_back(entryOf(RecordCode::folder, u"\\"));
  entries.push_back(entryOf(RecordCode::file, u"\\\u00e4.txt"));
  entries.push_back(entryOf(RecordCode::file, u"\\\u00c4.txt"));
  entries.push_back(entryOf(RecordCode::folder, u"\\d\\"));
  entries.push_back(entryOf(RecordCode::file, u"\\d\\"));
  EXPECT_TRUE(pathsHeldTwice(EntryTable(std::move(entries))).empty());
}

}  // namespace

}  // namespace tarvolix
