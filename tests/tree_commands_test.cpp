// Whole trees in one run: --add copies a local file or folder into the image with its
// stamps and attributes, --extract writes a file or folder of the image into a local folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>

#include "command_runs.h"
#include "host/console.h"
#include "host/files.h"
#include "host/local_tree.h"
#include "host/narrow_text.h"
#include "seams/faults.h"
#include "test_support.h"
#include "tool/command_table.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

// A local name inside a folder as the messages show it.
std::string shownJoin(const host::LocalName& folder, std::u16string_view name) {
  return host::shownLocalName(host::joinLocalName(folder, name), host::StandardStream::error);
}

namespace fs = std::filesystem;

// A last write stamp of 2001, with a fraction of a second.
constexpr FileTime kWritten2001 = 126389008891234567;

// The local trees are made and read with the standard library alone, not through the host
// calls the commands use, so that a fault those calls share both ways cannot pass unseen.

// FILETIME counts 100 ns since 1601, the system clock since 1970.
using FileTimeUnits = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000;

fs::file_time_type fileTimeType(FileTime stamp) {
  std::chrono::sys_time<FileTimeUnits> since1970(
      FileTimeUnits(static_cast<std::int64_t>(stamp) - kUnixEpochAsFileTime));
  return std::chrono::time_point_cast<fs::file_time_type::duration>(
      std::chrono::file_clock::from_sys(since1970));
}

FileTime fileTimeOf(fs::file_time_type time) {
  auto since1970 = std::chrono::floor<FileTimeUnits>(std::chrono::file_clock::to_sys(time));
  return static_cast<FileTime>(since1970.time_since_epoch().count() + kUnixEpochAsFileTime);
}

// One name as the system takes it: its narrow form where the system names files by bytes,
// its units where it names them in UTF-16 (chosen by the path's own unit type, so each build
// uses one of each pair).
[[maybe_unused]] fs::path nativeName(std::u16string_view name, char) {
  return fs::path(host::wideToNarrow(name));
}
[[maybe_unused]] fs::path nativeName(std::u16string_view name, wchar_t) {
  return fs::path(std::wstring(name.begin(), name.end()));
}
fs::path systemName(std::u16string_view name) {
  return nativeName(name, fs::path::value_type{});
}

[[maybe_unused]] std::u16string unitsOfNative(const std::string& native) {
  return host::narrowToWide(native);
}
[[maybe_unused]] std::u16string unitsOfNative(const std::wstring& native) {
  return std::u16string(native.begin(), native.end());
}
std::u16string unitsOf(const fs::path& name) {
  return unitsOfNative(name.native());
}

// A path relative to a folder, names between backslashes, as a path of the system.
fs::path systemPath(std::u16string_view path) {
  fs::path result;
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  for (std::size_t slash; (slash = path.find(u'\\')) != std::u16string_view::npos;) {
    result /= systemName(path.substr(0, slash));
    path.remove_prefix(slash + 1);
  }
  return result / systemName(path);
}

// A local tree for the tests, relative to a folder: a path ending in a backslash is a
// folder; a file has contents, the last write stamp of 2001 and a read-only bit. Returns that
// stamp as the files hold it: some systems set it to the second only.
struct LocalItem {
  std::u16string path;
  std::string contents;
  bool readOnly = false;
};

FileTime makeLocalTree(const fs::path& root, const std::vector<LocalItem>& items) {
  FileTime held = kWritten2001;
  for (const LocalItem& item : items) {
    fs::path path = root / systemPath(item.path);
    if (item.path.back() == u'\\') {
      fs::create_directory(path);
      EXPECT_TRUE(fs::is_directory(path)) << path;
      continue;
    }
    writeFileBytes(path, Bytes(item.contents.begin(), item.contents.end()));
    EXPECT_EQ(readFileBytes(path), Bytes(item.contents.begin(), item.contents.end())) << path;
    fs::last_write_time(path, fileTimeType(kWritten2001));
    held = fileTimeOf(fs::last_write_time(path));
    EXPECT_EQ(held / 10000000, kWritten2001 / 10000000) << path;
    if (item.readOnly) {
      fs::permissions(path,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
  }
  return held;
}

enum class LocalKind { folder, file, other };

struct LocalFound {
  std::string path;  // below the folder described, with backslashes; a folder's ends with one
  LocalKind kind = LocalKind::other;
  std::string contents;
  FileTime lastWrite = 0;
  bool readOnly = false;
};

std::vector<LocalFound> collectLocal(const fs::path& root) {
  std::vector<LocalFound> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    fs::file_status status = it->symlink_status();
    LocalFound item;
    item.kind = fs::is_directory(status)      ? LocalKind::folder
                : fs::is_regular_file(status) ? LocalKind::file
                                              : LocalKind::other;
    std::u16string path;
    for (const fs::path& name : fs::relative(it->path(), root)) {
      if (!path.empty()) path += u'\\';
      path += unitsOf(name);
    }
    if (item.kind == LocalKind::folder) path += u'\\';
    item.path = host::wideToNarrow(path);
    if (item.kind == LocalKind::file) {
      Bytes contents = readFileBytes(it->path());
      item.contents.assign(contents.begin(), contents.end());
      item.lastWrite = fileTimeOf(fs::last_write_time(it->path()));
      item.readOnly = (status.permissions() & fs::perms::owner_write) == fs::perms::none;
    }
    found.push_back(item);
  }
  EXPECT_FALSE(error) << root << ": " << error.message();
  std::sort(found.begin(), found.end(),
            [](const LocalFound& a, const LocalFound& b) { return a.path < b.path; });
  return found;
}

// One line per entry below a local folder: its path, its contents' size and hash, its last
// write stamp and its read-only bit.
std::vector<std::string> describeLocal(const fs::path& root) {
  std::vector<std::string> lines;
  for (const LocalFound& item : collectLocal(root)) {
    std::ostringstream line;
    line << item.path;
    if (item.kind == LocalKind::file) {
      line << " " << item.contents.size() << " " << std::hash<std::string>()(item.contents)
           << " w=" << item.lastWrite << " ro=" << item.readOnly;
    }
    lines.push_back(line.str());
  }
  return lines;
}

// Paths and contents below a local folder: "path" for folders (with their final
// backslash), "path=contents" for files.
std::vector<std::string> namesBelow(const fs::path& root) {
  std::vector<std::string> names;
  for (const LocalFound& item : collectLocal(root)) {
    names.push_back(item.kind == LocalKind::folder ? item.path : item.path + "=" + item.contents);
  }
  return names;
}

// The paths of the entries of Backup.dat as it is now, in the order of its table.
std::vector<std::string> pathsInTheImage() {
  std::vector<std::string> paths;
  for (const Entry& entry : reloaded(readFileBytes("Backup.dat")).table) {
    paths.push_back(host::wideToNarrow(entry.path));
  }
  return paths;
}

std::vector<LocalItem> sampleTree() {
  return {
      {u"tree\\"},
      {u"tree\\日記.txt", "今日は晴れ"},
      {u"tree\\My Documents\\"},
      {u"tree\\My Documents\\memo with spaces.txt", "memo"},
      {u"tree\\My Documents\\empty.txt", ""},
      {u"tree\\My Documents\\読み取り専用.txt", "ro", true},
      {u"tree\\My Documents\\写真\\"},
      {u"tree\\My Documents\\写真\\large.bin", std::string(3 << 20, '\x5C') + "end"},
      {u"tree\\My Documents\\写真\\空\\"},
      {u"tree\\Empty\\"},
  };
}

TEST(TreeCommands, ALocalTreeRoundTripsWithNamesBytesStampsAndReadOnlyBits) {
  ImageFolder image(imageOf({"\\"}));
  fs::create_directories("in");
  fs::create_directories("out");
  FileTime lastWrite = makeLocalTree(image.folder.path / "in", sampleTree());
  expectSilentSuccess(image.run("--add in/tree"));
  expectSilentSuccess(image.run("--extract \\ out"));
  std::vector<std::string> copied = describeLocal(image.folder.path / "out");
  EXPECT_EQ(copied, describeLocal(image.folder.path / "in"));
  EXPECT_NE(std::find(copied.begin(), copied.end(), "tree\\Empty\\"), copied.end());

  // The image holds the stamps in their order and the attributes of each file.
  Image written = reloaded(readFileBytes("Backup.dat"));
  bool sawReadOnly = false;
  for (const Entry& entry : written.table) {
    if (!entry.isFile()) continue;
    // The last write stamp as the fixture set it, and the last access the system's own, from
    // when the fixture was made, long after it.
    EXPECT_EQ(entry.times[2], lastWrite);
    EXPECT_GT(entry.times[1], lastWrite);
    bool readOnly = entry.path.find(u"読み取り専用") != std::u16string::npos;
    sawReadOnly |= readOnly;
    EXPECT_EQ(entry.attributes & 0x01, readOnly ? 0x01u : 0u) << host::wideToNarrow(entry.path);
  }
  EXPECT_TRUE(sawReadOnly);
}

TEST(TreeCommands, ExtractWritesTheFolderOrFileNamedBelowTheLocalFolder) {
  struct Case {
    std::string arguments;
    std::vector<std::string> written;  // below out/
  };
  const std::vector<std::string> everything = {"Docs\\",
                                               "Docs\\Sub\\",
                                               "Docs\\Sub\\deep.txt=deep",
                                               "Docs\\a.txt=alpha",
                                               "Docs\\zero.txt=",
                                               "Docsx.txt=x",
                                               "Empty\\"};
  const Case cases[] = {
      {"--extract \\ out", everything},
      {"--extract \\Docs\\ out",
       {"Docs\\", "Docs\\Sub\\", "Docs\\Sub\\deep.txt=deep", "Docs\\a.txt=alpha",
        "Docs\\zero.txt="}},
      {"--extract \\docs\\SUB out", {"Sub\\", "Sub\\deep.txt=deep"}},  // the stored names
      {"--extract \\DOCS\\A.TXT out", {"a.txt=alpha"}},
      {"--extract \\Empty out", {"Empty\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ImageFolder image(imageOf(docsTree()));
    fs::create_directory("out");
    expectSilentSuccess(image.run(c.arguments));
    EXPECT_EQ(namesBelow("out"), c.written);
    image.expectUntouched();
  }

  // Without a folder, into the current one.
  ImageFolder image(imageOf(docsTree()));
  expectSilentSuccess(image.run("--extract \\Docs\\Sub\\"));
  EXPECT_EQ(namesBelow("Sub"), (std::vector<std::string>{"deep.txt=deep"}));
}

TEST(TreeCommands, ExtractNamesTheReasonAWriteFailedAndStopsAtOneEveryFileWouldMeet) {
  // The first file's contents fail to write. A full disk or a file-size limit would fail
  // every file after it as well: said once, and the writing stops. Any other error is that
  // file's own, and the rest is written.
  struct Case {
    int error;
    std::vector<std::string> written;  // below out/
  };
  const Case cases[] = {
      {ENOSPC, {"Docs\\"}},
      {EFBIG, {"Docs\\"}},
      {EIO,
       {"Docs\\", "Docs\\Sub\\", "Docs\\Sub\\deep.txt=deep", "Docs\\zero.txt=", "Docsx.txt=x",
        "Empty\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(host::errorText(c.error));
    ImageFolder image(imageOf(docsTree()));
    fs::create_directory("out");
    host::injectFailure(host::FileOperation::write, 0, c.error);
    RunResult result = image.run("--extract \\ out");
    host::clearInjectedFailures();
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, sjis("ファイル書き込みエラー: ") +
                              "\\Docs\\a.txt: " + host::errorText(c.error) + "\n");
    EXPECT_EQ(namesBelow("out"), c.written);
    image.expectUntouched();
  }
}

// A local folder that does not exist is made with the folders above it, as unzip -d does; an
// image folder that does not exist is made the same way, in the one save of --add.
TEST(TreeCommands, MissingFoldersAreMadeWithTheirParents) {
  ImageFolder image(imageOf(docsTree()));
  expectSilentSuccess(image.run("--extract \\Docs\\Sub new/deeper/out"));
  EXPECT_EQ(namesBelow("new"),
            (std::vector<std::string>{"deeper\\", "deeper\\out\\", "deeper\\out\\Sub\\",
                                      "deeper\\out\\Sub\\deep.txt=deep"}));
  image.expectUntouched();

  makeLocalTree(image.folder.path, {{u"in\\"}, {u"in\\a.txt", "a"}});
  expectSilentSuccess(image.run("--add in \\Docs\\New\\Deeper"));
  EXPECT_EQ(pathsInTheImage(), (std::vector<std::string>{
                                   "\\", "\\Docs\\", "\\Docs\\a.txt", "\\Docs\\zero.txt",
                                   "\\Docs\\Sub\\", "\\Docs\\Sub\\deep.txt", "\\Docs\\New\\",
                                   "\\Docs\\New\\Deeper\\", "\\Docs\\New\\Deeper\\in\\",
                                   "\\Docs\\New\\Deeper\\in\\a.txt", "\\Docsx.txt", "\\Empty\\"}));
  // Only what a folder holds, into folders that are all new: the folders alone still change
  // the image.
  fs::create_directory("empty");
  expectSilentSuccess(image.run("--add empty/. \\Made"));
  EXPECT_EQ(pathsInTheImage().back(), "\\Made\\");
}

TEST(TreeCommands, ExtractRefusesWhatItCannotFind) {
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"--extract \\Nothing out", 1, sjis("ファイルが見つかりません\n")},
      {"--extract \\Docs\\a.txt\\ out", 1, sjis("ファイルが見つかりません\n")},
      {"--extract Docs out", 2, sjis("エラー: ファイル名は絶対パス\n")},
      // A file where a folder to make would be (Windows finds no path through it).
      {"--extract \\ Backup.dat/in", 2,
       "Backup.dat/in: " + host::errorText(windowsHost() ? ENOENT : ENOTDIR) + "\n"},
      {"--extract \\ out extra", 2, sjis("エラー: ファイル指定が複数\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ImageFolder image(imageOf(docsTree()));
    fs::create_directory("out");
    RunResult result = image.run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.message);
    EXPECT_TRUE(fs::is_empty("out"));
    image.expectUntouched();
  }
}

// What -x or --extract does with one entry: writes it under `localName`, refuses it with
// `message` (status 1 or 2), or leaves it out without a word, with the folder that holds it.
struct Written {
  int status = 0;
  std::string message;
  bool leftOut = false;
};
Written writes() {
  return {};
}
Written refuses(int status, const std::string& message) {
  return {status, sjis(message)};
}
Written notLocal(const std::string& path) {
  return refuses(2, "ローカルの名前にできません: " + path + "\n");
}
Written leftOut() {
  return {0, "", true};
}

// Names an image may hold that would reach beyond the folder written into, or that the local
// folder cannot hold as they are: -x (into the current folder, by the contract's words on
// POSIX) and --extract (into a folder below, the whole tree at once) write them by one writer.
TEST(LocalFileWriter, HostileNamesReachNothingButTheirOwnFileThroughEitherCommand) {
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .file(u"..", bytesOf("up"))
      .file(u"a:b", bytesOf("stream"))
      .file(u"sub/x.txt", bytesOf("below"))
      .file(u"f\\", bytesOf("no name"))  // its path looks like a folder's
      .file(u"taken.txt", bytesOf("t"))  // a local folder has its name
      .folder(u"..")
      .file(u"evil.txt", bytesOf("evil"))
      .up()
      .folder(u".")
      .file(u"dot.txt", bytesOf("dot"))
      .up()
      .file(u"con.txt", bytesOf("device"))
      .file(u"what?.txt", bytesOf("q"))
      .file(u"ok.txt", bytesOf("ok"))
      .up()
      .database(u"Contacts");
  const Written createFailed = refuses(2, "ファイル作成エラー\n");
  struct Case {
    const char* path;
    const char* localName;  // where it is written
    const char* contents;
    Written x, xOnWindows, extract, extractOnWindows;
  };
  const Case cases[] = {
      {"\\..", "..", "up", createFailed, notLocal("\\.."), notLocal("\\.."), notLocal("\\..")},
      {"\\a:b", "a:b", "stream", createFailed, notLocal("\\a:b"), writes(), notLocal("\\a:b")},
      {"\\sub/x.txt", "sub/x.txt", "below", createFailed, notLocal("\\sub/x.txt"),
       notLocal("\\sub/x.txt"), notLocal("\\sub/x.txt")},
      {"\\f\\", "", "no name", createFailed, notLocal("\\f\\"), notLocal("\\f\\"),
       notLocal("\\f\\")},
      {"\\taken.txt", "taken.txt", "t", createFailed, createFailed,
       refuses(2, "同名のフォルダがあります: \\taken.txt\n"),
       refuses(2, "同名のフォルダがあります: \\taken.txt\n")},
      // -x names files by their last component alone; --extract writes the folders too.
      {"\\..\\", "..", "", refuses(1, "ファイルが見つかりません\n"),
       refuses(1, "ファイルが見つかりません\n"), notLocal("\\..\\"), notLocal("\\..\\")},
      {"\\..\\evil.txt", "evil.txt", "evil", writes(), writes(), leftOut(), leftOut()},
      {"\\.\\", ".", "", refuses(1, "ファイルが見つかりません\n"),
       refuses(1, "ファイルが見つかりません\n"), notLocal("\\.\\"), notLocal("\\.\\")},
      {"\\.\\dot.txt", "dot.txt", "dot", writes(), writes(), leftOut(), leftOut()},
      {"\\con.txt", "con.txt", "device", writes(), notLocal("\\con.txt"), writes(),
       notLocal("\\con.txt")},
      {"\\what?.txt", "what?.txt", "q", writes(), notLocal("\\what?.txt"), writes(),
       notLocal("\\what?.txt")},
      {"\\ok.txt", "ok.txt", "ok", writes(), writes(), writes(), writes()},
  };
  const bool windows = host::localFoldersAreWindowsFolders();
  const std::set<std::string> present = {"Backup.dat", "sub", "taken.txt"};

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("-x ") + c.path);
    const Written& expected = windows ? c.xOnWindows : c.x;
    ImageFolder image(encodeImage(stream.bytes));
    fs::create_directory("sub");
    fs::create_directory("taken.txt");
    RunResult result = image.run(std::string("-x ") + c.path);
    EXPECT_EQ(result.status, expected.status);
    EXPECT_EQ(result.err, expected.message);
    std::set<std::string> names = present;
    if (expected.status == 0) {
      names.insert(c.localName);
      EXPECT_EQ(readFileBytes(c.localName), bytesOf(c.contents));
    }
    EXPECT_EQ(image.names(), names);
    EXPECT_TRUE(fs::is_empty("sub"));
    EXPECT_TRUE(fs::is_empty("taken.txt"));
    image.expectUntouched();
  }

  SCOPED_TRACE("--extract \\ deep/out");
  ImageFolder image(encodeImage(stream.bytes));
  fs::create_directories("deep/out/sub");
  fs::create_directory("deep/out/taken.txt");
  RunResult result = image.run("--extract \\ deep/out");
  int status = 0;
  std::string messages;
  std::vector<std::string> written = {"sub\\", "taken.txt\\"};
  for (const Case& c : cases) {
    const Written& expected = windows ? c.extractOnWindows : c.extract;
    status = std::max(status, expected.status);
    messages += expected.message;
    if (expected.status == 0 && !expected.leftOut) {
      written.push_back(std::string(c.localName) + "=" + c.contents);
    }
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(result.status, status);
  EXPECT_EQ(result.err, messages);
  EXPECT_EQ(namesBelow("deep/out"), written);
  std::vector<std::string> inDeep = {"out\\"};
  for (const std::string& name : written) inDeep.push_back("out\\" + name);
  EXPECT_EQ(namesBelow("deep"), inDeep);
  EXPECT_EQ(image.names(), (std::set<std::string>{"Backup.dat", "deep"}));
  image.expectUntouched();
}

TEST(TreeCommands, NamesNoLocalFileCanHaveAreReportedNotLeftOutOrWrittenElsewhere) {
  // A stream may name an entry "a\b.txt": its path looks like one in a folder \a\ that
  // the table does not have.
  StreamBuilder backslashes;
  backslashes.start()
      .folder(u"\\")
      .file(u"a\\b.txt", bytesOf("hidden"))
      .file(u"ok.txt", bytesOf("ok"))
      .folder(u"c\\d")
      .file(u"in.txt", bytesOf("in"))
      .up()
      .up()
      .database(u"DB");
  // An empty name makes a file's path look like its folder's, and a folder's end in "\\".
  StreamBuilder empty;
  empty.start()
      .folder(u"\\")
      .file(u"", bytesOf("root"))
      .folder(u"Docs")
      .file(u"", bytesOf("docs"))
      .up()
      .folder(u"")
      .file(u"in.txt", bytesOf("in"))
      .up()
      .file(u"ok.txt", bytesOf("ok"))
      .up()
      .database(u"DB");
  struct Case {
    const char* what;
    const StreamBuilder& stream;
    const char* messages;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"names holding a backslash",
       backslashes,
       "ローカルの名前にできません: \\a\\b.txt\n"
       "ローカルの名前にできません: \\c\\d\\\n",
       {"ok.txt=ok"}},
      {"empty names",
       empty,
       "ローカルの名前にできません: \\\n"
       "ローカルの名前にできません: \\Docs\\\n"
       "ローカルの名前にできません: \\\\\n",
       {"Docs\\", "ok.txt=ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageFolder image(encodeImage(c.stream.bytes));
    fs::create_directory("out");
    RunResult result = image.run("--extract \\ out");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, sjis(c.messages));
    EXPECT_EQ(namesBelow("out"), c.written);
  }
}

TEST(TreeCommands, ExistingLocalFilesAreKeptUnlessOverwritingAndLinksAreNeverFollowed) {
  ImageFolder image(imageOf(docsTree()));
  fs::create_directories("out/Docs");
  writeFileBytes("out/Docsx.txt", bytesOf("old"));
  writeFileBytes("out/Docs/a.txt", bytesOf("old a"));
  RunResult kept = image.run("--extract \\ out");
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, sjis("既にあるファイルは上書きしません: ") + "\\Docs\\a.txt\n" +
                          sjis("既にあるファイルは上書きしません: ") + "\\Docsx.txt\n");
  EXPECT_EQ(namesBelow("out"),
            (std::vector<std::string>{"Docs\\", "Docs\\Sub\\", "Docs\\Sub\\deep.txt=deep",
                                      "Docs\\a.txt=old a", "Docs\\zero.txt=", "Docsx.txt=old",
                                      "Empty\\"}));
  expectSilentSuccess(image.run("--extract \\ out --overwrite"));
  EXPECT_EQ(
      namesBelow("out"),
      (std::vector<std::string>{"Docs\\", "Docs\\Sub\\", "Docs\\Sub\\deep.txt=deep",
                                "Docs\\a.txt=alpha", "Docs\\zero.txt=", "Docsx.txt=x", "Empty\\"}));

  TemporaryFolder elsewhere;
  writeFileBytes(elsewhere.path / "target", bytesOf("target"));
  fs::create_directory("linked");
  if (!plantLink(elsewhere.path, "linked/Docs") ||
      !plantLink(elsewhere.path / "target", "linked/Docsx.txt")) {
    GTEST_SKIP() << kNoLinksHere;
  }
  RunResult refused = image.run("--extract \\ linked --overwrite");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, sjis("リンクはたどりません: ") + "\\Docs\\\n");
  EXPECT_EQ(namesBelow(elsewhere.path), (std::vector<std::string>{"target=target"}));
  EXPECT_FALSE(fs::is_symlink("linked/Docsx.txt"));  // replaced itself, not what it points to
  EXPECT_EQ(readFileBytes("linked/Docsx.txt"), bytesOf("x"));
  EXPECT_TRUE(fs::is_directory("linked/Empty"));
  image.expectUntouched();
}

// An image of the root and `files` files in it.
Lines rootWithFiles(int files) {
  Lines lines = {"\\"};
  for (int i = 0; i < files; ++i) lines.push_back("\\f" + std::to_string(i) + " 20 ");
  return lines;
}

TEST(TreeCommands, AddRefusesTheWholeTreeBeforeWritingAnything) {
  struct Case {
    const char* what;
    Lines image;
    std::vector<LocalItem> local;
    std::string arguments;
    int status;
    std::string message;
  };
  const std::string longName(200, 'n');
  const std::string longFile(60, 'f');
  const Case cases[] = {
      {"entries beyond the limit",
       rootWithFiles(998),
       {{u"in\\"}, {u"in\\a"}, {u"in\\b"}},
       "--add in",
       2,
       sjis("バックアップファイル中にファイル数過多\n")},
      {"a path beyond 259 units",
       {"\\"},
       {{u"in\\"},
        {host::narrowToWide("in\\" + longName + "\\")},
        {host::narrowToWide("in\\" + longName + "\\" + longFile)}},
       "--add in",
       2,
       sjis("エラー: パスが長すぎます: ") +
           shownJoin(host::joinLocalName("in", host::narrowToWide(longName)),
                     host::narrowToWide(longFile)) +
           "\n"},
      {"a local file where the image has a folder",
       {"\\", "\\in\\", "\\in\\x\\"},
       {{u"in\\"}, {u"in\\a", "a"}, {u"in\\X", "x"}},
       "--add in",
       1,
       sjis("同名のフォルダがあります: ") + shownJoin("in", u"X") + "\n"},
      {"a local folder where the image has a file",
       {"\\", "\\Docs\\", "\\Docs\\in 20 f"},
       {{u"in\\"}, {u"in\\a", "a"}},
       "--add in \\Docs",
       1,
       sjis("同名のファイルがあります: ") + "in\n"},
      {"an image folder to make where the image has a file",
       {"\\", "\\Docs\\", "\\Docs\\f 20 x"},
       {{u"in\\"}},
       "--add in \\Docs\\F\\Sub",
       1,
       sjis("同名のファイルがあります\n")},
      {"an image folder to make with an empty name",
       {"\\"},
       {{u"in\\"}},
       "--add in \\Docs\\\\Sub",
       1,
       sjis("ディレクトリが見つかりません\n")},
      {"a missing local file",
       {"\\"},
       {},
       "--add nothing",
       2,
       "nothing: " + host::errorText(ENOENT) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageFolder image(imageOf(c.image));
    makeLocalTree(image.folder.path, c.local);
    RunResult result = image.run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.message);
    image.expectUntouched();
  }
}

TEST(TreeCommands, AddReadsOnlyTheFilesItChecked) {
  // The run's steps one by one, with the local tree changed after the command checked it and
  // before the save reads it. No file is read that the walk did not check: not one put at a
  // checked name, nor one reached through the folder exchanged for a link to another folder
  // whose files have the sizes of the checked ones. The files the walk keeps open are read as
  // they are, whatever their names lead to now; those it could not keep open (a low limit of
  // open files) are opened again at the save and must be the ones checked.
  const std::string a = shownJoin("in", u"a.txt");
  const std::string b = shownJoin(host::joinLocalName("in", u"sub"), u"b.txt");
  const std::string empty;  // the message of a file named on the command line names none
  struct Case {
    const char* what;
    std::function<bool()> change;  // false where the host cannot make the change
    const char* message;           // of the save that opens the files again
    const std::string& named;
    std::string added = "in";  // the local name added
    bool grown = false;        // a held file's save stops too
  };
  auto putOver = [](const std::string& name, const char* bytes) {
    writeFileBytes("other.txt", bytesOf(bytes));
    std::error_code error;
    fs::rename("other.txt", name, error);  // a host may keep an open file's name
    return !error;
  };
  const Case cases[] = {
      {"grown",
       [&] {
         writeFileBytes(b, bytesOf("hello, world"));
         std::error_code error;
         return fs::file_size(b, error) == 12;  // a host may keep an open file as it is
       },
       "ファイル読み取りエラー: ", b, "in", true},
      {"removed",
       [&] {
         std::error_code error;
         return fs::remove(b, error);
       },
       "ファイルオープンエラー: ", b},
      {"another file of the same size put at the name", [&] { return putOver(b, "HELLO"); },
       "ファイルオープンエラー: ", b},
      {"the folder exchanged for a link",
       [&] {
         makeLocalTree(fs::current_path(), {{u"other\\"},
                                            {u"other\\a.txt", "A"},
                                            {u"other\\sub\\"},
                                            {u"other\\sub\\b.txt", "HELLO"}});
         std::error_code error;
         fs::rename("in", "walked", error);
         return !error && plantLink(fs::current_path() / "other", "in");
       },
       "ファイルオープンエラー: ", a},
      {"the one file added: another file of the same size put at its name",
       [&] { return putOver(a, "A"); }, "ファイルオープンエラー", empty, a},
  };
  for (bool held : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (held ? ", files held open" : ", files opened again"));
      ImageFolder image(imageOf({"\\"}));
      makeLocalTree(image.folder.path,
                    {{u"in\\"}, {u"in\\a.txt", "a"}, {u"in\\sub\\"}, {u"in\\sub\\b.txt", "hello"}});
      RunParameters parameters;
      parameters.command = commandForLongName("add");
      parameters.localName = c.added;
      if (!held) host::injectFailure(host::FileOperation::holdOpen, 0, EMFILE);
      bool changed = false;
      std::optional<Stop> stop = runSavingAfter(parameters, [&] { changed = c.change(); });
      host::clearInjectedFailures();
      if (!changed) continue;  // no symbolic links here, or an open file kept as it was
      if (!held || c.grown) {
        ASSERT_TRUE(stop.has_value());
        EXPECT_EQ(stop->status, 2);
        EXPECT_EQ(messages::textOf(*stop), sjis(c.message) + c.named + "\n");
        image.expectUntouched();
        continue;
      }
      // The bytes saved are those of the files checked.
      EXPECT_FALSE(stop.has_value()) << messages::textOf(*stop);
      bool oneFile = c.added != "in";
      EXPECT_EQ(image.run(oneFile ? "--cat \\a.txt" : "--cat \\in\\a.txt").out, "a");
      if (!oneFile) {
        EXPECT_EQ(image.run("--cat \\in\\sub\\b.txt").out, "hello");
      }
    }
  }
}

TEST(TreeCommands, AddRefusesNamesTheImageWouldConfuse) {
  ImageFolder image(imageOf({"\\"}));
  fs::create_directory("in");
  writeFileBytes("in/Same.txt", bytesOf("1"));
  writeFileBytes("in/same.TXT", bytesOf("2"));  // on a file system that ignores case, the same

  if (collectLocal("in").size() == 2) {
    RunResult result = image.run("--add in");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, sjis("エラー: 大文字と小文字だけが違う名前があります: ") +
                              shownJoin("in", u"Same.txt") + ", " + shownJoin("in", u"same.TXT") +
                              "\n");
  }
  // Where names are bytes, a name that is no text of the narrow encoding has no image form.
  if (!windowsHost()) {
    fs::create_directory("bytes");
    writeFileBytes(fs::path("bytes") / "\xFF\xFE", bytesOf("x"));
    RunResult result = image.run("--add bytes");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, sjis("エラー: イメージに入れられない名前です: ") +
                              shownJoin("bytes", host::narrowToWide("\xFF\xFE")) + "\n");
  }
  image.expectUntouched();
}

TEST(TreeCommands, AddListsEveryNameTheHandheldCannotHoldAndWritesNothing) {
  if (windowsHost()) GTEST_SKIP() << "Windows itself holds none of these names";
  ImageFolder image(imageOf({"\\"}));
  // Every kind of name the handheld's file system refuses, beside names it takes; a folder
  // of a refused name has its own refused names listed too.
  const std::vector<std::string> refused = {
      "a:b.txt", "back\\slash.txt", "bad:dir",       "bad:dir/inner?.txt", "CON",
      "dot.",    "lt<gt>.txt",      "nul.txt",       "pipe|.txt",          "quote\".txt",
      "space ",  "star*.txt",       "tab\there.txt", "what?.txt"};
  const std::vector<std::string> taken = {"bad:dir/fine.txt", "CONSOLE.txt", "good.txt", "nul",
                                          "xx.log"};
  fs::create_directories("in/bad:dir");
  fs::create_directory("in/nul");
  for (const std::string& name : refused) {
    if (name != "bad:dir") writeFileBytes("in/" + name, bytesOf("x"));
  }
  for (const std::string& name : taken) {
    if (name != "nul") writeFileBytes("in/" + name, bytesOf("y"));
  }
  // "nul" is a folder above: refused, it would be the device; and so is the file nul.txt.
  std::vector<std::string> expected = refused;
  expected.insert(expected.begin() + 7, "nul");
  std::string message;
  for (const std::string& name : expected) {
    message += sjis("エラー: イメージに入れられない名前です: ") + "in/" + name + "\n";
  }
  RunResult result = image.run("--add in");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, message);
  EXPECT_EQ(result.out, "");
  image.expectUntouched();

  // The name given on the command line goes by the same rule.
  result = image.run("--add in/a:b.txt");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, sjis("エラー: イメージに入れられない名前です: ") + "in/a:b.txt\n");
  image.expectUntouched();
}

TEST(TreeCommands, AddMergesIntoExistingFoldersAndReplacesFilesKeepingStoredNames) {
  ImageFolder image(imageOf(docsTree()));
  FileTime lastWrite = makeLocalTree(image.folder.path, {{u"docs\\"},
                                                         {u"docs\\A.TXT", "new a", true},
                                                         {u"docs\\new.txt", "new"},
                                                         {u"docs\\sub\\"},
                                                         {u"docs\\sub\\more.txt", "more"}});
  expectSilentSuccess(image.run("--add docs"));
  Image written = reloaded(readFileBytes("Backup.dat"));
  std::vector<std::string> paths;
  for (const Entry& entry : written.table) {
    std::string line = host::wideToNarrow(entry.path);
    if (entry.isFile()) {
      line += ' ';
      line.append(entry.data.get(), entry.data.get() + entry.size);
      line += (entry.attributes & 0x01) != 0 ? " ro" : " rw";
    }
    paths.push_back(line);
  }
  EXPECT_EQ(paths,
            (std::vector<std::string>{
                "\\", "\\Docs\\", "\\Docs\\a.txt new a ro", "\\Docs\\zero.txt  rw", "\\Docs\\Sub\\",
                "\\Docs\\Sub\\deep.txt deep rw", "\\Docs\\Sub\\more.txt more rw",
                "\\Docs\\new.txt new rw", "\\Docsx.txt x rw", "\\Empty\\"}));
  for (const Entry& entry : written.table) {
    if (entry.isFile() && entry.path.find(u"new") != std::u16string::npos) {
      EXPECT_EQ(entry.times[2], lastWrite);
    }
  }
}

TEST(TreeCommands, AddTakesOneFileOrAFoldersContentsAndSkipsLinks) {
  ImageFolder image(imageOf({"\\", "\\Docs\\"}));
  makeLocalTree(image.folder.path, {{u"one.txt", "one"}, {u"in\\"}, {u"in\\inner.txt", "i"}});
  expectSilentSuccess(image.run("--add one.txt \\Docs\\"));
  expectSilentSuccess(image.run("--add in/. \\Docs"));
  EXPECT_EQ(pathsInTheImage(),
            (std::vector<std::string>{"\\", "\\Docs\\", "\\Docs\\one.txt", "\\Docs\\inner.txt"}));

  if (!plantLink(image.folder.path / "one.txt", "in/link.txt")) {
    GTEST_SKIP() << kNoLinksHere;
  }
  RunResult result = image.run("--add in");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            sjis("リンクと特殊ファイルは追加しません: ") + shownJoin("in", u"link.txt") + "\n");
  EXPECT_EQ(pathsInTheImage(),
            (std::vector<std::string>{"\\", "\\Docs\\", "\\Docs\\one.txt", "\\Docs\\inner.txt",
                                      "\\in\\", "\\in\\inner.txt"}));
}

TEST(TreeCommands, AddOfTheImagesOwnFolderLeavesOutTheImageAndTheRunsLock) {
  // The image is the run's, not the user's: stored in itself it would be its old self inside
  // the new one, under any of its names. So is the lock file, where the host keeps one beside
  // the image.
  ImageFolder image(imageOf({"\\", "\\Docs\\"}));
  writeFileBytes("a.txt", bytesOf("a"));
  std::error_code noLink;
  fs::create_hard_link("Backup.dat", "second name.dat", noLink);
  expectSilentSuccess(image.run("--add . \\Docs"));
  EXPECT_EQ(pathsInTheImage(), (std::vector<std::string>{"\\", "\\Docs\\", "\\Docs\\a.txt"}));
}

}  // namespace

}  // namespace tarvolix
