// The everyday commands run whole: --move with its order, letters and refusals, --attributes
// in hex and in letters, --cat's exact bytes, and --dry-run naming what the real run does.
#include <gtest/gtest.h>

#include "command_runs.h"

namespace tarvolix {

namespace {

// A command that succeeds and the whole image afterwards, one line per entry in table order, so a
// wrong position fails as surely as a wrong path.
struct ChangeCase {
  std::string arguments;
  Lines expected;
};

struct FailureCase {
  std::string arguments;
  int status;
  const char* message;
};

Lines linesOf(std::initializer_list<std::size_t> docsIndices,
              std::initializer_list<std::string> more, std::size_t moreAt) {
  Lines docs = docsTree();
  Lines lines;
  for (std::size_t i : docsIndices) lines.push_back(docs[i]);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(moreAt), more);
  return lines;
}

TEST(Move, RenamesInPlaceOrMovesToTheEndOfTheNewParentsRun) {
  const ChangeCase cases[] = {
      {"--move \\Docs\\a.txt \\Docs\\b.txt", docsReplacing(2, "\\Docs\\b.txt 21 alpha")},
      // A case-only rename; the folder part keeps its stored letters, the name as typed.
      {"--move \\docs\\A.TXT \\DOCS\\A.Txt", docsReplacing(2, "\\Docs\\A.Txt 21 alpha")},
      // A new path ending with a backslash names the folder to move into.
      {"--move \\Docs\\a.txt \\Empty\\",
       linesOf({0, 1, 3, 4, 5, 6, 7}, {"\\Empty\\a.txt 21 alpha"}, 7)},
      {"--move \\Docs\\Sub\\deep.txt \\deep.txt",
       linesOf({0, 1, 2, 3, 4, 6, 7}, {"\\deep.txt 20 deep"}, 7)},
      {"--move \\Docsx.txt \\DOCS\\SUB\\x.txt",
       linesOf({0, 1, 2, 3, 4, 5, 7}, {"\\Docs\\Sub\\x.txt 20 x"}, 6)},
      // Folders go with everything in them, forwards and backwards in the table.
      {"--move \\Docs\\Sub \\Empty\\Inner",
       linesOf({0, 1, 2, 3, 6, 7}, {"\\Empty\\Inner\\", "\\Empty\\Inner\\deep.txt 20 deep"}, 6)},
      {"--move \\Empty\\ \\Docs\\Sub\\E", linesOf({0, 1, 2, 3, 4, 5, 6}, {"\\Docs\\Sub\\E\\"}, 6)},
      {"--move \\Docs \\Papers",
       {"\\", "\\Papers\\", "\\Papers\\a.txt 21 alpha", "\\Papers\\zero.txt 20 ", "\\Papers\\Sub\\",
        "\\Papers\\Sub\\deep.txt 20 deep", "\\Docsx.txt 20 x", "\\Empty\\"}},
  };
  for (const ChangeCase& c : cases) expectChanges(c.arguments, docsTree(), c.expected);
}

TEST(Move, RefusesClashesMissingPlacesItselfAndTheRoot) {
  // The folder's own new path has only 252 characters with its closing backslash, so the refusal
  // must come from the paths of what it holds: deep.txt would get 251 + 13 = 264.
  const std::string tooLong = "\\" + std::string(250, 'a');  // \Docs\Sub\deep.txt then outgrows 259
  const FailureCase cases[] = {
      {"--move \\Docs\\a.txt \\Docs\\ZERO.TXT", 1, "同名のファイルがあります\n"},
      {"--move \\Docsx.txt \\docs", 1, "同名のフォルダがあります\n"},
      {"--move \\Docs\\a.txt \\Nowhere\\a.txt", 1, "ディレクトリが見つかりません\n"},
      {"--move \\nothing.txt \\x.txt", 1, "ファイルが見つかりません\n"},
      {"--move \\Nothing\\ \\x", 1, "フォルダが見つかりません\n"},
      {"--move \\Docs \\Docs\\Sub\\Docs", 2, "エラー: フォルダをその中へは移動できません\n"},
      {"--move \\DOCS\\ \\docs\\", 2, "エラー: フォルダをその中へは移動できません\n"},
      {"--move \\ \\x", 2, "エラー: ルートフォルダは移動できません\n"},
      {"--move \\Docs " + tooLong, 2, "エラー: パスが長すぎます\n"},
      {"--move \\Docs", 2, "エラー: ファイル名が必要\n"},
      {"--move \\Docs x", 2, "エラー: ファイル名は絶対パス\n"},
      {"--move \\Docs \\a \\b", 2, "エラー: ファイル指定が複数\n"},
      // New names the handheld cannot hold, as --add refuses them.
      {"--move \\Docs\\a.txt \\Docs\\a*b", 2,
       "エラー: イメージに入れられない名前です: \\Docs\\a*b\n"},
      {"--move \\Docs \\..", 2, "エラー: イメージに入れられない名前です: \\..\\\n"},
      {"--move \\Docs\\a.txt \\Empty\\CON", 2,
       "エラー: イメージに入れられない名前です: \\Empty\\CON\n"},
  };
  for (const FailureCase& c : cases) expectRefused(c.arguments, docsTree(), c.status, c.message);
}

// The entry found under the new path is the moved one itself, which must not count as a name
// clash.
TEST(Move, OntoItsOwnPathChangesNothing) {
  ImageFolder image(imageOf(docsTree()));
  expectSilentSuccess(image.run("--move \\Docs\\a.txt \\Docs\\a.txt"));
  image.expectUntouched();
}

TEST(Attributes, SetsHexOrLettersOnFilesOnly) {
  // Letters change single bits of the stored value and leave the rest: from 21, +r +h gives 21 | 1
  // | 2 = 23, and +SH -a gives 21 + 4 + 2 - 20 = 7, all in hex. A plain number replaces the value,
  // and 0x80000000, too large for a signed 32-bit field, is stored as 7fffffff.
  const ChangeCase cases[] = {
      {"--attributes \\Docs\\a.txt 7", docsReplacing(2, "\\Docs\\a.txt 7 alpha")},
      {"--attributes \\Docs\\a.txt 0x80000000", docsReplacing(2, "\\Docs\\a.txt 7fffffff alpha")},
      {"--attributes \\Docs\\a.txt +r +h", docsReplacing(2, "\\Docs\\a.txt 23 alpha")},
      {"--attributes \\DOCS\\A.TXT -a -R", docsReplacing(2, "\\Docs\\a.txt 0 alpha")},
      {"--attributes \\Docs\\a.txt +SH -a", docsReplacing(2, "\\Docs\\a.txt 7 alpha")},
      // Several changes in one word, as a shell passes "+h -r".
      {"--attributes \\Docs\\a.txt \"+h -r\"", docsReplacing(2, "\\Docs\\a.txt 22 alpha")},
      {"--attributes \\Docs\\a.txt \" -a  +s\" +h", docsReplacing(2, "\\Docs\\a.txt 7 alpha")},
  };
  for (const ChangeCase& c : cases) expectChanges(c.arguments, docsTree(), c.expected);
  // Setting and clearing the same letter is refused whether the two stand in one word or in two. A
  // folder is recognised with or without its final backslash and gives status 1, while malformed
  // attributes give 2.
  const FailureCase failures[] = {
      {"--attributes \\Docs\\ 20", 1, "エラー: フォルダにはアトリビュートがありません\n"},
      {"--attributes \\Docs 20", 1, "エラー: フォルダにはアトリビュートがありません\n"},
      {"--attributes \\none.txt 20", 1, "ファイルが見つかりません\n"},
      {"--attributes \\Docs\\a.txt +x", 2, "エラー: アトリビュート\n"},
      {"--attributes \\Docs\\a.txt \"+h x\"", 2, "エラー: アトリビュート\n"},
      {"--attributes \\Docs\\a.txt \" \"", 2, "エラー: アトリビュート\n"},
      {"--attributes \\Docs\\a.txt \"+h -h\"", 2, "エラー: アトリビュート\n"},
      {"--attributes \\Docs\\a.txt +r -r", 2, "エラー: アトリビュート\n"},
      {"--attributes \\Docs\\a.txt 1 2", 2, "エラー: アトリビュート\n"},
      {"--attributes \\Docs\\a.txt", 2, "エラー: アトリビュートが必要\n"},
  };
  for (const FailureCase& c : failures) expectRefused(c.arguments, docsTree(), c.status, c.message);
  // Attributes it already has: no rewrite.
  ImageFolder image(imageOf(docsTree()));
  // 0x21 already contains the archive bit 0x20, so +a yields 0x21 again.
  expectSilentSuccess(image.run("--attributes \\Docs\\a.txt +a"));
  image.expectUntouched();
}

TEST(Cat, PrintsTheExactBytesOfOneFile) {
  // Control bytes, bytes above 0x7f and a file larger than the pieces output goes out in;
  // no spaces, which would split a line.
  const std::string binary("a\0b\r\n\x80\xff", 7);
  std::string large(300000, 'x');
  // The values run from 0x21 to 0x21 + 199 = 0xe8, so none is a space and none overflows a byte.
  // The pattern repeats only after 1,400 bytes, which makes a lost or swapped piece of output
  // likely to show.
  for (std::size_t i = 0; i < large.size(); i += 7) large[i] = static_cast<char>(0x21 + i % 200);
  Lines lines = docsTree();
  lines.push_back("\\bin 20 " + binary);
  lines.push_back("\\large 20 " + large);
  ImageFolder image(imageOf(lines));
  struct Case {
    std::string arguments;
    std::string out;
  };
  const Case cases[] = {
      {"--cat \\Docs\\a.txt", "alpha"}, {"--cat \\docs\\SUB\\DEEP.TXT", "deep"},
      {"--cat \\Docs\\zero.txt", ""},   {"--cat \\BIN", binary},
      {"--cat \\large", large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    RunResult result = image.run(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
  // A folder is reported just like a missing file, with either spelling.
  for (const char* folderOrNothing : {"--cat \\Docs\\", "--cat \\Docs", "--cat \\none"}) {
    SCOPED_TRACE(folderOrNothing);
    RunResult result = image.run(folderOrNothing);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, sjis("ファイルが見つかりません\n"));
  }
  // One check covers all the runs above, which share this image.
  image.expectUntouched();
}

TEST(DryRun, NamesTheMoveOrChangeTheRealRunThenMakes) {
  struct Case {
    std::string arguments;
    std::string line;  // UTF-8
    Lines expected;
  };
  const Case cases[] = {
      // Moved into a folder, the entry keeps its stored name.
      {"--move \\docs\\SUB \\Empty\\", "移動: \\Docs\\Sub\\ -> \\Empty\\Sub\\",
       linesOf({0, 1, 2, 3, 6, 7}, {"\\Empty\\Sub\\", "\\Empty\\Sub\\deep.txt 20 deep"}, 6)},
      {"--move \\Docs\\a.txt \\A.TXT", "移動: \\Docs\\a.txt -> \\A.TXT",
       linesOf({0, 1, 3, 4, 5, 6, 7}, {"\\A.TXT 21 alpha"}, 7)},
      {"--attributes \\Docs\\a.txt +h", "アトリビュート変更: 00000021 -> 00000023 \\Docs\\a.txt",
       docsReplacing(2, "\\Docs\\a.txt 23 alpha")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ImageFolder image(imageOf(docsTree()));
    // The dry run has to come first: after the real one the old path is gone or the attributes are
    // already set. The untouched check between the two shows that the change comes from the second
    // run alone.
    RunResult dry = image.run(c.arguments + " --dry-run");
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.out, sjis(c.line + "\n"));
    EXPECT_EQ(dry.err, "");
    image.expectUntouched();
    expectSilentSuccess(image.run(c.arguments));
    image.expectImage(c.expected, 0);
  }
}

}  // namespace

}  // namespace tarvolix
