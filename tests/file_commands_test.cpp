// The file commands run whole: copying out and in, replacing, deleting; where new entries
// land, which names the local side accepts, and the image left as it was on every failure.
#include <gtest/gtest.h>

#include "command_runs.h"
#include "host/clock.h"
#include "host/image_lock.h"
#include "host/local_tree.h"
#include "host/narrow_text.h"
#include "tool/command_line.h"
#include "tool/messages.h"

namespace tarvolix {

namespace fs = std::filesystem;

namespace {

using Names = std::set<std::string>;

TEST(CopyIn, AddsOrReplacesAndWritesTheIntendedTable) {
  struct Case {
    const char* arguments;
    const char* localName;
    const char* contents;
    Lines expected;
  };
  const Case cases[] = {
      {"-c \\new.txt", "new.txt", "hello", docsWith(8, "\\new.txt 20 hello now")},
      // After the subfolder and all it holds; the folder part in its stored case.
      {"-c \\docs\\New.txt 7", "New.txt", "hello", docsWith(6, "\\Docs\\New.txt 7 hello now")},
      {"-c \\Docs\\Sub\\e.txt", "e.txt", "", docsWith(6, "\\Docs\\Sub\\e.txt 20  now")},
      {"-c \\Empty\\e.txt \"\"", "e.txt", "e", docsWith(8, "\\Empty\\e.txt 0 e now")},
      // Replacing keeps the stored name and, without an operand, the stored attributes.
      {"-c \\DOCS\\A.TXT", "A.TXT", "beta", docsReplacing(2, "\\Docs\\a.txt 21 beta now")},
      {"-c \\Docs\\a.txt 0x3", "a.txt", "", docsReplacing(2, "\\Docs\\a.txt 3  now")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ImageFolder image(imageOf(docsTree()));
    writeFileBytes(c.localName, bytesOf(c.contents));
    FileTime before = host::currentFileTime();
    expectSilentSuccess(image.run(c.arguments));
    image.expectImage(c.expected, before);
    EXPECT_EQ(image.names(), (Names{"Backup.dat", c.localName}));
  }
}

TEST(CopyIn, FailuresComeInOrderAndLeaveTheImage) {
  struct Case {
    const char* arguments;
    std::vector<std::string>
        localFiles;  // created before the run; a name ending in '/' is a folder
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"-c \\Docs\\", {}, 2, "エラー: ファイル名がありません\n"},
      {"-c \\Docs\\sub", {"sub"}, 1, "同名のフォルダがあります\n"},
      // The folder is checked before the local file is looked at.
      {"-c \\missing\\a.txt", {}, 1, "ディレクトリが見つかりません\n"},
      {"-c \\Docs\\none.txt", {}, 2, "ファイルオープンエラー\n"},
      {"-c \\Docs\\dir", {"dir/"}, 2, "ファイルオープンエラー\n"},
      // Names that could reach anything but a file of the current directory.
      {"-c \\Docs\\.", {}, 2, "ファイルオープンエラー\n"},
      {"-c \\Docs\\..", {}, 2, "ファイルオープンエラー\n"},
      {"-c \\a:b", {"a:b"}, 2, "ファイルオープンエラー\n"},
      {"-c \\sub/x.txt", {"sub/", "sub/x.txt"}, 2, "ファイルオープンエラー\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ImageFolder image(imageOf(docsTree()));
    for (const std::string& name : c.localFiles) {
      if (name.back() == '/') {
        fs::create_directory(name);
      } else {
        writeFileBytes(name, bytesOf("local"));
      }
    }
    RunResult result = image.run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, sjis(c.message));
    image.expectUntouched();
  }
}

TEST(CopyIn, TakesTheLocalFileAsItIsWhenTheImageIsSavedAndRefusesOneOfAnotherSize) {
  // The run's steps one by one, with the local file changed between the command, which
  // checks it, and the save, which reads it. Only the file checked is read: another put at
  // its name, or a link to one, is refused whatever its size.
  enum class Change { rewritten, removed, putOver, linked };
  struct Case {
    const char* label;
    Change change;
    const char* atSave;   // the contents at the name when the image is saved
    const char* message;  // null: saved
  };
  const Case cases[] = {
      {"grown", Change::rewritten, "hello, world", "ファイル読み取りエラー\n"},
      {"shrunk", Change::rewritten, "he", "ファイル読み取りエラー\n"},
      {"removed", Change::removed, nullptr, "ファイルオープンエラー\n"},
      {"other bytes of the same size", Change::rewritten, "HELLO", nullptr},
      {"another file of the same size put at the name", Change::putOver, "HELLO",
       "ファイルオープンエラー\n"},
      {"a link to another file of the same size", Change::linked, "HELLO",
       "ファイルオープンエラー\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ImageFolder image(imageOf(docsTree()));
    writeFileBytes("new.txt", bytesOf("hello"));
    RunParameters parameters;
    parameters.command = commandForLetter('c');
    parameters.ceName = u"\\new.txt";
    FileTime before = host::currentFileTime();
    bool changed = true;
    std::optional<Stop> stop = runSavingAfter(parameters, [&] {
      switch (c.change) {
        case Change::rewritten:
          return writeFileBytes("new.txt", bytesOf(c.atSave));
        case Change::removed:
          fs::remove("new.txt");
          return;
        case Change::putOver:
          writeFileBytes("other.txt", bytesOf(c.atSave));
          return fs::rename("other.txt", "new.txt");
        case Change::linked:
          writeFileBytes("other.txt", bytesOf(c.atSave));
          fs::rename("new.txt", "checked.txt");
          changed = plantLink(image.folder.path / "other.txt", "new.txt");
          return;
      }
    });
    if (!changed) continue;  // no symbolic links here
    if (c.message == nullptr) {
      EXPECT_FALSE(stop.has_value());
      image.expectImage(docsWith(8, "\\new.txt 20 HELLO now"), before);
      continue;
    }
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->status, 2);
    EXPECT_EQ(messages::textOf(*stop), sjis(c.message));
    image.expectUntouched();
    EXPECT_EQ(image.names().count("Backup.dat"), 1u);
    // No new image left behind: the image and the local files alone.
    const std::size_t localFiles[] = {1, 0, 1, 3};
    EXPECT_EQ(image.names().size(), 1 + localFiles[static_cast<int>(c.change)]);
  }
}

TEST(CopyIn, RefusesALocalFileTooLargeForAnEntry) {
  ImageFolder image(imageOf(docsTree()));
  writeFileBytes("big.bin", {});
  fs::resize_file("big.bin", std::uintmax_t{1} << 31);  // sparse: one byte over the limit
  RunResult result = image.run("-c \\big.bin");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, sjis("ファイル読み取りエラー\n"));
  image.expectUntouched();
}

TEST(CopyIn, RefusesALocalNameBeyondTheNameBuffer) {
  // The command line cannot carry such a name; a caller of the command can.
  Image image = reloaded(imageOf(docsTree()));
  RunParameters parameters;
  parameters.command = commandForLetter('c');
  parameters.ceName = u"\\" + std::u16string(130, u'日');  // 260 bytes in code page 932
  host::OpenedImage unused;
  OutputText out;
  LocalContents localFiles;
  CommandContext context{parameters, image, unused, localFiles, out};
  std::optional<Stop> stop = copyFileIn(context);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->status, 2);
  EXPECT_EQ(messages::textOf(*stop), sjis("ファイルオープンエラー\n"));
  EXPECT_FALSE(context.modified);
}

// A root holding `files` files f0.txt, f1.txt, ...
Lines rootWithFiles(int files) {
  Lines lines = {"\\"};
  for (int i = 0; i < files; ++i) lines.push_back("\\f" + std::to_string(i) + ".txt 20 x");
  return lines;
}

TEST(CopyIn, NeverGrowsTheTableBeyondWhatLoads) {
  {
    ImageFolder image(imageOf(rootWithFiles(1000)));  // 1,001 entries: full
    writeFileBytes("new.txt", bytesOf("n"));
    writeFileBytes("f7.txt", bytesOf("y"));
    RunResult refused = image.run("-c \\new.txt");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, sjis("バックアップファイル中にファイル数過多\n"));
    image.expectUntouched();

    FileTime before = host::currentFileTime();
    EXPECT_EQ(image.run("-c \\f7.txt").status, 0);  // replacing adds nothing
    Lines expected = rootWithFiles(1000);
    expected[8] = "\\f7.txt 20 y now";
    image.expectImage(expected, before);
  }
  ImageFolder image(imageOf(rootWithFiles(999)));
  writeFileBytes("new.txt", bytesOf("n"));
  FileTime before = host::currentFileTime();
  EXPECT_EQ(image.run("-c \\new.txt").status, 0);
  Lines expected = rootWithFiles(999);
  expected.push_back("\\new.txt 20 n now");
  image.expectImage(expected, before);
}

TEST(Extract, WritesTheLocalFileUnderTheTypedName) {
  struct Case {
    const char* arguments;
    const char* localName;
    const char* contents;
  };
  const Case cases[] = {
      {"-x \\DOCS\\A.TXT", "A.TXT", "alpha"},
      {"-x \\Docs\\zero.txt", "zero.txt", ""},
      {"-x \\Docs\\Sub\\deep.txt", "deep.txt", "deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ImageFolder image(imageOf(docsTree()));
    expectSilentSuccess(image.run(c.arguments));
    EXPECT_EQ(readFileBytes(c.localName), bytesOf(c.contents));
    EXPECT_EQ(image.names(), (Names{"Backup.dat", c.localName}));
    image.expectUntouched();
    writeFileBytes("reference", {});  // permissions as any new file gets them
    EXPECT_EQ(fs::status(c.localName).permissions(), fs::status("reference").permissions());
  }
}

TEST(Extract, ReplacesAnExistingLocalFileAndKeepsItsPermissions) {
  ImageFolder image(imageOf(docsTree()));
  writeFileBytes("a.txt", bytesOf("an older and longer text"));
  fs::permissions("a.txt", fs::perms::owner_read | fs::perms::owner_write);
  fs::perms set = fs::status("a.txt").permissions();  // what the file system could keep of them
  EXPECT_EQ(image.run("-x \\Docs\\a.txt").status, 0);
  EXPECT_EQ(readFileBytes("a.txt"), bytesOf("alpha"));
  EXPECT_EQ(fs::status("a.txt").permissions(), set);
  EXPECT_EQ(image.names(), (Names{"Backup.dat", "a.txt"}));
}

// Whether the current directory's file system keeps a name that ends in a dot as given
// (Windows drops it, so that "probe." is the file "probe").
bool keepsAFinalDot() {
  writeFileBytes("probe.", {});
  bool kept = !fs::exists("probe");
  fs::remove(kept ? "probe." : "probe");
  return kept;
}

TEST(LocalNames, ANameTheHostWouldAlterNeverReachesAnotherFile) {
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .file(u"x.", bytesOf("dot"))
      .file(u"y ", bytesOf("space"))
      .file(u"x", bytesOf("plain"))
      .up()
      .database(u"Contacts");
  struct Case {
    const char* arguments;
    const char* localName;
    const char* contents;
  };
  const Case extracts[] = {{"-x \\x.", "x.", "dot"}, {"-x \"\\y \"", "y ", "space"}};
  for (const Case& c : extracts) {
    SCOPED_TRACE(c.arguments);
    ImageFolder image(encodeImage(stream.bytes));
    bool kept = keepsAFinalDot();
    RunResult result = image.run(c.arguments);
    if (kept) {
      expectSilentSuccess(result);
      EXPECT_EQ(readFileBytes(c.localName), bytesOf(c.contents));
      EXPECT_EQ(image.names(), (Names{"Backup.dat", c.localName}));
    } else {
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err, host::localFoldersAreWindowsFolders()
                                ? sjis("ローカルの名前にできません: \\") + c.localName + "\n"
                                : sjis("ファイル作成エラー\n"));
      EXPECT_EQ(image.names(), (Names{"Backup.dat"}));
    }
    image.expectUntouched();
  }
  const Case copies[] = {{"-c \\z.", "z.", "z dot"}, {"-c \"\\z \"", "z ", "z space"}};
  for (const Case& c : copies) {
    SCOPED_TRACE(c.arguments);
    ImageFolder image(imageOf({"\\"}));
    writeFileBytes("z", bytesOf("plain z"));
    bool kept = keepsAFinalDot();
    if (kept) writeFileBytes(c.localName, bytesOf(c.contents));
    RunResult result = image.run(c.arguments);
    if (kept) {
      expectSilentSuccess(result);
      Image written = reloaded(readFileBytes("Backup.dat"));
      ASSERT_EQ(written.table.size(), 2u);
      const Entry& added = written.table[1];
      EXPECT_EQ(added.path, u"\\" + host::narrowToWide(c.localName));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(added.data.get()), added.size),
                c.contents);
    } else {
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err, sjis("ファイルオープンエラー\n"));
      image.expectUntouched();
      EXPECT_EQ(image.names(), (Names{"Backup.dat", "z"}));
    }
  }
}

TEST(Delete, RemovesTheFirstMatchingFileOnly) {
  struct Case {
    const char* arguments;
    Lines expected;
  };
  const Case cases[] = {
      {"-d \\DOCS\\A.TXT", docsWithout(2, 3)},
      {"-d \\Docsx.txt", docsWithout(6, 7)},
  };
  for (const Case& c : cases) expectChanges(c.arguments, docsTree(), c.expected);
}

TEST(Delete, FindsNoFolderAndNoMissingFile) {
  for (const char* arguments : {"-d \\Docs\\", "-d \\Docs", "-d \\Docs\\none.txt"}) {
    expectRefused(arguments, docsTree(), 1, "ファイルが見つかりません\n");
  }
}

}  // namespace

}  // namespace tarvolix
