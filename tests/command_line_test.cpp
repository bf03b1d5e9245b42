// The command line: the tokenizer on raw lines, the classification of every token, the
// attributes operand, the checks with their messages, the usage text and the image choice.
#include <gtest/gtest.h>

#include "host/environment.h"
#include "test_support.h"
#include "tool/command_line.h"
#include "tool/messages.h"
#include "tool/run.h"

namespace tarvolix {

namespace {

// A backslash and `rest`. (Built in place: GCC 12 warns wrongly of an overlap for a literal
// joined to a temporary.)
std::string rooted(const std::string& rest) {
  std::string path = "\\";
  path += rest;
  return path;
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(Tokenize, SplitsRawLinesLikeTheDevice) {
  struct Case {
    std::string line;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"tarvolix -t", {"tarvolix", "-t"}},
      {"  tarvolix   -t  ", {"tarvolix", "-t"}},
      {"t \"my image.dat\" -t", {"t", "my image.dat", "-t"}},
      {"t -c \"\\My Documents\\a b.txt\"", {"t", "-c", "\\My Documents\\a b.txt"}},
      {"t ab\"c d\"e", {"t", "abc de"}},               // quotes anywhere in a token
      {"t \"\" x", {"t", "", "x"}},                    // an empty token
      {"t -x \"\\Docs\\\"", {"t", "-x", "\\Docs\\"}},  // a backslash never escapes a quote
      // Launchers double the backslashes before a closing quote: an even run is halved.
      {"t -x \"\\My Documents\\\\\"", {"t", "-x", "\\My Documents\\"}},
      {"t \"C:\\a b\\\\\\\\\" -t", {"t", "C:\\a b\\\\", "-t"}},
      {"t \"\\a\\\\\\\"", {"t", "\\a\\\\\\"}},           // an odd run stays
      {"t \\\\\"x\" \\\\\"\"", {"t", "\\\\x", "\\\\"}},  // only before a closing quote
      {"t -t \"unclosed word", {"t", "-t"}},             // an unfinished token is dropped
      {"t\t-t", {"t\t-t"}},                              // only spaces separate
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenize(c.line), c.tokens) << c.line;
}

TEST(Tokenize, SplitsWideLinesByTheSameRules) {
  // A unit of a name outside any code page never passes for a space, quote or backslash.
  EXPECT_EQ(tokenize(std::wstring_view(L"t \"\\Zo\u00EB \u5199\u771F\\\\\" x\"y z\"")),
            (std::vector<std::wstring>{L"t", L"\\Zo\u00EB \u5199\u771F\\", L"xy z"}));
}

struct ParseCase {
  std::string line;
  std::string error;  // UTF-8 message, empty for success
  char command = 0;
  std::string imageName;
  std::u16string ceName;
  std::int32_t attributes = 0x20;
  bool force = false;
};

TEST(ParseCommandLine, ClassifiesAndChecks) {
  const ParseCase cases[] = {
      {"t -t", "", 't'},
      {"t -tx", "", 't'},
      {"t \"-l\"", "", 'l'},  // quotes do not hide a leading hyphen
      {"t img.dat -L", "", 'l', "img.dat"},
      {"t \"my image.dat\" -v", "", 'v', "my image.dat"},
      {"t \"\" img -t", "", 't', "img"},  // an empty token names no image
      {"t -r \\A", "", 'r', "", u"\\A"},
      {"t -RF \\A", "", 'r', "", u"\\A", 0x20, true},
      {"t -rx \\A", "", 'r', "", u"\\A"},
      {"t -x \"\" \\A", "", 'x', "", u"\\A"},  // an empty first operand leaves the path unset
      {"t -d -e", "エラー: ファイル名は絶対パス\n"},  // everything after the option is an operand
      {"t -c \\d\\a.txt 27", "", 'c', "", u"\\d\\a.txt", 0x27},
      {"t -c \\d\\a.txt 0x27", "", 'c', "", u"\\d\\a.txt", 0x27},
      {"t -c \\a 80000000", "", 'c', "", u"\\a", 0x7FFFFFFF},
      {"t -c \\a FFFFFFFF", "", 'c', "", u"\\a", 0x7FFFFFFF},
      {"t -c \\a -1", "", 'c', "", u"\\a", -1},
      {"t -c \\a -FFFFFFFFF", "", 'c', "", u"\\a", INT32_MIN},
      {"t -c \\a \"\"", "", 'c', "", u"\\a", 0},
      {"t -c \\a \" 1f\"", "", 'c', "", u"\\a", 0x1F},
      {"t -c \\a 27x", "エラー: アトリビュート\n"},
      {"t -c \\a 0x", "エラー: アトリビュート\n"},
      {"t -c \\a \" \"", "エラー: アトリビュート\n"},
      {"t -c \\a 1 2", "エラー: アトリビュートが複数\n"},
      {"t -c \\d\\a.txt \\b.txt", "エラー: ファイル指定が複数\n"},
      {"t -x \\a 27", "エラー: ファイル指定が複数\n"},
      {"t a b -t", "エラー: バックアップファイルが複数\n"},
      {"t -q", "エラー: 不明なオプション\n"},
      {"t - x", "エラー: 不明なオプション\n"},
      {"t --", "エラー: 不明なオプション\n"},
      {"t --nope", "エラー: 不明なオプション\n"},
      {"t --REGISTRY", "エラー: 不明なオプション\n"},  // long names match exactly
      {"t --helpme", "エラー: 不明なオプション\n"},
      {"t --registry \\a", "エラー: ファイル名は不要\n"},
      {"t -t --help", "エラー: ファイル名は不要\n"},  // after the option, an operand
      {"t img", "操作指定ありません: tarvolix -? でヘルプ\n"},
      {"t", "操作指定ありません: tarvolix -? でヘルプ\n"},
      {"t -t -l", "エラー: ファイル名は不要\n"},
      {"t -x", "エラー: ファイル名が必要\n"},
      {"t -m Docs", "エラー: ファイル名は絶対パス\n"},
      {"t -t " + std::string(260, 'a'), "エラー: 引数が長すぎます\n"},
      {"t -c \\a " + std::string(260, '0'), "エラー: 引数が長すぎます\n"},
      // The whole-tree commands' paths have the same limits.
      {"t --extract \\" + std::string(259, 'a'), "エラー: 引数が長すぎます\n"},
      // A path is limited in units, as in the image, whatever its narrow bytes take.
      {"t -e " + sjis(rooted(repeated("日", 258))), "", 'e', "",
       std::u16string(1, u'\\').append(258, u'日')},
      {"t -e " + sjis(rooted(repeated("日", 259))), "エラー: 引数が長すぎます\n"},
  };
  for (const ParseCase& c : cases) {
    RunParameters parameters;
    std::optional<Stop> stop = parseCommandLine(c.line, parameters);
    if (!c.error.empty()) {
      ASSERT_TRUE(stop.has_value()) << c.line;
      EXPECT_EQ(stop->status, 2) << c.line;
      EXPECT_EQ(messages::textOf(*stop), sjis(c.error)) << c.line;
      continue;
    }
    ASSERT_FALSE(stop.has_value()) << c.line << ": " << messages::textOf(*stop);
    EXPECT_EQ(parameters.command->letter, c.command) << c.line;
    EXPECT_EQ(parameters.imageName, c.imageName) << c.line;
    EXPECT_EQ(parameters.ceName, c.ceName) << c.line;
    EXPECT_EQ(parameters.attributes.value_or(kDefaultAttributes), c.attributes) << c.line;
    EXPECT_EQ(parameters.force, c.force) << c.line;
  }
}

// The image name and local names may be as long as the host takes: the device's 259 bytes
// where names are bytes, on Windows what the wide file functions take. One more is refused.
TEST(ParseCommandLine, LocalNamesAreAsLongAsTheHostTakes) {
  const std::size_t longest = host::longestLocalName();
  for (std::size_t length : {longest, longest + 1}) {
    const std::string name(length, 'a');
    for (const std::string& line :
         {"t " + name + " -t", "t --add " + name, "t --extract \\ " + name, "t --reg " + name}) {
      RunParameters parameters;
      std::optional<Stop> stop = parseCommandLine(line, parameters);
      if (length > longest) {
        ASSERT_TRUE(stop.has_value()) << length << ": " << line.substr(0, 20);
        EXPECT_EQ(messages::textOf(*stop), sjis("エラー: 引数が長すぎます\n"));
        continue;
      }
      ASSERT_FALSE(stop.has_value()) << length << ": " << messages::textOf(*stop);
      const host::LocalName& given =
          parameters.imageName.empty() ? parameters.localName : parameters.imageName;
      EXPECT_EQ(given, host::LocalName(name)) << line.substr(0, 20);
    }
  }
}

// A token that begins with '/' is an option on Windows and an image name elsewhere.
TEST(ParseCommandLine, SlashBeginsAnOptionOnlyWhereTheHostSaysSo) {
  struct Case {
    std::string line;
    std::string imageName;  // where '/' begins no option
  };
  const Case cases[] = {
      {"t /T", "/T"},
      {"t /tmp/x/Backup.dat -t", "/tmp/x/Backup.dat"},
      {"t \"/media/my card/Backup.dat\" -l", "/media/my card/Backup.dat"},
  };
  for (const Case& c : cases) {
    RunParameters parameters;
    std::optional<Stop> stop = parseCommandLine(c.line, parameters);
    if (host::slashBeginsOption()) {
      // /T is -t; /tmp/... is the option -t, and its own -t a path for no path-taking command.
      bool plain = c.line == "t /T";
      if (plain) {
        ASSERT_FALSE(stop.has_value()) << c.line;
        EXPECT_EQ(parameters.command->letter, 't');
      } else {
        ASSERT_TRUE(stop.has_value()) << c.line;
      }
      continue;
    }
    if (c.line == "t /T") {
      ASSERT_TRUE(stop.has_value());
      EXPECT_EQ(messages::textOf(*stop), sjis("操作指定ありません: tarvolix -? でヘルプ\n"));
      continue;
    }
    ASSERT_FALSE(stop.has_value()) << c.line << ": " << messages::textOf(*stop);
    EXPECT_EQ(parameters.imageName, c.imageName);
    EXPECT_EQ(parameters.command->letter, c.line.back());
  }
}

// What a whole run of `line` prints and gives.
struct Answer {
  int status;
  std::string out;
  std::string err;
};

Answer answerTo(const char* line) {
  RunOutput output;
  int status = runTool(line, output);
  return {status, output.standardOutput.text, output.standardError};
}

// --help and --version answer on standard output with status 0, as soon as the line names
// them; --registry is a command.
TEST(ParseCommandLine, LongOptions) {
  RunParameters parameters;
  ASSERT_FALSE(parseCommandLine("t img.dat --help -q", parameters).has_value());
  EXPECT_EQ(parameters.command->when, Stage::commandLine);
  Answer help = answerTo("t img.dat --help ignored");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  std::string usage = usageText();
  EXPECT_EQ(help.out, helpText());
  ASSERT_EQ(help.out.substr(0, usage.size()), usage);
  EXPECT_EQ(
      help.out.substr(usage.size()),
      sjis("\n長いオプション:\n"
           "  --registry  レジストリ等のみ表示 (-v の一覧なし)\n"
           "  --help      このヘルプを標準出力に表示\n"
           "  --version   バージョンを表示\n"
           "  --extract [CEパス [フォルダ]]  フォルダごとコピー(CE→Win) --overwrite で上書き\n"
           "  --add Win名 [CEフォルダ名]     フォルダごとコピー(Win→CE)\n"
           "  --move CEパス 新CEパス         名前変更・移動 (フォルダは中身ごと)\n"
           "  --attributes CEファイル名 値   アトリビュート設定 (16進 または +r -h +s +a)\n"
           "  --cat CEファイル名             ファイルの内容を標準出力へ\n"
           "  --mount フォルダ [--writable]  フォルダとしてマウント (Linux と macOS のみ)\n"
           "  --test                         イメージ全体を検査 (書き込みなし)\n"
           "  --list [CEパス]                一覧 (見出し付き, 年は4桁)\n"
           "  --json [CEパス]                全情報を JSON で表示\n"
           "  --reg [Win名]                  レジストリを .reg 形式で書き出し\n"
           "  --salvage フォルダ|新.dat [--json]  損傷したイメージから読めるものを全て救出\n"
           "  --dry-run  (--add --extract --move --attributes) 何も変えずに内容を表示\n"
           "  --verbose  (--add --extract) 処理したパスを表示\n"
           "  --exclude パターン  (--add --extract) 一致するものを除外, 複数可\n"
           "  --reg-root キー  (--reg) このキーの下に書き出す "
           "(既定 HKEY_CURRENT_USER\\Software\\tarvolix\\イメージ名)\n"
           "  CEパスには * と ? が使えます (--extract --list --json)\n"
           "  --utf-8     オプションの前に: 名前とメッセージを UTF-8 で出力\n"));

  Answer version = answerTo("t --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tarvolix " TARVOLIX_VERSION "\n");
  EXPECT_EQ(version.err, "");

  RunParameters registry;
  ASSERT_FALSE(parseCommandLine("t img.dat --registry", registry).has_value());
  EXPECT_EQ(registry.command->longName, "registry");
  EXPECT_EQ(registry.command->when, Stage::loadedImage);
  EXPECT_EQ(registry.imageName, "img.dat");
}

// --dry-run, --verbose and --exclude PATTERN change the command they stand beside, before it
// or among its operands; a command that does not take one refuses it.
TEST(ParseCommandLine, ModifiersStandBeforeOrAfterTheCommand) {
  struct Case {
    std::string line;
    bool accepted;
    bool dryRun = false;
    bool verbose = false;
    std::size_t excludes = 0;
    std::string error = "エラー: 不明なオプション\n";
  };
  const Case cases[] = {
      {"t --dry-run --move \\a \\b", true, true},
      {"t --move \\a \\b --dry-run", true, true},
      {"t --dry-run --attributes \\a +r", true, true},
      {"t --verbose --exclude *.txt --extract \\ out", true, false, true, 1},
      {"t --exclude a --extract \\ out --exclude b", true, false, false, 2},
      {"t --dry-run -l", false},
      {"t --dry-run -d \\a", false},
      {"t --verbose --move \\a \\b", false},
      {"t --exclude *.txt -t", false},
      // The pattern is "--cat": no command is left.
      {"t --exclude --cat \\a", false, false, false, 0,
       "操作指定ありません: tarvolix -? でヘルプ\n"},
      // Anywhere among the operands of a command with a long name, as --name=PATTERN too.
      {"t --extract --verbose \\ --exclude=*.txt out --dry-run", true, true, true, 1},
      {"t --add --dry-run in \\ --exclude --verbose", true, true, false, 1},
      {"t --attributes --dry-run \\a +r", true, true},
      {"t --extract \\ out --exclude=", false, false, false, 0, "エラー: --exclude のパターンが必要\n"},
      {"t --extract \\ out --exclude", false, false, false, 0, "エラー: --exclude のパターンが必要\n"},
      {"t --move \\a --verbose \\b", false},
      {"t --list --dry-run", false},
      {"t --mount dir --dry-run", false},
      {"t --dry-run=yes --move \\a \\b", false},
  };
  for (const Case& c : cases) {
    RunParameters parameters;
    std::optional<Stop> stop = parseCommandLine(c.line, parameters);
    EXPECT_EQ(!stop.has_value(), c.accepted) << c.line;
    if (stop) {
      EXPECT_EQ(stop->status, 2) << c.line;
      EXPECT_EQ(messages::textOf(*stop), sjis(c.error)) << c.line;
      continue;
    }
    EXPECT_EQ(parameters.dryRun, c.dryRun) << c.line;
    EXPECT_EQ(parameters.verbose, c.verbose) << c.line;
    EXPECT_EQ(parameters.excludes.size(), c.excludes) << c.line;
  }
}

// After a command with a long name, a token that begins with "--" is an option until a "--":
// a modifier, --help or --version (which answer at once), another command (refused) or an
// unknown option (named). The Windows tool's own commands take every later token as an
// operand: those lines keep their meaning and their messages.
TEST(ParseCommandLine, OptionsAfterTheCommandAreNamedAsOptions) {
  struct Case {
    std::string line;
    std::string error;  // empty where the line is taken
    std::string localName = {};
    std::u16string path = {};
  };
  const Case cases[] = {
      {"t --extract / y --overwrit", "エラー: 不明なオプション\n"},
      {"t --list --verbos", "エラー: 不明なオプション\n"},
      {"t --cat \\a --json", "エラー: 不明なオプション\n"},
      {"t --extract \\ out --overwrite", "", "out", u"\\"},
      {"t --mount --writable dir", "", "dir"},
      {"t --writable --mount dir", "", "dir"},
      {"t --writable -t", "エラー: 不明なオプション\n"},
      // After "--" a local name may begin with "--".
      {"t --extract \\ -- --out", "", "--out", u"\\"},
      {"t --reg -- --dry-run", "", "--dry-run"},
      // The contract's lines: every token after the option is an operand.
      {"t -d \\a --dry-run", "エラー: ファイル指定が複数\n"},
      {"t -c \\a --dry-run", "エラー: アトリビュート\n"},
      {"t -x \\a --overwrite", "エラー: ファイル指定が複数\n"},
      {"t -t --utf-8", "エラー: ファイル名は不要\n"},
      {"t -m --verbose", "エラー: ファイル名は絶対パス\n"},
      {"t -x -- \\a", "エラー: ファイル指定が複数\n"},
      {"t -c \\a -- ", "エラー: アトリビュート\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunParameters parameters;
    std::optional<Stop> stop = parseCommandLine(c.line, parameters);
    if (!c.error.empty()) {
      ASSERT_TRUE(stop.has_value());
      EXPECT_EQ(stop->status, 2);
      EXPECT_EQ(messages::textOf(*stop), sjis(c.error));
      continue;
    }
    ASSERT_FALSE(stop.has_value()) << messages::textOf(*stop);
    EXPECT_EQ(parameters.localName, host::LocalName(c.localName));
    EXPECT_EQ(parameters.ceName, c.path);
  }
  // --help and --version answer wherever they stand after a command with a long name.
  for (const char* line : {"t --list --help", "t --extract \\ out --version --bogus"}) {
    SCOPED_TRACE(line);
    RunParameters parameters;
    ASSERT_FALSE(parseCommandLine(line, parameters).has_value());
    EXPECT_EQ(parameters.command->when, Stage::commandLine);
  }
}

// --utf-8 asks for UTF-8 text before the option, and after a command with a long name.
TEST(ParseCommandLine, Utf8TextIsAskedForWhereTheLineTakesIt) {
  struct Case {
    const char* line;
    bool asked;
  };
  const Case cases[] = {
      {"t --utf-8 -t", true},  {"t img.dat --utf-8 --list", true}, {"t --list --utf-8", true},
      {"t -t --utf-8", false}, {"t --exclude --utf-8 -t", false},  {"t --list -- --utf-8", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asksForUtf8Text(tokensOf(c.line)), c.asked) << c.line;
  }
}

TEST(ParseCommandLine, UsageTextIsPrintedForAQuestionMark) {
  // On standard error with status 2, whatever follows on the line.
  for (const char* line : {"t -?", "t img -? ignored", "t -? -q -t"}) {
    Answer answer = answerTo(line);
    EXPECT_EQ(answer.status, 2) << line;
    EXPECT_EQ(answer.err, usageText()) << line;
    EXPECT_EQ(answer.out, "") << line;
  }
  std::string usage = usageText();
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 17);
  EXPECT_EQ(usage.substr(0, 2), "\nu");
  // Line 9 ends with one backslash, whose Shift_JIS byte is 0x5C.
  EXPECT_NE(usage.find(sjis("フォルダ名なら最後に\\\n")), std::string::npos);
  // The arrow and the reference mark as their Shift_JIS bytes.
  EXPECT_NE(usage.find("CE\x81\xA8Win"), std::string::npos);
  EXPECT_EQ(usage.substr(usage.rfind('\n', usage.size() - 2) + 1),
            sjis("  それがなければ現在のディレクトリの Backup.dat。\n"));
}

TEST(ChooseImageName, NameThenEnvironmentThenDefault) {
  RunParameters given;
  given.imageName = "given.dat";
  RunParameters none;
  host::LocalName chosen;

  host::setEnvironmentVariable("TARVOLIX", "from-env.dat");
  ASSERT_FALSE(chooseImageName(given, chosen));
  EXPECT_EQ(chosen, "given.dat");
  ASSERT_FALSE(chooseImageName(none, chosen));
  EXPECT_EQ(chosen, "from-env.dat");

  host::setEnvironmentVariable("TARVOLIX", "");
  ASSERT_FALSE(chooseImageName(none, chosen));
  EXPECT_EQ(chosen, "Backup.dat");

  // As long as the host takes a local name: the device's 259 bytes where names are bytes, far
  // more on Windows (whose environment holds values of up to 32,766 characters).
  for (std::size_t length : {std::size_t{259}, std::size_t{260}, std::size_t{300}}) {
    const std::string value(length, 'e');
    host::setEnvironmentVariable("TARVOLIX", value.c_str());
    std::optional<Stop> stop = chooseImageName(none, chosen);
    if (length > host::longestLocalName()) {
      ASSERT_TRUE(stop.has_value()) << length;
      EXPECT_EQ(messages::textOf(*stop), sjis("エラー: 環境変数 TARVOLIX が長すぎます\n"));
    } else {
      ASSERT_FALSE(stop.has_value()) << length;
      EXPECT_EQ(chosen, host::LocalName(value));
    }
  }

  host::setEnvironmentVariable("TARVOLIX", nullptr);
  ASSERT_FALSE(chooseImageName(none, chosen));
  EXPECT_EQ(chosen, "Backup.dat");
}

}  // namespace

}  // namespace tarvolix
