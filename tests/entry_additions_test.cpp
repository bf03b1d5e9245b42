// The plan of a tree added into the table: which entries it holds already (letter case aside),
// the first that clashes with an entry of the other kind, and how many would be new.
#include "image/entry_additions.h"

#include <gtest/gtest.h>

#include "command_runs.h"

namespace tarvolix {

namespace {

TEST(EntryAdditions, FindsWhatIsThereTheFirstClashAndCountsTheNew) {
  struct Case {
    const char* what;
    std::vector<EntryToAdd> entries;
    std::vector<bool> existing;
    std::size_t added;
    std::optional<std::size_t> clash;
  };
  const Case cases[] = {
      {"merged into what is there",
       {{u"\\DOCS\\", true}, {u"\\docs\\A.TXT"}, {u"\\Docs\\new.txt"}, {u"\\Docs\\New\\", true}},
       {true, true, false, false},
       2,
       {}},
      {"a file where a folder is",
       {{u"\\Docs\\", true}, {u"\\Docs\\sub"}, {u"\\Docs\\later.txt"}},
       {true, false},
       0,
       1},
      {"a folder where a file is",
       {{u"\\new.txt"}, {u"\\docsx.txt\\", true}},
       {false, false},
       1,
       1},
      {"a file where a folder is, at the root", {{u"\\EMPTY"}}, {false}, 0, 0},
      {"nothing", {}, {}, 0, {}},
  };
  EntryTable table = tableOf(docsTree());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntryAdditions plan = planAdditions(table, c.entries);
    EXPECT_EQ(plan.existing, c.existing);
    EXPECT_EQ(plan.added, c.added);
    EXPECT_EQ(plan.clash, c.clash);
  }
  EXPECT_TRUE(hasRoomFor(table, kMaxEntries - table.size()));
  EXPECT_FALSE(hasRoomFor(table, kMaxEntries - table.size() + 1));
}

}  // namespace

}  // namespace tarvolix
