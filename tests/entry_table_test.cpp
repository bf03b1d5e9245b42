// The table's own rules: lookups by kind and letter case, subtrees, insertion at the end of
// the parent's subtree with the parent's letters, the refusals, and removal of whole subtrees.
#include <gtest/gtest.h>

#include "command_runs.h"
#include "host/narrow_text.h"
#include "image/entry_table.h"
#include "image/image_writer.h"

namespace tarvolix {

namespace {

Entry typed(const char16_t* path) {
  Entry entry;
  std::u16string_view view(path);
  entry.type = view.back() == u'\\' ? RecordCode::folder : RecordCode::file;
  entry.path = path;
  return entry;
}

TEST(EntryTable, FindsByKindAndFoldedLetters) {
  EntryTable table = tableOf(docsTree());
  EXPECT_EQ(table.findFile(u"\\DOCS\\A.TXT"), 2u);
  EXPECT_EQ(table.findFile(u"\\Docs\\"), std::nullopt);  // a folder is no file
  EXPECT_EQ(table.findFolder(u"\\docs\\sub\\"), 4u);
  EXPECT_EQ(table.findFolder(u"\\Docs\\a.txt"), std::nullopt);
  EXPECT_EQ(table.find(u"\\empty\\"), 7u);
  EXPECT_EQ(table.find(u"\\Empty"), std::nullopt);
  // \Docsx.txt begins like \Docs but lies outside its subtree.
  EXPECT_EQ(table.subtreeEnd(1), 6u);
  EXPECT_EQ(table.subtree(4).size(), 2u);
  EXPECT_EQ(table.subtreeEnd(7), 8u);
  EXPECT_EQ(table.subtreeEnd(0), 8u);
}

TEST(EntryTable, InsertsAtTheEndOfTheParentsSubtreeInItsLetters) {
  struct Case {
    const char16_t* path;
    std::size_t index;
    const char* stored;
  };
  const Case cases[] = {
      {u"\\docs\\new.txt", 6, "\\Docs\\new.txt"},
      {u"\\DOCS\\SUB\\New\\", 6, "\\Docs\\Sub\\New\\"},
      {u"\\Top\\", 8, "\\Top\\"},
      {u"\\empty\\f", 8, "\\Empty\\f"},
  };
  for (const Case& c : cases) {
    EntryTable table = tableOf(docsTree());
    InsertResult result = table.insert(typed(c.path));
    ASSERT_FALSE(result.error) << c.stored;
    EXPECT_EQ(result.index, c.index) << c.stored;
    EXPECT_EQ(host::wideToNarrow(table[result.index].path), c.stored);
    EXPECT_FALSE(checkTableOrder(table)) << c.stored;
  }
}

TEST(EntryTable, RefusesMissingParentsTakenNamesAndAFullTable) {
  struct Case {
    const char16_t* path;
    InsertError error;
    std::size_t index;  // the entry holding a taken name
  };
  const Case cases[] = {
      {u"\\None\\f", InsertError::noParent, 0},
      {u"\\docs\\A.txt", InsertError::nameTaken, 2},
      {u"\\Docs\\a.txt\\", InsertError::nameTaken, 2},  // a folder named like a file
      {u"\\Docs\\sub", InsertError::nameTaken, 4},      // a file named like a folder
  };
  for (const Case& c : cases) {
    EntryTable table = tableOf(docsTree());
    InsertResult result = table.insert(typed(c.path));
    EXPECT_EQ(result.error, c.error);
    if (c.error == InsertError::nameTaken) {
      EXPECT_EQ(result.index, c.index);
    }
    EXPECT_EQ(table.size(), docsTree().size());
  }
  Lines lines = {"\\"};
  while (lines.size() < kMaxEntries) lines.push_back("\\f" + std::to_string(lines.size()) + " 20 ");
  EntryTable full = tableOf(lines);
  EXPECT_TRUE(full.isFull());
  EXPECT_EQ(full.insert(typed(u"\\new")).error, InsertError::tableFull);
  // An empty table takes a root, which has no parent.
  EntryTable empty;
  EXPECT_FALSE(empty.insert(typed(u"\\")).error);
  EXPECT_EQ(empty.size(), 1u);
}

TEST(EntryTable, ErasesWholeSubtreesOrAFolderContents) {
  EntryTable table = tableOf(docsTree());
  table.erase(1);  // \Docs\ with everything in it, not \Docsx.txt
  EXPECT_EQ(describe(table), describe(tableOf({"\\", "\\Docsx.txt 20 x", "\\Empty\\"})));
  table.erase(1);  // a file alone
  EXPECT_EQ(table.eraseContents(0), 1u);
  EXPECT_EQ(describe(table), describe(tableOf({"\\"})));
}

}  // namespace

}  // namespace tarvolix
