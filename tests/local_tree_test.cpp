// The host's local tree services: which names a local folder can hold (and which Windows can),
// folders and files made inside an open folder without following links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/clock.h"
#include "host/files.h"
#include "host/local_tree.h"
#include "host/narrow_text.h"
#include "host/new_file.h"
#include "test_support.h"

namespace tarvolix {

namespace {

namespace fs = std::filesystem;

// Both rules are called on whatever platform runs the test, with no host check, so a POSIX run
// also guards the Windows verdicts and the other way round. Each row gives the name, then the
// POSIX answer, then the Windows one.
TEST(LocalNames, EachHostRefusesWhatItCannotHold) {
  struct Case {
    std::u16string name;
    bool posix;
    bool windows;
  };
  // The name with a NUL inside is built with an explicit length of 3; from the bare literal the
  // string would stop at "a" and be an allowed name. Windows device names count as a whole word
  // before the first dot, not as a prefix: "Nul.tar.gz" is refused, while "COM10", "CONSOLE" and
  // "prn_" are held.
  const Case cases[] = {
      {u"memo.txt", true, true},
      {u"日記 2024.txt", true, true},
      {u".profile", true, true},
      {u"...", true, false},  // Windows drops final dots
      {u"", false, false},
      {u".", false, false},
      {u"..", false, false},
      {u"a/b", false, false},
      {std::u16string(u"a\0b", 3), false, false},
      {u"a\\b", true, false},
      {u"a:b", true, false},
      {u"what?", true, false},
      {u"a*", true, false},
      {u"<a>", true, false},
      {u"\"q\"", true, false},
      {u"a|b", true, false},
      {u"tab\there", true, false},
      {u"esc\x1B", true, false},
      {u"trailing ", true, false},
      {u"CON", true, false},
      {u"con.txt", true, false},
      {u"Nul.tar.gz", true, false},
      {u"aux", true, false},
      {u"COM1", true, false},
      {u"lpt9.log", true, false},
      {u"COM\u00B9", true, false},
      {u"COM0", true, false},
      {u"COM10", true, true},
      {u"CONSOLE", true, true},
      {u"prn_", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::posixLocalNameAllowed(c.name), c.posix) << host::wideToNarrow(c.name);
    EXPECT_EQ(host::windowsCanHoldName(c.name), c.windows) << host::wideToNarrow(c.name);
  }
}

// A fresh folder opened through the host, with the names of what it holds.
struct OpenFolder {
  // Declared before folder, so it is built first, when the constructor needs its path, and
  // destroyed last, after the open folder inside it.
  TemporaryFolder temporary;
  host::LocalFolder folder;
  // A fatal gtest assertion returns from its function and cannot be used in a constructor, so a
  // failed open is recorded here and the test body still runs.
  OpenFolder() {
    EXPECT_EQ(host::openLocalFolder(temporary.path.string(), folder).errorNumber(), 0);
  }

  std::vector<std::u16string> names() const {
    std::vector<host::LocalEntry> entries;
    EXPECT_EQ(host::listLocalFolder(folder, entries).errorNumber(), 0);
    std::vector<std::u16string> found;
    for (const host::LocalEntry& entry : entries) found.push_back(entry.name);
    // Sorted by UTF-16 code units, so callers can compare with a fixed list whatever order the
    // listing gives: "hidden", "plain", then "表.txt".
    std::sort(found.begin(), found.end());
    return found;
  }
};

// Writes a whole file through the host; the error of the first step that failed.
int writeLocalFile(const host::LocalFolder& folder, std::u16string_view name,
                   const std::string& contents, bool replace, const host::LocalStamps& stamps = {},
                   std::uint32_t attributes = 0x20) {
  // Local to this call, so a failed step returns without a commit and the destructor drops the
  // unfinished file.
  host::NewFile file;
  using Placing = host::NewFile::Placing;
  auto bytes = reinterpret_cast<const std::uint8_t*>(contents.data());
  // Each later step runs only while failure is empty, so the result is the first error, and 0
  // means that the commit went through. Callers compare that result with errno values such as
  // EEXIST.
  std::optional<host::NewFile::Failure> failure = file.beginInFolder(
      folder, name, replace ? Placing::replace : Placing::noReplace, stamps, attributes);
  if (!failure) failure = file.write(bytes, contents.size());
  if (!failure) failure = file.commit();
  return failure ? failure->status.errorNumber() : 0;
}

std::string contentsOf(const fs::path& path) {
  Bytes bytes = readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(LocalFolders, CreatedOnceOpenedAfterAndNeverThroughALink) {
  OpenFolder root;
  host::LocalFolder made;
  bool created = false;
  ASSERT_EQ(host::openOrCreateLocalSubfolder(root.folder, u"写真", made, created).errorNumber(), 0);
  EXPECT_TRUE(created);
  host::LocalFolder inner;
  ASSERT_EQ(host::openOrCreateLocalSubfolder(made, u"2001", inner, created).errorNumber(), 0);
  ASSERT_EQ(writeLocalFile(inner, u"a.txt", "a", false), 0);
  // created still holds true from the calls above, so the check below passes only if this call
  // sets it to false itself. made is already open here too, so the call must accept an open folder
  // as its output.
  ASSERT_EQ(host::openOrCreateLocalSubfolder(root.folder, u"写真", made, created).errorNumber(), 0);
  EXPECT_FALSE(created);  // the existing folder, with what it holds
  // Opened again by name from the reopened parent, so finding a.txt in it shows that both routes
  // lead to the same folder on disk.
  ASSERT_EQ(host::openLocalSubfolder(made, u"2001", inner).errorNumber(), 0);
  std::vector<host::LocalEntry> entries;
  ASSERT_EQ(host::listLocalFolder(inner, entries).errorNumber(), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, u"a.txt");
  EXPECT_EQ(entries[0].kind, host::LocalKind::file);
  host::File file;
  const std::string rootName = root.temporary.path.string();
  ASSERT_EQ(host::openLocalFileInTree(rootName, u"写真\\2001\\a.txt", file).errorNumber(), 0);
  EXPECT_EQ(host::closeFile(file).errorNumber(), 0);
  // The path is valid and its last name exists, but it is a folder, which must not come back as an
  // open file.
  EXPECT_EQ(host::openLocalFileInTree(rootName, u"写真\\2001", file).errorNumber(), EISDIR);

  ASSERT_EQ(writeLocalFile(root.folder, u"file", "", false), 0);
  // A plain file in the way is neither replaced nor taken for an existing folder.
  EXPECT_EQ(host::openOrCreateLocalSubfolder(root.folder, u"file", made, created).errorNumber(),
            ENOTDIR);
  // A subfolder is given as one name inside the open folder; ".." would climb out of it, so it is
  // refused as a bad name.
  EXPECT_EQ(host::openOrCreateLocalSubfolder(root.folder, u"..", made, created).errorNumber(),
            EINVAL);
  // The plain open creates nothing: a missing name is an error here, where
  // openOrCreateLocalSubfolder would make the folder.
  EXPECT_EQ(host::openLocalSubfolder(root.folder, u"missing", made).errorNumber(), ENOENT);

  TemporaryFolder elsewhere;
  // GTEST_SKIP leaves the test at once, so the checks that need no link stand above this point and
  // run even where none can be planted.
  if (!plantLink(elsewhere.path, root.temporary.path / "link")) {
    GTEST_SKIP() << kNoLinksHere;
  }
  // The link leads to a real folder, so following it would succeed; ELOOP shows that the link
  // itself was noticed.
  EXPECT_EQ(host::openOrCreateLocalSubfolder(root.folder, u"link", made, created).errorNumber(),
            ELOOP);
  // The file must exist behind the link, or a failed open would prove little. Here the link is a
  // middle name of the path, so checking the last name alone would not be enough.
  writeFileBytes(elsewhere.path / "inside", Bytes{'i'});
  EXPECT_EQ(host::openLocalFileInTree(rootName, u"link\\inside", file).errorNumber(), ELOOP);
  // Taken away again so that the emptiness check at the end shows whether anything was made
  // through the link.
  fs::remove(elsewhere.path / "inside");
  EXPECT_EQ(writeLocalFile(root.folder, u"x", "", false), 0);  // the folder still works
  EXPECT_TRUE(fs::is_empty(elsewhere.path));
}

TEST(LocalFiles, WrittenWithStampsAndReadOnlyBit) {
  OpenFolder root;
  // Three different days of 2001, each with a fraction of a second.
  const host::LocalStamps stamps = {126335440891234567, 126362224891234567, 126389008891234567};
  ASSERT_EQ(writeLocalFile(root.folder, u"表.txt", "contents", false, stamps, 0x21), 0);
  ASSERT_EQ(writeLocalFile(root.folder, u"plain", "p", false, stamps, 0x20), 0);
  ASSERT_EQ(writeLocalFile(root.folder, u"hidden", "h", false, stamps, 0x26), 0);
  EXPECT_EQ(root.names(),
            (std::vector<std::u16string>{u"hidden", u"plain", u"表.txt"}));  // nothing else

  // Stamps first: reading a file may move its access time.
  host::LocalFileInfo info;
  ASSERT_EQ(host::inspectLocalEntry(root.folder, u"表.txt", info).errorNumber(), 0);
  EXPECT_EQ(info.kind, host::LocalKind::file);
  EXPECT_EQ(info.size, 8u);
  EXPECT_EQ(info.stamps[1], stamps[1]);
  EXPECT_EQ(info.stamps[2], stamps[2]);
  // Only this bit is compared, since a POSIX file does not come back with the whole 0x21 it was
  // written with.
  EXPECT_EQ(info.attributes & 0x01, 0x01u);
  host::LocalFileInfo plain;
  ASSERT_EQ(host::inspectLocalEntry(root.folder, u"plain", plain).errorNumber(), 0);
  EXPECT_EQ(plain.attributes & 0x01, 0u);
  EXPECT_EQ(plain.stamps[2], stamps[2]);
  // Where the host keeps hidden and system bits they come back; a POSIX file is either
  // read-only or 0x20. (Wine keeps no creation time of its own, so that is not checked.)
  host::LocalFileInfo hidden;
  ASSERT_EQ(host::inspectLocalEntry(root.folder, u"hidden", hidden).errorNumber(), 0);
  EXPECT_EQ(hidden.attributes, windowsHost() ? 0x26u : 0x20u);

  host::File file;
  ASSERT_EQ(host::openLocalFileForReading(root.folder, u"表.txt", file).errorNumber(), 0);
  host::LocalFileInfo opened;
  // Asked of the open file and not of its name; both routes must give the same stamp.
  ASSERT_EQ(host::inspectOpenFile(file, opened).errorNumber(), 0);
  EXPECT_EQ(opened.stamps[2], stamps[2]);
  // Larger than the 8 bytes of the file, so the read must report the shorter count in got, and the
  // string below is built from that count.
  std::uint8_t buffer[16];
  std::size_t got = 0;
  ASSERT_EQ(host::readFile(file, buffer, sizeof buffer, got).errorNumber(), 0);
  EXPECT_EQ(std::string(buffer, buffer + got), "contents");
  EXPECT_EQ(host::closeFile(file).errorNumber(), 0);
}

TEST(LocalFiles, AnExistingNameIsKeptUnlessReplacingAndALinkIsNeverFollowed) {
  OpenFolder root;
  TemporaryFolder elsewhere;
  writeFileBytes(elsewhere.path / "target", Bytes{'t'});
  writeFileBytes(root.temporary.path / "old.txt", Bytes{'o', 'l', 'd'});
  fs::create_directory(root.temporary.path / "folder");

  EXPECT_EQ(writeLocalFile(root.folder, u"old.txt", "new", false), EEXIST);
  EXPECT_EQ(contentsOf(root.temporary.path / "old.txt"), "old");
  // Replacing covers files, not folders: even with replace set, a folder keeps its name and the
  // write fails.
  EXPECT_EQ(writeLocalFile(root.folder, u"folder", "new", true), EISDIR);
  // The expected result follows the rule of the running host: POSIX makes a file named "a:b",
  // while Windows refuses the name before anything is written under it.
  EXPECT_EQ(writeLocalFile(root.folder, u"a:b", "new", true),
            host::localNameAllowed(u"a:b") ? 0 : EINVAL);
  ASSERT_EQ(writeLocalFile(root.folder, u"old.txt", "new", true), 0);
  EXPECT_EQ(contentsOf(root.temporary.path / "old.txt"), "new");

  // A file abandoned before its commit leaves nothing behind.
  {
    // The inner block ends the object's life before the check after it, so the destructor has
    // already run when the name is looked for.
    host::NewFile unfinished;
    ASSERT_FALSE(unfinished.beginInFolder(root.folder, u"never", host::NewFile::Placing::noReplace,
                                          {}, 0x20));
  }
  EXPECT_FALSE(fs::exists(root.temporary.path / "never"));

  if (!plantLink(elsewhere.path / "target", root.temporary.path / "link")) {
    GTEST_SKIP() << kNoLinksHere;
  }
  host::File file;
  EXPECT_EQ(host::openLocalFileForReading(root.folder, u"link", file).errorNumber(), ELOOP);
  host::LocalFileInfo info;
  // Looking at an entry of an open folder reports the link as a link and succeeds, where opening
  // it for reading just failed with ELOOP.
  ASSERT_EQ(host::inspectLocalEntry(root.folder, u"link", info).errorNumber(), 0);
  EXPECT_EQ(info.kind, host::LocalKind::link);
  ASSERT_EQ(host::inspectLocalPath((root.temporary.path / "link").string(), info).errorNumber(), 0);
  EXPECT_EQ(info.kind, host::LocalKind::file);  // a name from the command line is followed

  // The link counts as an existing name, so a write without replace stops at it, wherever it
  // leads.
  EXPECT_EQ(writeLocalFile(root.folder, u"link", "new", false), EEXIST);
  ASSERT_EQ(writeLocalFile(root.folder, u"link", "new", true), 0);
  EXPECT_FALSE(fs::is_symlink(root.temporary.path / "link"));  // the link itself replaced
  EXPECT_EQ(contentsOf(root.temporary.path / "link"), "new");
  // Had the write gone through the link, this file would now hold "new".
  EXPECT_EQ(contentsOf(elsewhere.path / "target"), "t");
}

TEST(LocalFiles, AReadOnlyFileThatCannotBeReplacedKeepsItsBit) {
  // Windows refuses to replace a read-only file, so the bit is cleared for the replacement;
  // a POSIX file's read-only bit is its mode, which no replacement touches.
  if (!windowsHost()) GTEST_SKIP() << "no read-only attribute here";
  OpenFolder root;
  ASSERT_EQ(writeLocalFile(root.folder, u"kept.txt", "old", false, {}, 0x21), 0);
  {
    // Held open without leave to delete it, as another program may hold it: no move over it.
    std::ifstream held(root.temporary.path / "kept.txt");
    ASSERT_TRUE(held);
    // Just a failure is asked for, not a certain error number. What matters comes after: the bit
    // cleared for the attempt must be back, and the old contents kept.
    EXPECT_NE(writeLocalFile(root.folder, u"kept.txt", "new", true), 0);
  }
  host::LocalFileInfo info;
  ASSERT_EQ(host::inspectLocalEntry(root.folder, u"kept.txt", info).errorNumber(), 0);
  EXPECT_EQ(info.attributes & 0x01, 0x01u);
  EXPECT_EQ(contentsOf(root.temporary.path / "kept.txt"), "old");
}

TEST(LocalFolders, ListingTellsKindsAndNamesWithNoExactForm) {
  OpenFolder root;
  fs::create_directory(root.temporary.path / "sub");
  ASSERT_EQ(writeLocalFile(root.folder, u"日記.txt", "", false), 0);
  // Remembered instead of skipping the test, so the rest is checked where links cannot be made.
  // The link leads to a folder but must be listed as a link.
  bool linked = plantLink(root.temporary.path / "sub", root.temporary.path / "link");
  // A name whose bytes are no text of the narrow encoding, where names are bytes.
  bool narrowNames = !windowsHost();
  std::error_code ignored;
  if (narrowNames) writeFileBytes(root.temporary.path / "\xFF\xFE", Bytes{});

  std::vector<host::LocalEntry> entries;
  ASSERT_EQ(host::listLocalFolder(root.folder, entries).errorNumber(), 0);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<std::pair<std::u16string, host::LocalKind>> kinds;
  for (const host::LocalEntry& entry : entries) {
    // A name with no exact form is kept out of the comparison, since its text cannot be relied on;
    // its kind must still be right.
    if (entry.nameExact) {
      kinds.emplace_back(entry.name, entry.kind);
    } else {
      EXPECT_TRUE(narrowNames);
      EXPECT_EQ(entry.kind, host::LocalKind::file);
    }
  }
  std::vector<std::pair<std::u16string, host::LocalKind>> expected = {
      {u"sub", host::LocalKind::folder}, {u"日記.txt", host::LocalKind::file}};
  // Goes to the front because "link" sorts before "sub", matching the order of the sorted entries.
  if (linked) expected.insert(expected.begin(), {u"link", host::LocalKind::link});
  EXPECT_EQ(kinds, expected);
  // Catches an inexact name dropped from the listing, which the loop above would not notice. On
  // POSIX with a link, 3 expected names and the inexact one make 4 entries; on Windows with a link
  // there are 3.
  EXPECT_EQ(entries.size(), expected.size() + (narrowNames ? 1 : 0));
}

std::string shown(std::u16string_view name) {
  std::string text;
  for (char16_t unit : name) {
    if (unit >= 0x20 && unit < 0x7F) {
      text += static_cast<char>(unit);
    } else {
      text += "\\u" + std::to_string(unit);
    }
  }
  return text;
}

TEST(WindowsNames, RefusesWhatWindowsCannotHoldAsNamed) {
  struct Case {
    std::u16string name;
    bool held;
  };
  // The length limit is 255 units, tried on both sides. A device name is still recognised with a
  // dot, an extension or a space before the dot after it, as in "PRN." and "CON .txt", but not
  // with a space in front. "CONIN" is held because the reserved name includes the dollar sign.
  const Case cases[] = {
      {u"memo.txt", true},
      {u"日記 2024.txt", true},
      {u".git", true},
      {u"Ünïcödé", true},
      {u"COM10", true},
      {u"CONSOLE", true},
      {u"CONIN", true},
      {u"prn_", true},
      {u"LPT\u2074", true},  // only the superscript 1, 2 and 3 name ports
      {u" CON", true},
      {std::u16string(255, u'a'), true},
      {std::u16string(256, u'a'), false},
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"...", false},
      {u"trail.", false},
      {u"trailing ", false},
      {u"a/b", false},
      {u"a\\b", false},
      {std::u16string(u"a\0b", 3), false},
      {u"a.txt:evil", false},
      {u"what?", false},
      {u"a*", false},
      {u"<a>", false},
      {u"\"q\"", false},
      {u"a|b", false},
      {u"tab\there", false},
      {u"esc\x1B", false},
      {u"CON", false},
      {u"CON .txt", false},
      {u"con.txt", false},
      {u"nul", false},
      {u"Nul.tar.gz", false},
      {u"aux", false},
      {u"PRN.", false},
      {u"CONIN$", false},
      {u"conout$.log", false},
      {u"COM0", false},
      {u"COM1", false},
      {u"com9.txt", false},
      {u"LPT0", false},
      {u"lpt9.log", false},
      {u"COM\u00B9", false},
      {u"lpt\u00B2.txt", false},
      {u"LPT\u00B3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(host::windowsCanHoldName(c.name), c.held) << shown(c.name);
}

// A folder or file a user names: every name after the root goes by the same rule, whatever
// the root is (a drive, a share, the \\?\ forms), so that x:y is no stream and dest. no dest.
TEST(WindowsNames, ALocalPathHoldsOnlyNamesWindowsCanHold) {
  struct Case {
    std::u16string path;
    bool held;
  };
  // Some pieces refused as lone names are accepted in a path: "..", ".", and the empty piece after
  // a final separator. Both slashes separate names. The colon of "C:" belongs to the root, but a
  // later one, as in "C:\tmp\x:y", is refused, and so is "x.reg:stream", which starts with no
  // drive letter. "a\b?\c" shows that middle names are checked as well as the last.
  const Case cases[] = {
      {u"out", true},
      {u"C:\\tmp\\copy", true},
      {u"C:copy", true},  // the current folder of drive C:
      {u"..\\up/down\\", true},
      {u".\\here", true},
      {u"\\\\server\\share\\folder", true},
      {u"\\\\?\\C:\\long\\path", true},
      {u"\\\\?\\UNC\\server\\share\\x", true},
      {u"\\folder\\日記", true},
      {u"", true},
      {u"C:\\tmp\\x:y", false},
      {u"out\\x:y", false},
      {u"x.reg:stream", false},
      {u"dest.", false},
      {u"dest2 ", false},
      {u"NUL", false},
      {u"C:\\tmp\\con.txt", false},
      {u"x.reg.", false},
      {u"a\\b?\\c", false},
      {u"\\\\?\\C:\\tmp\\aux", false},
      {u"\\\\.\\NUL", false},
      {u"\\\\server\\share\\lpt1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(host::windowsCanHoldPath(c.path), c.held) << shown(c.path);
}

}  // namespace

}  // namespace tarvolix
