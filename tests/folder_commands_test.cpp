// The folder commands run whole: where a new folder lands and how it is named, what a
// removal takes with it, the root kept, and the image left as it was on every failure.
#include <gtest/gtest.h>

#include "command_runs.h"

namespace tarvolix {

namespace {

const std::string kLongName(257, 'a');  // with "\" and a final "\": 259 units, the most

struct ChangeCase {
  std::string arguments;
  Lines before;
  Lines expected;
};

struct FailureCase {
  std::string arguments;
  Lines before;
  int status;
  const char* message;
};

TEST(MakeFolder, AddsOneFolderAtTheEndOfItsParentsRun) {
  const ChangeCase cases[] = {
      {"-m \\New", docsTree(), docsWith(8, "\\New\\")},
      {"-m \\New\\", docsTree(), docsWith(8, "\\New\\")},
      // The parent part keeps its stored case; the new folder follows the subfolder's run.
      {"-m \\docs\\Inner", docsTree(), docsWith(6, "\\Docs\\Inner\\")},
      {"-m \\DOCS\\SUB\\x", docsTree(), docsWith(6, "\\Docs\\Sub\\x\\")},
      {"-m \\Empty\\e", docsTree(), docsWith(8, "\\Empty\\e\\")},
      {"-m \\", {}, {"\\"}},
      {"-m \\" + kLongName, docsTree(), docsWith(8, "\\" + kLongName + "\\")},
  };
  for (const ChangeCase& c : cases) expectChanges(c.arguments, c.before, c.expected);
}

// A root holding `folders` folders d0, d1, ...
Lines rootWithFolders(int folders) {
  Lines lines = {"\\"};
  for (int i = 0; i < folders; ++i) lines.push_back("\\d" + std::to_string(i) + "\\");
  return lines;
}

TEST(MakeFolder, RefusesTakenNamesMissingParentsAndAFullTable) {
  const FailureCase cases[] = {
      {"-m \\Docs\\A.TXT", docsTree(), 1, "同名のファイルがあります\n"},
      {"-m \\DOCS", docsTree(), 1, "すでに存在します\n"},
      {"-m \\", docsTree(), 1, "すでに存在します\n"},
      {"-m \\X\\Y\\", docsTree(), 1, "ディレクトリが見つかりません\n"},
      {"-m \\A", {}, 1, "ディレクトリが見つかりません\n"},
      {"-m \\" + kLongName + "a", docsTree(), 2, "エラー: フォルダ名が長すぎます\n"},
      {"-m \\New", rootWithFolders(1000), 2, "バックアップファイル中にファイル数過多\n"},
  };
  for (const FailureCase& c : cases) expectRefused(c.arguments, c.before, c.status, c.message);
  // One short of full, the folder is added and the image still loads.
  expectChanges("-m \\d999", rootWithFolders(999), rootWithFolders(1000));
}

TEST(RemoveFolder, TakesTheFolderWithItsRunAndKeepsTheRoot) {
  const ChangeCase cases[] = {
      {"-r \\Empty", docsTree(), docsWithout(7, 8)},
      // An empty folder inside a subfolder goes; the subfolder it leaves empty stays.
      {"-r \\Docs\\Sub\\S", docsWith(6, "\\Docs\\Sub\\S\\"), docsTree()},
      // \Docsx.txt begins like \Docs but is not inside it.
      {"-rf \\docs", docsTree(), docsWithout(1, 6)},
      {"-rf \\Docs\\Sub\\", docsTree(), docsWithout(4, 6)},
      {"-rf \\", docsTree(), {"\\"}},
  };
  for (const ChangeCase& c : cases) expectChanges(c.arguments, c.before, c.expected);
}

TEST(RemoveFolder, AnEmptyRootStaysAndTheImageIsNotRewritten) {
  for (const char* arguments : {"-r \\", "-rf \\"}) {
    SCOPED_TRACE(arguments);
    ImageFolder image(imageOf({"\\"}));
    expectSilentSuccess(image.run(arguments));
    image.expectUntouched();
  }
}

TEST(RemoveFolder, RefusesMissingAndNonEmptyFolders) {
  const FailureCase cases[] = {
      {"-r \\Docs", docsTree(), 1, "フォルダが空ではありません\n"},
      {"-r \\", docsTree(), 1, "フォルダが空ではありません\n"},
      {"-r \\nothing", docsTree(), 1, "フォルダが見つかりません\n"},
      {"-rf \\Docs\\a.txt", docsTree(), 1, "フォルダが見つかりません\n"},
      {"-r \\Docs\\", {}, 1, "フォルダが見つかりません\n"},
      {"-rf \\" + kLongName + "a", docsTree(), 2, "エラー: フォルダ名が長すぎます\n"},
  };
  for (const FailureCase& c : cases) expectRefused(c.arguments, c.before, c.status, c.message);
}

}  // namespace

}  // namespace tarvolix
