// The tool's message texts, in UTF-8 here and printed as narrow text: one place to find and
// word every message, and the exit status that goes with it.
#include "tool/messages.h"

#include <cstdio>

#include "host/host.h"
#include "tool/command_table.h"

namespace tarvolix::messages {

Stop badAttributes() {
  return stopWith(2, "エラー: アトリビュート\n");
}
Stop unknownOption() {
  return stopWith(2, "エラー: 不明なオプション\n");
}
Stop severalPaths() {
  return stopWith(2, "エラー: ファイル指定が複数\n");
}
Stop severalAttributes() {
  return stopWith(2, "エラー: アトリビュートが複数\n");
}
Stop argumentTooLong() {
  return stopWith(2, "エラー: 引数が長すぎます\n");
}
Stop severalImages() {
  return stopWith(2, "エラー: バックアップファイルが複数\n");
}
Stop noCommand() {
  return stopWith(2, "操作指定ありません: tarvolix -? でヘルプ\n");
}
Stop pathNotWanted() {
  return stopWith(2, "エラー: ファイル名は不要\n");
}
Stop pathNeeded() {
  return stopWith(2, "エラー: ファイル名が必要\n");
}
Stop pathNotAbsolute() {
  return stopWith(2, "エラー: ファイル名は絶対パス\n");
}
Stop environmentImageNameTooLong() {
  return stopWith(2, "エラー: 環境変数 TARVOLIX が長すぎます\n");
}

std::string usageText() {
  std::string text = "\nusage: tarvolix [Backupファイル名] -option [CEファイル名]\n";
  for (const Command& command : commandTable()) {
    if (command.letter != 0) text += command.usageLine;
  }
  text +=
      "※CEファイル名は \\ではじまる絶対パス。\n"
      "  DOS側ファイル名は現在のディレクトリの同名のファイル。\n"
      "  空白を含むファイル名は全体を \" \" で囲む。\n"
      "※Backupファイル名は指定なしなら環境変数 TARVOLIX の値、\n"
      "  それがなければ現在のディレクトリの Backup.dat。\n";
  return host::messageFromUtf8(text);
}

std::string helpText() {
  std::string text = "\n長いオプション:\n";
  for (const Command& command : commandTable()) {
    if (command.letter == 0) text += command.usageLine;
  }
  text += "  --dry-run  (--move --attributes) 何も変えずに内容を表示\n";
  return usageText() + host::messageFromUtf8(text);
}

std::string versionText() {
  return "tarvolix " TARVOLIX_VERSION "\n";
}

Stop narrowTextUnavailable(const std::string& codeset, int error) {
  return Stop{2, "tarvolix: the locale's codeset " + codeset +
                     " needs code page 932, which iconv cannot convert here (" +
                     host::errorText(error) + ")\n"};
}

Stop localOpenFailed() {
  return stopWith(2, "ファイルオープンエラー\n");
}
Stop localReadFailed() {
  return stopWith(2, "ファイル読み取りエラー\n");
}
Stop localCreateFailed() {
  return stopWith(2, "ファイル作成エラー\n");
}
Stop extractOntoImage() {
  return stopWith(2, "エラー: 取り出すファイルがバックアップファイル自身です\n");
}
Stop localWriteFailed() {
  return stopWith(2, "ファイル書き込みエラー\n");
}

Stop fileNotFound() {
  return stopWith(1, "ファイルが見つかりません\n");
}
Stop folderNotFound() {
  return stopWith(1, "フォルダが見つかりません\n");
}
Stop parentNotFound() {
  return stopWith(1, "ディレクトリが見つかりません\n");
}
Stop noFileName() {
  return stopWith(2, "エラー: ファイル名がありません\n");
}
Stop folderNameTooLong() {
  return stopWith(2, "エラー: フォルダ名が長すぎます\n");
}
Stop folderOfThatName() {
  return stopWith(1, "同名のフォルダがあります\n");
}
Stop fileOfThatName() {
  return stopWith(1, "同名のファイルがあります\n");
}
Stop folderExists() {
  return stopWith(1, "すでに存在します\n");
}
Stop folderNotEmpty() {
  return stopWith(1, "フォルダが空ではありません\n");
}
Stop tooManyEntries() {
  return stopWith(2, "バックアップファイル中にファイル数過多\n");
}

Stop insertRefused(const InsertResult& refused, const EntryTable& table) {
  switch (*refused.error) {
    case InsertError::noParent:
      return parentNotFound();
    case InsertError::nameTaken:
      return table[refused.index].isFile() ? fileOfThatName() : folderOfThatName();
    case InsertError::tableFull:
      break;
  }
  return tooManyEntries();
}

namespace {

// A message whose text ends with the name it is about.
Stop naming(int status, std::string_view utf8Text, const std::string& narrowName) {
  Stop stop = stopWith(status, utf8Text);
  stop.message += narrowName + "\n";
  return stop;
}

}  // namespace

Stop notAnImageName(const std::string& localName) {
  return naming(2, "エラー: イメージに入れられない名前です: ", localName);
}
Stop pathTooLongFor(const std::string& localName) {
  return naming(2, "エラー: パスが長すぎます: ", localName);
}
Stop namesDifferOnlyInCase(const std::string& localName, const std::string& otherLocalName) {
  return naming(
      1, "エラー: 大文字と小文字だけが違う名前があります: ", localName + ", " + otherLocalName);
}
Stop folderOfThatNameFor(const std::string& name) {
  return naming(1, "同名のフォルダがあります: ", name);
}
Stop fileOfThatNameFor(const std::string& name) {
  return naming(1, "同名のファイルがあります: ", name);
}
Stop localOpenFailedFor(const std::string& localName) {
  return naming(2, "ファイルオープンエラー: ", localName);
}
Stop localReadFailedFor(const std::string& localName) {
  return naming(2, "ファイル読み取りエラー: ", localName);
}
std::string linkNotAdded(const std::string& localName) {
  return naming(0, "リンクと特殊ファイルは追加しません: ", localName).message;
}

Stop imageNotReplaced(const std::string& path) {
  return naming(2, "バックアップファイル自身は上書きしません: ", path);
}
Stop localFileKept(const std::string& path) {
  return naming(1, "既にあるファイルは上書きしません: ", path);
}
Stop linkNotFollowed(const std::string& path) {
  return naming(2, "リンクはたどりません: ", path);
}
Stop notALocalName(const std::string& path) {
  return naming(2, "ローカルの名前にできません: ", path);
}
Stop localWriteFailedFor(const std::string& path) {
  return naming(2, "ファイル書き込みエラー: ", path);
}

Stop patternNeeded() {
  return stopWith(2, "エラー: --exclude のパターンが必要\n");
}
Stop attributesNeeded() {
  return stopWith(2, "エラー: アトリビュートが必要\n");
}
Stop moveIntoItself() {
  return stopWith(2, "エラー: フォルダをその中へは移動できません\n");
}
Stop moveRoot() {
  return stopWith(2, "エラー: ルートフォルダは移動できません\n");
}
Stop pathTooLong() {
  return stopWith(2, "エラー: パスが長すぎます\n");
}
Stop folderHasNoAttributes() {
  return stopWith(1, "エラー: フォルダにはアトリビュートがありません\n");
}

Stop moveRefused(const MoveResult& refused, const EntryTable& table) {
  switch (*refused.error) {
    case MoveError::noParent:
      return parentNotFound();
    case MoveError::nameTaken:
      return table[refused.index].isFile() ? fileOfThatName() : folderOfThatName();
    case MoveError::intoItself:
      return moveIntoItself();
    case MoveError::root:
      return moveRoot();
    case MoveError::pathTooLong:
      break;
  }
  return pathTooLong();
}

namespace {

// A line of --dry-run: the tool's word for what would be done, then the name.
std::string doing(std::string_view utf8Word, const std::string& narrowName) {
  return host::messageFromUtf8(utf8Word) + narrowName + "\n";
}

}  // namespace

std::string wouldAdd(const std::string& path) {
  return doing("追加: ", path);
}
std::string wouldReplace(const std::string& path) {
  return doing("置換: ", path);
}
std::string wouldMove(const std::string& path, const std::string& newPath) {
  return doing("移動: ", path + " -> " + newPath);
}
std::string wouldChangeAttributes(const std::string& path, std::uint32_t from, std::uint32_t to) {
  char change[32];
  std::snprintf(change, sizeof change, "%08x -> %08x ", from, to);
  return doing("アトリビュート変更: ", change + path);
}
std::string wouldWrite(const std::string& localPath) {
  return doing("書き出し: ", localPath);
}
std::string wouldLeaveOut(const std::string& path) {
  return doing("除外: ", path);
}

std::string imageWhole(std::size_t folders, std::size_t files, std::uint64_t bytes,
                       std::size_t keys, std::size_t values, std::size_t databases) {
  char text[256];
  std::snprintf(text, sizeof text,
                "正常: フォルダ %zu, ファイル %zu (%llu バイト), レジストリのキー %zu, 値 %zu, "
                "データベース %zu\n",
                folders, files, static_cast<unsigned long long>(bytes), keys, values, databases);
  return host::messageFromUtf8(text);
}
Stop tooManyEntriesToSave(std::size_t entries) {
  return stopWithFormat(2, "エントリ数 %zu は保存できる上限 %zu を超えています\n", entries,
                        kMaxEntries);
}
Stop tableWouldNotSave(const std::string& path) {
  return naming(2, "この位置には保存できないエントリ: ", path);
}

std::string listHeader() {
  return host::messageFromUtf8("attr  attrhex         size  last write           path\n");
}

namespace {

Stop malformedAt(std::uint64_t position) {
  return stopWithFormat(2, "不正なデータ (位置 %llx)\n", static_cast<unsigned long long>(position));
}

}  // namespace

Stop imageError(const ImageError& error, const std::string& imageName) {
  Stop stop = stopWith(2, "内部エラー: ディレクトリ不一致\n");
  switch (error.kind) {
    case ImageErrorKind::notAnImage:
      return stopWith(2, "バックアップファイルではありません\n");
    case ImageErrorKind::endOfData:
      return stopWith(2, "EOFかエラーが発生\n");
    case ImageErrorKind::readFailed:
    case ImageErrorKind::writeFailed:
      return fileError(2, imageName, error.systemError);
    case ImageErrorKind::malformed:
    case ImageErrorKind::tailCutOff:
      stop = malformedAt(error.position);
      break;
    case ImageErrorKind::unknownRecord:
      return stopWithFormat(2, "不明なタイプ:%08x (位置 %llx)\n", static_cast<unsigned>(error.code),
                            static_cast<unsigned long long>(error.position));
    case ImageErrorKind::tooManyEntries:
      return tooManyEntries();
    case ImageErrorKind::imageChanged:
      return stopWith(2, "バックアップファイルが読み込み中に変更されました\n");
    case ImageErrorKind::sourceOpenFailed:
      return localOpenFailed();
    case ImageErrorKind::sourceReadFailed:
      return localReadFailed();
    case ImageErrorKind::tailEnded:
      stop = stopWith(2, "EOFが発生\n");
      break;
    case ImageErrorKind::tailHasExtraData:
      return stopWith(2, "余分なデータ\n");
    case ImageErrorKind::tableOutOfOrder:
      break;
  }
  stop.endOfData = dataRanOut(error);
  return stop;
}

Stop imageCutShort(std::uint64_t position) {
  return stopWithFormat(2, "バックアップファイルが圧縮データの途中で終わっています (位置 %llx)\n",
                        static_cast<unsigned long long>(position));
}

Stop standardOutputError(int error) {
  return Stop{2, stopWith(0, "標準出力: ").message + host::errorText(error) + "\n"};
}

Stop fileError(int status, const std::string& name, int error) {
  // The name's own bytes, then the converted text.
  switch (error) {
    case host::kFileInUse:
      return fileInUse(name);
    case host::kImageBusy:
      return Stop{status, name + stopWith(0, ": 他の tarvolix が編集中です\n").message};
    case host::kImageReplaced:
      return Stop{status,
                  name + stopWith(0, ": 読み込んだ後に別のファイルに置き換えられました\n").message};
    case host::kImageNotRegular:
      return Stop{status, name + stopWith(0, ": 通常のファイルではありません\n").message};
    default:
      return Stop{status, name + ": " + host::errorText(error) + "\n"};
  }
}

Stop newImageKept(Stop failure, const std::string& keptName) {
  failure.message +=
      stopWith(0, "新しいイメージは ").message + keptName + stopWith(0, " にあります\n").message;
  return failure;
}

Stop fileInUse(const std::string& name) {
  return Stop{2, name + stopWith(2, ": ファイルは別のプロセスが使用中です\n").message};
}

Stop outOfMemory() {
  return stopWith(kOutOfMemoryStatus, "メモリが足りません\n");
}

std::string_view outOfMemoryAtStart() {
  return "tarvolix: out of memory\n";
}

}  // namespace tarvolix::messages
