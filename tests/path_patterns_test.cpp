// Wildcard patterns over device paths: matching per component with A-Z folded, what a path
// or pattern selects from a table, and what exclusion patterns leave out.
#include <gtest/gtest.h>

#include "command_runs.h"
#include "host/narrow_text.h"
#include "image/path_patterns.h"

namespace tarvolix {

namespace {

TEST(PathPatterns, MatchPerComponentWithTheAsciiLettersFolded) {
  struct Case {
    std::u16string pattern;
    std::u16string path;
    bool matches;
  };
  const Case cases[] = {
      {u"\\Docs\\a.txt", u"\\DOCS\\A.TXT", true},  // literal, A-Z folded
      {u"\\Docs\\*.txt", u"\\Docs\\a.txt", true},
      {u"\\Docs\\*.txt", u"\\Docs\\.txt", true},  // * takes nothing too
      {u"\\Docs\\*.TXT", u"\\docs\\zero.txt", true},
      {u"\\Docs\\*.txt", u"\\Docs\\Sub\\deep.txt", false},  // * never crosses a backslash
      {u"\\Docs\\*\\*.txt", u"\\Docs\\Sub\\deep.txt", true},
      {u"\\Docs\\?.txt", u"\\Docs\\a.txt", true},
      {u"\\Docs\\?.txt", u"\\Docs\\ab.txt", false},
      {u"\\Docs\\?.txt", u"\\Docs\\.txt", false},
      {u"\\*\\?\\", u"\\Docs\\Sub\\", false},
      {u"\\Docs\\S*\\", u"\\Docs\\Sub\\", true},    // a folder pattern
      {u"\\Docs\\S*\\", u"\\Docs\\Sx.txt", false},  // matches folders only
      {u"\\Docs\\S*", u"\\Docs\\Sub\\", true},      // without the backslash, both kinds
      {u"\\*a*b*", u"\\xaxxbx", true},              // backtracking over several stars
      {u"\\*a*b", u"\\xaxxbx", false},
      {u"\\\u00C4*", u"\\\u00E4x", false},  // only A-Z fold
      {u"\\?", u"\\\U0001F600", true},      // ? takes a whole surrogate pair
      {u"\\?x", u"\\\U0001F600x", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathMatches(c.pattern, c.path), c.matches)
        << host::wideToNarrow(c.pattern) << " on " << host::wideToNarrow(c.path);
  }
}

std::vector<std::string> selectedPaths(const EntryTable& table, const Selection& selection) {
  std::vector<std::string> paths;
  for (std::size_t i : selection.entries) paths.push_back(host::wideToNarrow(table[i].path));
  return paths;
}

TEST(PathPatterns, SelectEntriesWithWhatTheyHoldAndTheFoldersBetween) {
  EntryTable table = tableOf(docsWith(6, "\\Docs\\Sub\\more.bmp 20 m"));
  struct Case {
    std::u16string path;
    bool withFolders;
    std::vector<std::string> selected;
    std::size_t baseLength;
  };
  const Case cases[] = {
      {u"\\docs\\a.TXT", false, {"\\Docs\\a.txt"}, 6},
      {u"\\Docs\\Sub",
       false,
       {"\\Docs\\Sub\\", "\\Docs\\Sub\\deep.txt", "\\Docs\\Sub\\more.bmp"},
       6},
      {u"\\",
       false,
       {"\\", "\\Docs\\", "\\Docs\\a.txt", "\\Docs\\zero.txt", "\\Docs\\Sub\\",
        "\\Docs\\Sub\\deep.txt", "\\Docs\\Sub\\more.bmp", "\\Docsx.txt", "\\Empty\\"},
       1},
      {u"\\Docs*",
       false,
       {"\\Docs\\", "\\Docs\\a.txt", "\\Docs\\zero.txt", "\\Docs\\Sub\\", "\\Docs\\Sub\\deep.txt",
        "\\Docs\\Sub\\more.bmp", "\\Docsx.txt"},
       1},
      {u"\\*\\*.txt", false, {"\\Docs\\a.txt", "\\Docs\\zero.txt"}, 1},
      // With the folders between the base and each match, for writing them out.
      {u"\\*\\*\\*.bmp", true, {"\\Docs\\", "\\Docs\\Sub\\", "\\Docs\\Sub\\more.bmp"}, 1},
      {u"\\Docs\\*\\d*", true, {"\\Docs\\Sub\\", "\\Docs\\Sub\\deep.txt"}, 6},
      {u"\\*\\",
       false,
       {"\\Docs\\", "\\Docs\\a.txt", "\\Docs\\zero.txt", "\\Docs\\Sub\\", "\\Docs\\Sub\\deep.txt",
        "\\Docs\\Sub\\more.bmp", "\\Empty\\"},
       1},
      {u"\\Nothing*", false, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(host::wideToNarrow(c.path));
    Selection selection = selectEntries(table, c.path, c.withFolders);
    EXPECT_EQ(selectedPaths(table, selection), c.selected);
    EXPECT_EQ(selection.matched, !c.selected.empty());
    if (selection.matched) {
      EXPECT_EQ(selection.baseLength, c.baseLength);
    }
  }
}

TEST(PathPatterns, ExcludeFromTheRootOrAtAnyDepthWithWhatLiesBelow) {
  struct Case {
    std::vector<std::u16string> patterns;
    std::u16string path;
    bool excluded;
  };
  const Case cases[] = {
      {{u"*.tmp"}, u"\\Docs\\a.TMP", true},
      {{u"*.tmp"}, u"\\Docs\\a.txt", false},
      {{u"Sub"}, u"\\Docs\\Sub\\deep.txt", true},  // below an excluded folder
      {{u"Sub\\"}, u"\\Docs\\Sub\\", true},
      {{u"Sub\\"}, u"\\Docs\\Sub", false},  // a folder pattern leaves files alone
      {{u"Docs\\Sub"}, u"\\Docs\\Sub\\deep.txt", true},
      {{u"\\Sub"}, u"\\Docs\\Sub\\deep.txt", false},  // from the root only
      {{u"\\Docs"}, u"\\Docs\\Sub\\deep.txt", true},
      {{u"\\D?cs\\*.txt"}, u"\\Docs\\a.txt", true},
      {{u"x", u"a.*"}, u"\\Docs\\a.txt", true},
      {{}, u"\\Docs\\a.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isExcluded(c.patterns, c.path), c.excluded) << host::wideToNarrow(c.path);
  }
}

}  // namespace

}  // namespace tarvolix
