// The rows of the command table, and the usage and help texts made of their lines. A new
// command is one more row here and its function in the file for its kind.
#include "tool/command_table.h"

#include "tool/messages.h"

namespace tarvolix {

namespace {

constexpr Command kCommands[] = {
    {.letter = 't', .run = listBrief, .usageLine = "                    -t  一覧表示\n"},
    {.letter = 'l',
     .run = listDetailed,
     .usageLine = "                    -l  一覧詳細  (size attr time*3)\n"},
    {.letter = 'v',
     .run = listEverything,
     .usageLine = "                    -v  全情報表示 (レジストリ等含む)\n"},
    {.letter = 'x',
     .operands = Operands::path,
     .run = extractFile,
     .usageLine = "       -x CEファイル名  ファイルコピー(CE→Win)\n"},
    {.letter = 'c',
     .operands = Operands::pathAndAttributes,
     .run = copyFileIn,
     .usageLine = "-c CEファイル名 [attr]  ファイルコピー(Win→CE)\n",
     .edits = true},
    {.letter = 'd',
     .operands = Operands::path,
     .run = deleteFile,
     .usageLine = "       -d CEファイル名  ファイル削除\n",
     .edits = true},
    {.letter = 'e',
     .operands = Operands::path,
     .run = testExists,
     .usageLine = "       -e CEファイル名  ファイル存在チェック フォルダ名なら最後に\\\n"},
    {.letter = 'm',
     .operands = Operands::path,
     .run = makeFolder,
     .usageLine = "       -m CEフォルダ名  フォルダ作成\n",
     .edits = true},
    {.letter = 'r',
     .flagLetter = 'f',
     .operands = Operands::path,
     .run = removeFolder,
     .usageLine = "    -r[f] CEフォルダ名  フォルダ削除  f:中身ごと削除\n",
     .edits = true},
    {.letter = '?',
     .when = Stage::commandLine,
     .run = printUsage,
     .usageLine = "                    -?  ヘルプ表示\n"},
    {.longName = "registry",
     .run = listRegistry,
     .usageLine = "  --registry  レジストリ等のみ表示 (-v の一覧なし)\n"},
    {.longName = "help",
     .when = Stage::commandLine,
     .run = printHelp,
     .usageLine = "  --help      このヘルプを標準出力に表示\n"},
    {.longName = "version",
     .when = Stage::commandLine,
     .run = printVersion,
     .usageLine = "  --version   バージョンを表示\n"},
    {.longName = "extract",
     .operands = Operands::pathThenLocal,
     .run = extractTree,
     .usageLine =
         "  --extract [CEパス [フォルダ]]  フォルダごとコピー(CE→Win) --overwrite で上書き\n"},
    {.longName = "add",
     .operands = Operands::localThenPath,
     .run = addTree,
     .usageLine = "  --add Win名 [CEフォルダ名]     フォルダごとコピー(Win→CE)\n",
     .edits = true,
     .showsProgress = true},
    {.longName = "move",
     .operands = Operands::twoPaths,
     .run = moveEntry,
     .usageLine = "  --move CEパス 新CEパス         名前変更・移動 (フォルダは中身ごと)\n",
     .edits = true},
    {.longName = "attributes",
     .operands = Operands::pathAndValues,
     .run = changeAttributes,
     .usageLine = "  --attributes CEファイル名 値   アトリビュート設定 (16進 または +r -h +s +a)\n",
     .edits = true},
    {.longName = "cat",
     .operands = Operands::path,
     .run = printFile,
     .usageLine = "  --cat CEファイル名             ファイルの内容を標準出力へ\n"},
};

// The lines --help adds for the options that modify a command rather than name one.
constexpr std::string_view kModifierLines =
    "  --dry-run  (--add --extract --move --attributes) 何も変えずに内容を表示\n"
    "  --verbose  (--add --extract) 処理したパスを表示\n"
    "  --exclude パターン  (--add --extract) 一致するものを除外, 複数可\n"
    "  CEパスには * と ? が使えます (--extract)\n";

// The usage lines of the commands with an option letter, or of those with a long name only.
std::string usageLines(bool letters) {
  std::string lines;
  for (const Command& command : kCommands) {
    if ((command.letter != 0) == letters) lines += command.usageLine;
  }
  return lines;
}

}  // namespace

std::span<const Command> commandTable() {
  return kCommands;
}

const Command* commandForLetter(char letter) {
  // Letters match in either case; other characters only as they are.
  auto lower = static_cast<char>(letter | 0x20);
  for (const Command& command : kCommands) {
    bool isLetter = command.letter >= 'a' && command.letter <= 'z';
    if (command.letter != 0 &&
        (command.letter == letter || (isLetter && command.letter == lower))) {
      return &command;
    }
  }
  return nullptr;
}

const Command* commandForLongName(std::string_view name) {
  for (const Command& command : kCommands) {
    if (!command.longName.empty() && command.longName == name) return &command;
  }
  return nullptr;
}

std::optional<Stop> printUsage(CommandContext&) {
  return messages::usage(usageLines(true));
}

std::optional<Stop> printHelp(CommandContext&) {
  return messages::help(usageLines(true), usageLines(false) + std::string(kModifierLines));
}

std::optional<Stop> printVersion(CommandContext&) {
  return messages::version();
}

std::string usageText() {
  return messages::textOf(messages::usage(usageLines(true)));
}

std::string helpText() {
  return messages::textOf(
      messages::help(usageLines(true), usageLines(false) + std::string(kModifierLines)));
}

}  // namespace tarvolix
