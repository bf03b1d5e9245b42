// The whole-tree commands' options: patterns and --exclude choose what --extract writes and
// what --add takes, --verbose names each entry done, and --dry-run names exactly that and
// changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "command_runs.h"
#include "host/narrow_text.h"

namespace tarvolix {

namespace {

namespace fs = std::filesystem;

// Every file and folder below `root`, relative, with '/' between names and a final '/' for a
// folder.
std::set<std::string> localTree(const fs::path& root) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).generic_string();
    // generic_string() gives '/' on Windows too, so one expected set serves every platform. The
    // '/' added to a folder tells an empty folder from a file of the same name.
    names.insert(entry.is_directory() ? name + "/" : name);
  }
  return names;
}

// getline drops each '\n', and a final one adds no empty line: "a\nb\n" gives {"a", "b"}, and
// empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of a dry run without the word each begins with.
std::vector<std::string> namesOf(const std::string& dryRunOutput) {
  std::vector<std::string> names;
  // Cuts at the first space only, so spaces inside a name stay. A line without a space is kept
  // whole, since npos + 1 wraps to 0.
  for (const std::string& line : linesOf(dryRunOutput))
    names.push_back(line.substr(line.find(' ') + 1));
  return names;
}

TEST(ExtractOptions, PatternsAndExclusionsChooseWhatIsWritten) {
  struct Case {
    std::string arguments;  // before the local folder
    std::set<std::string> written;
  };
  // A wildcard in the last part alone puts the matches straight into the local folder (a.txt),
  // while wildcards in earlier parts keep the folders above them (Docs/Sub/deep.txt). Case is
  // ignored, and a final backslash matches folders only, so Docsx.txt is missing there. Excluding
  // a bare name works at any depth and takes a folder's contents along, while an exclusion with a
  // path, such as \docs\?.txt, drops a.txt but leaves zero.txt and Sub/deep.txt.
  const Case cases[] = {
      {"\\Docs\\*.txt", {"a.txt", "zero.txt"}},
      {"\\DOCS\\?.TXT", {"a.txt"}},
      {"\\*\\*\\*.txt", {"Docs/", "Docs/Sub/", "Docs/Sub/deep.txt"}},
      {"\\Docs*",
       {"Docs/", "Docs/a.txt", "Docs/zero.txt", "Docs/Sub/", "Docs/Sub/deep.txt", "Docsx.txt"}},
      {"\\*\\",
       {"Docs/", "Docs/a.txt", "Docs/zero.txt", "Docs/Sub/", "Docs/Sub/deep.txt", "Empty/"}},
      {"\\Docs --exclude Sub", {"Docs/", "Docs/a.txt", "Docs/zero.txt"}},
      {"\\ --exclude *.txt --exclude \\Empty", {"Docs/", "Docs/Sub/"}},
      {"\\Docs\\ --exclude \\docs\\?.txt",
       {"Docs/", "Docs/zero.txt", "Docs/Sub/", "Docs/Sub/deep.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ImageFolder image(imageOf(docsTree()));
    // The exact comparison below needs a local folder with nothing left in it from the case
    // before.
    fs::create_directory("out");
    RunResult result = image.run("--extract " + c.arguments + " out");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(localTree("out"), c.written);
    image.expectUntouched();
  }
  ImageFolder image(imageOf(docsTree()));
  // A pattern that matches nothing ends with status 1, while a command line that cannot be
  // understood, here --exclude as the last word, ends with 2.
  RunResult none = image.run("--extract \\Docs\\*.bmp");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, sjis("ファイルが見つかりません\n"));
  RunResult noPattern = image.run("--extract \\Docs --exclude");
  EXPECT_EQ(noPattern.status, 2);
  EXPECT_EQ(noPattern.err, sjis("エラー: --exclude のパターンが必要\n"));
}

TEST(ExtractOptions, ADryRunNamesWhatVerboseThenWritesAndWritesNothing) {
  for (const char* arguments : {"\\", "\\Docs\\*", "\\*\\S*\\*.txt --exclude zero*"}) {
    SCOPED_TRACE(arguments);
    ImageFolder image(imageOf(docsTree()));
    fs::create_directory("out");
    RunResult dry = image.run(std::string("--extract ") + arguments + " out --dry-run");
    EXPECT_EQ(dry.status, 0);
    // The real run shares this folder, so this check has to come before it. Even an empty folder
    // made by the dry run would fail it.
    EXPECT_EQ(localTree("out"), std::set<std::string>{});
    RunResult real = image.run(std::string("--extract ") + arguments + " out --verbose");
    EXPECT_EQ(real.status, 0);
    // Without this, two runs that both named nothing would pass the comparison that follows.
    EXPECT_FALSE(real.out.empty());
    EXPECT_EQ(namesOf(dry.out), linesOf(real.out));
    // One line for each entry written, the folders made on the way included: Docs/, Docs/Sub/ and
    // Docs/Sub/deep.txt take three lines.
    EXPECT_EQ(localTree("out").size(), linesOf(real.out).size());
  }
}

// The folders are made first because ofstream creates none. Binary mode keeps the bytes as given
// on Windows, and the temporary stream closes the file at the end of the statement, before a
// command reads it.
void writeLocal(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

TEST(AddOptions, ExclusionsLeaveLocalEntriesOutAndADryRunNamesWhatVerboseThenAdds) {
  struct Case {
    std::string options;
    std::vector<std::string> added;  // as --verbose names them
  };
  // Exclusions are matched against the path an entry would get in the image, not its local one:
  // \Docs\A.TXT leaves out tree/a.txt, whatever the case. Excluding the folder new takes b.tmp and
  // c.txt with it. The local folder sub goes into the image's Sub, which keeps its own spelling.
  const Case cases[] = {
      {"",
       {"\\Docs\\a.txt", "\\Docs\\new\\", "\\Docs\\new\\b.tmp", "\\Docs\\new\\c.txt",
        "\\Docs\\Sub\\", "\\Docs\\Sub\\s.txt"}},
      {"--exclude *.tmp",
       {"\\Docs\\a.txt", "\\Docs\\new\\", "\\Docs\\new\\c.txt", "\\Docs\\Sub\\",
        "\\Docs\\Sub\\s.txt"}},
      {"--exclude new --exclude \\Docs\\A.TXT", {"\\Docs\\Sub\\", "\\Docs\\Sub\\s.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ImageFolder image(imageOf(docsTree()));
    writeLocal("tree/a.txt", "A");  // replaces \Docs\a.txt
    writeLocal("tree/new/b.tmp", "B");
    writeLocal("tree/new/c.txt", "C");
    writeLocal("tree/sub/s.txt", "S");  // into \Docs\Sub\, which is there
    // The "/." adds what is in tree rather than tree itself, so a.txt lands at \Docs\a.txt.
    RunResult dry = image.run("--add tree/. \\Docs " + c.options + " --dry-run");
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.err, "");
    image.expectUntouched();
    RunResult real = image.run("--add tree/. \\Docs " + c.options + " --verbose");
    EXPECT_EQ(real.status, 0);
    EXPECT_EQ(real.err, "");
    EXPECT_EQ(namesOf(dry.out), linesOf(real.out));
    // The folder that was there is written into, not named; the file there is replaced.
    std::vector<std::string> expected = c.added;
    std::erase(expected, "\\Docs\\Sub\\");
    EXPECT_EQ(linesOf(real.out), expected);
    // True for the first two cases; the third excludes a.txt, so its list begins with another
    // path.
    bool replacesA = !expected.empty() && expected[0] == "\\Docs\\a.txt";
    if (replacesA) {
      EXPECT_EQ(linesOf(dry.out)[0], sjis("置換: \\Docs\\a.txt"));
    }
    Image written = reloaded(readFileBytes("Backup.dat"));
    for (const std::string& path : expected) {
      EXPECT_TRUE(written.table.find(host::narrowToWide(path))) << path;
    }
    // A replaced file adds no entry. In the first case five names remain after the erase and one
    // is a replacement, so the table grows by four; in the third, only s.txt is new and it grows
    // by one.
    EXPECT_EQ(written.table.size(), docsTree().size() + expected.size() - (replacesA ? 1 : 0));
  }
}

}  // namespace

}  // namespace tarvolix
