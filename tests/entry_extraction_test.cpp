// The plan of a run written out as a tree: the folder each entry goes into, its name there,
// which entries no name can stand for, what the run holds; and what two entries the local
// folder takes for one mean.
#include "image/entry_extraction.h"

#include <gtest/gtest.h>

namespace tarvolix {

namespace {

Entry entryOf(std::u16string path, bool folder, std::int32_t size = 0) {
  Entry entry;
  entry.type = folder ? RecordCode::folder : RecordCode::file;
  entry.path = std::move(path);
  entry.size = size;
  return entry;
}

// A path ending in a backslash is a folder's, unless `file` says it is a file of an empty name.
struct RunEntry {
  const char16_t* path;
  bool file = false;
  std::int32_t size = 0;
};

constexpr int kTop = -1;  // the folder written into

struct Planned {
  std::u16string path;
  int folder;  // the planned entry of its folder, or kTop
  std::u16string name;
  bool named = true;
  bool operator==(const Planned&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Planned& planned) {
  std::string path(planned.path.begin(), planned.path.end());
  std::string name(planned.name.begin(), planned.name.end());
  return out << path << " in " << planned.folder << " as '" << name << "'"
             << (planned.named ? "" : " (no name)");
}

TEST(EntryExtraction, PlacesEachEntryInItsFolderUnderItsName) {
  struct Case {
    const char* what;
    std::vector<RunEntry> run;
    std::size_t skippedLength;
    std::vector<Planned> planned;
  };
  const Case cases[] = {
      {"a folder's run: the folders close as the paths leave them",
       {{u"\\A\\"}, {u"\\A\\x"}, {u"\\A\\B\\"}, {u"\\A\\B\\y"}, {u"\\A\\B\\C\\"}, {u"\\A\\z"}},
       1,
       {{u"\\A\\", kTop, u"A"},
        {u"\\A\\x", 0, u"x"},
        {u"\\A\\B\\", 0, u"B"},
        {u"\\A\\B\\y", 2, u"y"},
        {u"\\A\\B\\C\\", 2, u"C"},
        {u"\\A\\z", 0, u"z"}}},
      {"the root's run leaves out the root",
       {{u"\\"}, {u"\\a"}, {u"\\d\\"}},
       1,
       {{u"\\a", kTop, u"a"}, {u"\\d\\", kTop, u"d"}}},
      {"a folder's contents taken from inside it",
       {{u"\\A\\B\\"}, {u"\\A\\B\\y"}},
       3,
       {{u"\\A\\B\\", kTop, u"B"}, {u"\\A\\B\\y", 0, u"y"}}},
      {"one file", {{u"\\A\\f.txt"}}, 3, {{u"\\A\\f.txt", kTop, u"f.txt"}}},
      // A file of an empty name is named by its folder's path, which no name stands for.
      {"a file of an empty name",
       {{u"\\A\\"}, {u"\\A\\", true}},
       1,
       {{u"\\A\\", kTop, u"A"}, {u"\\A\\", 0, u""}}},
      // A folder of an empty name leaves a backslash in its name; what it holds is planned
      // into it, to be left out with it.
      {"a folder of an empty name and what it holds",
       {{u"\\A\\"}, {u"\\A\\\\"}, {u"\\A\\\\x"}},
       1,
       {{u"\\A\\", kTop, u"A"}, {u"\\A\\\\", 0, u"A\\", false}, {u"\\A\\\\x", 1, u"x"}}},
      {"a file below a folder the run lacks",
       {{u"\\A\\"}, {u"\\A\\B\\C\\x"}},
       1,
       {{u"\\A\\", kTop, u"A"}, {u"\\A\\B\\C\\x", 0, u"x", false}}},
      {"nothing", {}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Entry> entries;
    for (const RunEntry& run : c.run) {
      std::u16string path = run.path;
      entries.push_back(entryOf(path, !run.file && path.back() == u'\\', run.size));
    }
    std::vector<const Entry*> pointers;
    for (const Entry& entry : entries) pointers.push_back(&entry);
    ExtractionPlan plan = planExtraction(pointers, c.skippedLength);
    EXPECT_EQ(plan.skippedLength, c.skippedLength);
    std::vector<Planned> planned;
    for (const EntryToWrite& entry : plan.entries) {
      int folder = entry.folder == kFolderWrittenInto ? kTop : static_cast<int>(entry.folder);
      planned.push_back({entry.entry->path, folder, std::u16string(entry.name), entry.named});
    }
    EXPECT_EQ(planned, c.planned);
  }
}

// The progress counts every file of the run, one of an empty name too, and their bytes in
// a sum past what one file holds.
TEST(EntryExtraction, CountsTheFilesAndBytesOfTheRun) {
  std::vector<Entry> entries;
  entries.push_back(entryOf(u"\\A\\", true));
  entries.push_back(entryOf(u"\\A\\x", false, 20));
  entries.push_back(entryOf(u"\\A\\B\\", true));
  entries.push_back(entryOf(u"\\A\\B\\y", false, 0x7fffffff));
  entries.push_back(entryOf(u"\\A\\", false, 3));
  std::vector<const Entry*> pointers;
  for (const Entry& entry : entries) pointers.push_back(&entry);
  ExtractionPlan plan = planExtraction(pointers, 1);
  EXPECT_EQ(plan.files, 3u);
  EXPECT_EQ(plan.bytes, 23u + 0x7fffffffu);
}

TEST(EntryExtraction, TwoEntriesTakenForOneAreHeldTwiceOnlyWhenTheirPathsMatchLetterCaseAside) {
  struct Case {
    const char16_t* entry;
    const char16_t* first;
    LocalClash clash;
  };
  const Case cases[] = {
      {u"\\D\\", u"\\d\\", LocalClash::oneFolder},
      {u"\\d\\", u"\\d\\", LocalClash::oneFolder},
      {u"\\A.TXT", u"\\a.txt", LocalClash::heldTwice},
      {u"\\a.txt", u"\\a.txt", LocalClash::heldTwice},
      // Letters beyond A-Z, which a local file system may fold, and a file and a folder.
      {u"\\\u00c4.txt", u"\\\u00e4.txt", LocalClash::sameLocalName},
      {u"\\x\\", u"\\X", LocalClash::sameLocalName},
      {u"\\X", u"\\x\\", LocalClash::sameLocalName},
      {u"\\PROGRA~1", u"\\Program Files", LocalClash::sameLocalName},
  };
  for (const Case& c : cases) {
    std::u16string entryPath = c.entry;
    std::u16string firstPath = c.first;
    Entry entry = entryOf(entryPath, entryPath.back() == u'\\');
    Entry first = entryOf(firstPath, firstPath.back() == u'\\');
    EXPECT_EQ(clashOf(entry, first), c.clash) << std::string(entryPath.begin(), entryPath.end());
  }
}

}  // namespace

}  // namespace tarvolix
