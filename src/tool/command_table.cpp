// The rows of the command table. A new command is one more row here and its function in the
// file for its kind.
#include "tool/command_table.h"

#include "tool/messages.h"

namespace tarvolix {

namespace {

constexpr Operands kNone = Operands::none;
constexpr Operands kPath = Operands::path;
constexpr Operands kPathAndAttributes = Operands::pathAndAttributes;
constexpr bool kEdits = true;

constexpr Command kCommands[] = {
    {'t', "", 0, kNone, listBrief, nullptr, "                    -t  一覧表示\n"},
    {'l', "", 0, kNone, listDetailed, nullptr,
     "                    -l  一覧詳細  (size attr time*3)\n"},
    {'v', "", 0, kNone, listEverything, nullptr,
     "                    -v  全情報表示 (レジストリ等含む)\n"},
    {'x', "", 0, kPath, extractFile, nullptr, "       -x CEファイル名  ファイルコピー(CE→Win)\n"},
    {'c', "", 0, kPathAndAttributes, copyFileIn, nullptr,
     "-c CEファイル名 [attr]  ファイルコピー(Win→CE)\n", kEdits},
    {'d', "", 0, kPath, deleteFile, nullptr, "       -d CEファイル名  ファイル削除\n", kEdits},
    {'e', "", 0, kPath, testExists, nullptr,
     "       -e CEファイル名  ファイル存在チェック フォルダ名なら最後に\\\n"},
    {'m', "", 0, kPath, makeFolder, nullptr, "       -m CEフォルダ名  フォルダ作成\n", kEdits},
    {'r', "", 'f', kPath, removeFolder, nullptr,
     "    -r[f] CEフォルダ名  フォルダ削除  f:中身ごと削除\n", kEdits},
    {'?', "", 0, kNone, nullptr, printUsage, "                    -?  ヘルプ表示\n"},
    {0, "registry", 0, kNone, listRegistry, nullptr,
     "  --registry  レジストリ等のみ表示 (-v の一覧なし)\n"},
    {0, "help", 0, kNone, nullptr, printHelp, "  --help      このヘルプを標準出力に表示\n"},
    {0, "version", 0, kNone, nullptr, printVersion, "  --version   バージョンを表示\n"},
    {0, "extract", 0, Operands::pathThenLocal, extractTree, nullptr,
     "  --extract [CEパス [フォルダ]]  フォルダごとコピー(CE→Win) --overwrite で上書き\n"},
    {0, "add", 0, Operands::localThenPath, addTree, nullptr,
     "  --add Win名 [CEフォルダ名]     フォルダごとコピー(Win→CE)\n", kEdits, true},
    {0, "move", 0, Operands::twoPaths, moveEntry, nullptr,
     "  --move CEパス 新CEパス         名前変更・移動 (フォルダは中身ごと)\n", kEdits},
    {0, "attributes", 0, Operands::pathAndValues, changeAttributes, nullptr,
     "  --attributes CEファイル名 値   アトリビュート設定 (16進 または +r -h +s +a)\n", kEdits},
    {0, "cat", 0, kPath, printFile, nullptr,
     "  --cat CEファイル名             ファイルの内容を標準出力へ\n"},
};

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

Stop printUsage() {
  return Stop{2, messages::usageText()};
}

Stop printHelp() {
  return Stop{0, messages::helpText(), true};
}

Stop printVersion() {
  return Stop{0, messages::versionText(), true};
}

}  // namespace tarvolix
