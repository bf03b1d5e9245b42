// The tool's messages: which one each failure tells, with its exit status, and the words of
// each, in UTF-8 here and printed as narrow text. One place to find and word every message.
#include "tool/messages.h"

#include <algorithm>
#include <cstdio>

#include "host/host.h"
#include "host/message_language.h"
#include "tool/locale_words.h"

namespace tarvolix::messages {

namespace {

Stop stopWith(int status, Message message) {
  return Stop{status, {std::move(message)}};
}

Stop stopWith(int status, MessageId id) {
  return stopWith(status, Message{id});
}

// A message that names a file, a folder or an image path.
Stop naming(int status, MessageId id, const std::string& name) {
  Message message{id};
  message.name = name;
  return stopWith(status, std::move(message));
}

Stop at(MessageId id, std::uint64_t position) {
  Message message{id};
  message.position = position;
  return stopWith(2, std::move(message));
}

// The tool's own words for a message, UTF-8; for one that names something, the words that
// stand before the name.
std::string_view wordsOf(MessageId id) {
  switch (id) {
    case MessageId::badAttributes:
      return "エラー: アトリビュート\n";
    case MessageId::unknownOption:
    case MessageId::overwriteNotWanted:
      return "エラー: 不明なオプション\n";
    case MessageId::severalPaths:
      return "エラー: ファイル指定が複数\n";
    case MessageId::severalAttributes:
      return "エラー: アトリビュートが複数\n";
    case MessageId::argumentTooLong:
      return "エラー: 引数が長すぎます\n";
    case MessageId::severalImages:
      return "エラー: バックアップファイルが複数\n";
    case MessageId::noCommand:
      return "操作指定ありません: tarvolix -? でヘルプ\n";
    case MessageId::pathNotWanted:
      return "エラー: ファイル名は不要\n";
    case MessageId::pathNeeded:
      return "エラー: ファイル名が必要\n";
    case MessageId::pathNotAbsolute:
      return "エラー: ファイル名は絶対パス\n";
    case MessageId::environmentImageNameTooLong:
      return "エラー: 環境変数 TARVOLIX が長すぎます\n";
    case MessageId::localOpenFailed:
      return "ファイルオープンエラー\n";
    case MessageId::localReadFailed:
      return "ファイル読み取りエラー\n";
    case MessageId::localCreateFailed:
      return "ファイル作成エラー\n";
    case MessageId::localWriteFailed:
      return "ファイル書き込みエラー\n";
    case MessageId::extractOntoImage:
      return "エラー: 取り出すファイルがバックアップファイル自身です\n";
    case MessageId::fileNotFound:
      return "ファイルが見つかりません\n";
    case MessageId::folderNotFound:
      return "フォルダが見つかりません\n";
    case MessageId::parentNotFound:
      return "ディレクトリが見つかりません\n";
    case MessageId::noFileName:
      return "エラー: ファイル名がありません\n";
    case MessageId::folderNameTooLong:
      return "エラー: フォルダ名が長すぎます\n";
    case MessageId::folderOfThatName:
      return "同名のフォルダがあります\n";
    case MessageId::fileOfThatName:
      return "同名のファイルがあります\n";
    case MessageId::folderExists:
      return "すでに存在します\n";
    case MessageId::folderNotEmpty:
      return "フォルダが空ではありません\n";
    case MessageId::tooManyEntries:
      return "バックアップファイル中にファイル数過多\n";
    case MessageId::folderOfThatNameFor:
      return "同名のフォルダがあります: ";
    case MessageId::fileOfThatNameFor:
      return "同名のファイルがあります: ";
    case MessageId::notAnImageName:
      return "エラー: イメージに入れられない名前です: ";
    case MessageId::pathTooLongFor:
      return "エラー: パスが長すぎます: ";
    case MessageId::namesDifferOnlyInCase:
      return "エラー: 大文字と小文字だけが違う名前があります: ";
    case MessageId::localOpenFailedFor:
      return "ファイルオープンエラー: ";
    case MessageId::localReadFailedFor:
      return "ファイル読み取りエラー: ";
    case MessageId::linkNotAdded:
      return "リンクと特殊ファイルは追加しません: ";
    case MessageId::attributesNotRecorded:
      return "注意: このファイルシステムは拡張属性を保存できないため、%llu "
             "個のファイルの属性と作成日時を残せませんでした\n";
    case MessageId::localFileKept:
      return "既にあるファイルは上書きしません: ";
    case MessageId::imageNotReplaced:
      return "バックアップファイル自身は上書きしません: ";
    case MessageId::linkNotFollowed:
      return "リンクはたどりません: ";
    case MessageId::notALocalName:
      return "ローカルの名前にできません: ";
    case MessageId::localWriteFailedFor:
      return "ファイル書き込みエラー: ";
    case MessageId::patternNeeded:
      return "エラー: --exclude のパターンが必要\n";
    case MessageId::attributesNeeded:
      return "エラー: アトリビュートが必要\n";
    case MessageId::moveIntoItself:
      return "エラー: フォルダをその中へは移動できません\n";
    case MessageId::moveRoot:
      return "エラー: ルートフォルダは移動できません\n";
    case MessageId::pathTooLong:
      return "エラー: パスが長すぎます\n";
    case MessageId::folderHasNoAttributes:
      return "エラー: フォルダにはアトリビュートがありません\n";
    case MessageId::tooManyEntriesToSave:
      return "エントリ数 %zu は保存できる上限 %zu を超えています\n";
    case MessageId::tableWouldNotSave:
      return "この位置には保存できないエントリ: ";
    case MessageId::notAnImage:
      return "バックアップファイルではありません\n";
    case MessageId::imageEndsEarly:
      return "EOFかエラーが発生\n";
    case MessageId::malformedAt:
    case MessageId::tailCutOffAt:
      return "不正なデータ (位置 %llx)\n";
    case MessageId::unknownRecord:
      return "不明なタイプ:%08x (位置 %llx)\n";
    case MessageId::imageChanged:
      return "バックアップファイルが読み込み中に変更されました\n";
    case MessageId::tableOutOfOrder:
      return "内部エラー: ディレクトリ不一致\n";
    case MessageId::tailEnded:
      return "EOFが発生\n";
    case MessageId::tailHasExtraData:
      return "余分なデータ\n";
    case MessageId::imageCutShort:
      return "バックアップファイルが圧縮データの途中で終わっています (位置 %llx)\n";
    case MessageId::fileInUse:
      return ": ファイルは別のプロセスが使用中です\n";
    case MessageId::imageBusy:
      return ": 他の tarvolix が編集中です\n";
    case MessageId::imageReplaced:
      return ": 読み込んだ後に別のファイルに置き換えられました\n";
    case MessageId::imageNotRegular:
      return ": 通常のファイルではありません\n";
    case MessageId::newImageKept:
      return "新しいイメージは ";
    case MessageId::mountUnavailable:
      return "エラー: この tarvolix はマウントできません (FUSE なしでビルド)\n";
    case MessageId::mountFailed:
      return ": マウントできません: ";
    case MessageId::mountLeavesOut:
      return "ローカルの名前にできないため見せません: ";
    case MessageId::mountLeavesOutFolder:
      return "ローカルの名前にできないため見せません (中身ごと): ";
    case MessageId::mounted:
      return "読み取り専用でマウントしました: ";
    case MessageId::mountedWritable:
      return "書き込み可でマウントしました: ";
    case MessageId::mountSaved:
      return "変更を保存しました: ";
    case MessageId::mountUnchanged:
      return "変更なし: ";
    case MessageId::mountChangesKept:
      return "バックアップファイルは元のままです。変更したファイルは ";
    case MessageId::standardOutputError:
      return "標準出力: ";
    case MessageId::outOfMemory:
      return "メモリが足りません\n";
    case MessageId::usage:
    case MessageId::help:
    case MessageId::localeHelp:
    case MessageId::version:
    case MessageId::narrowTextUnavailable:
    case MessageId::systemError:
      break;
  }
  return {};
}

std::string narrow(std::string_view utf8) {
  return host::messageFromUtf8(utf8);
}

// The words of a message that carries numbers, formatted with them.
template <typename... Numbers>
std::string formatted(MessageId id, Numbers... numbers) {
  char text[512];
  std::snprintf(text, sizeof text, wordsOf(id).data(), numbers...);
  return narrow(text);
}

std::string usageText(const std::string& commandLines) {
  std::string text = "\nusage: tarvolix [Backupファイル名] -option [CEファイル名]\n";
  text += commandLines;
  text +=
      "※CEファイル名は \\ではじまる絶対パス。\n"
      "  DOS側ファイル名は現在のディレクトリの同名のファイル。\n"
      "  空白を含むファイル名は全体を \" \" で囲む。\n"
      "※Backupファイル名は指定なしなら環境変数 TARVOLIX の値、\n"
      "  それがなければ現在のディレクトリの Backup.dat。\n";
  return narrow(text);
}

// --help in the locale's words: the lines of the options, laid out in two columns, between
// the head and the examples and exit statuses.
std::string localeHelpText(const std::string& optionLines) {
  std::string text;
  auto line = [&text](std::string_view lead, const char* words) {
    text.append(lead);
    text += localeWords(words);
    text += '\n';
  };
  line("", english("Usage: tarvolix [IMAGE] OPTION [PATH [ATTR]]"));
  line("", english("Lists, extracts from and edits the backup image of a handheld (Backup.dat)."));
  text += '\n';
  std::string_view rest = optionLines;
  while (!rest.empty()) {
    std::string_view one = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), one.size() + 1));
    std::size_t tab = one.find('\t');
    std::string option(one.substr(0, tab));
    std::string lead = "  " + option;
    // A short option stands in the first column, a long one in the second, as GNU tools do.
    if (option.rfind("--", 0) == 0) lead.insert(0, 4, ' ');
    lead += lead.size() < 31 ? std::string(32 - lead.size(), ' ') : "\n" + std::string(32, ' ');
    line(lead, std::string(one.substr(tab + 1)).c_str());
  }
  text += '\n';
  line("", english("The image is IMAGE, else the value of TARVOLIX, else Backup.dat here."));
  line("", english("PATH is a path inside the image, from its root; / and \\ both separate."));
  line("", english("ATTR: the attributes in hex (default 20)."));
  text += '\n';
  line("", english("Examples:"));
  line("  tarvolix Backup.dat -l\n      ", english("list everything the image holds, in detail"));
  line("  tarvolix -x /Windows/readme.txt\n      ", english("copy readme.txt out of the image"));
  line("  tarvolix --extract / copy\n      ", english("copy the whole image into the folder copy"));
  text += '\n';
  line("", english("Exit status:"));
  line("  0    ", english("success (-e: found)"));
  line("  1    ", english("not found, the name is taken, or the folder is not empty"));
  line("  2    ", english("usage errors, malformed images, files that cannot be read or written"));
  line("  255  ", english("closing the rewritten image failed"));
  return text;
}

}  // namespace

std::string textOf(const Message& message) {
  const std::string& name = message.name;
  switch (message.id) {
    case MessageId::usage:
      return usageText(message.lines);
    case MessageId::help:
      return usageText(message.lines) + narrow("\n長いオプション:\n" + message.otherLines);
    case MessageId::localeHelp:
      return localeHelpText(message.lines);
    case MessageId::version:
      return "tarvolix " TARVOLIX_VERSION "\n";
    case MessageId::narrowTextUnavailable:
      return "tarvolix: the locale's codeset " + name +
             " needs code page 932, which iconv cannot convert here (" +
             host::errorText(message.error) + ")\n";
    case MessageId::malformedAt:
    case MessageId::tailCutOffAt:
    case MessageId::imageCutShort:
      return formatted(message.id, static_cast<unsigned long long>(message.position));
    case MessageId::unknownRecord:
      return formatted(message.id, static_cast<unsigned>(message.code),
                       static_cast<unsigned long long>(message.position));
    case MessageId::attributesNotRecorded:
      return formatted(message.id, static_cast<unsigned long long>(message.count));
    case MessageId::tooManyEntriesToSave:
      return formatted(message.id, static_cast<std::size_t>(message.count), kMaxEntries);
    case MessageId::folderOfThatNameFor:
    case MessageId::fileOfThatNameFor:
    case MessageId::notAnImageName:
    case MessageId::pathTooLongFor:
    case MessageId::localOpenFailedFor:
    case MessageId::localReadFailedFor:
    case MessageId::linkNotAdded:
    case MessageId::localFileKept:
    case MessageId::imageNotReplaced:
    case MessageId::linkNotFollowed:
    case MessageId::notALocalName:
    case MessageId::tableWouldNotSave:
    case MessageId::mountLeavesOut:
    case MessageId::mountLeavesOutFolder:
    case MessageId::mountSaved:
      return narrow(wordsOf(message.id)) + name + "\n";
    case MessageId::localWriteFailedFor:  // with the system's reason, where there is one
      if (message.error == 0) return narrow(wordsOf(message.id)) + name + "\n";
      return narrow(wordsOf(message.id)) + name + ": " + host::errorText(message.error) + "\n";
    case MessageId::mounted:
    case MessageId::mountedWritable:
      return narrow(wordsOf(message.id)) + name + narrow(" (終了: fusermount3 -u か Ctrl+C)\n");
    case MessageId::mountUnchanged:
      return narrow(wordsOf(message.id)) + name + narrow(" はそのままです\n");
    case MessageId::mountChangesKept:
      return narrow(wordsOf(message.id)) + name + narrow(" にあります\n");
    case MessageId::mountFailed:
      return name + narrow(wordsOf(message.id)) + host::errorText(message.error) + "\n";
    case MessageId::namesDifferOnlyInCase:
      return narrow(wordsOf(message.id)) + name + ", " + message.otherName + "\n";
    // The name's own bytes, then the words.
    case MessageId::systemError:
      return name + ": " + host::errorText(message.error) + "\n";
    case MessageId::fileInUse:
    case MessageId::imageBusy:
    case MessageId::imageReplaced:
    case MessageId::imageNotRegular:
      return name + narrow(wordsOf(message.id));
    case MessageId::newImageKept:
      return narrow(wordsOf(message.id)) + name + narrow(" にあります\n");
    case MessageId::standardOutputError:
      return narrow(wordsOf(message.id)) + host::errorText(message.error) + "\n";
    default:
      return narrow(wordsOf(message.id));
  }
}

std::string textOf(const Stop& stop) {
  std::string text;
  for (const Message& message : stop.messages) text += textOf(message);
  return text;
}

bool toStandardOutput(const Stop& stop) {
  if (stop.messages.empty()) return false;
  MessageId id = stop.messages[0].id;
  return id == MessageId::help || id == MessageId::localeHelp || id == MessageId::version;
}

bool dataRanOut(const Stop& stop) {
  return !stop.messages.empty() && (stop.messages.back().id == MessageId::tailEnded ||
                                    stop.messages.back().id == MessageId::tailCutOffAt);
}

Stop badAttributes() {
  return stopWith(2, MessageId::badAttributes);
}
Stop unknownOption() {
  return stopWith(2, MessageId::unknownOption);
}
Stop overwriteNotWanted() {
  return stopWith(2, MessageId::overwriteNotWanted);
}
Stop severalPaths() {
  return stopWith(2, MessageId::severalPaths);
}
Stop severalAttributes() {
  return stopWith(2, MessageId::severalAttributes);
}
Stop argumentTooLong() {
  return stopWith(2, MessageId::argumentTooLong);
}
Stop severalImages() {
  return stopWith(2, MessageId::severalImages);
}
Stop noCommand() {
  return stopWith(2, MessageId::noCommand);
}
Stop pathNotWanted() {
  return stopWith(2, MessageId::pathNotWanted);
}
Stop pathNeeded() {
  return stopWith(2, MessageId::pathNeeded);
}
Stop pathNotAbsolute() {
  return stopWith(2, MessageId::pathNotAbsolute);
}
Stop environmentImageNameTooLong() {
  return stopWith(2, MessageId::environmentImageNameTooLong);
}

Stop usage(std::string commandLines) {
  Message message{MessageId::usage};
  message.lines = std::move(commandLines);
  return stopWith(2, std::move(message));
}

Stop help(std::string commandLines, std::string longOptionLines) {
  Message message{MessageId::help};
  message.lines = std::move(commandLines);
  message.otherLines = std::move(longOptionLines);
  return stopWith(0, std::move(message));
}

Stop localeHelp(std::string optionLines) {
  Message message{MessageId::localeHelp};
  message.lines = std::move(optionLines);
  return stopWith(0, std::move(message));
}

Stop version() {
  return stopWith(0, MessageId::version);
}

Stop narrowTextUnavailable(const std::string& codeset, int error) {
  Message message{MessageId::narrowTextUnavailable, codeset};
  message.error = error;
  return stopWith(2, std::move(message));
}

Stop localOpenFailed() {
  return stopWith(2, MessageId::localOpenFailed);
}
Stop localReadFailed() {
  return stopWith(2, MessageId::localReadFailed);
}
Stop localCreateFailed() {
  return stopWith(2, MessageId::localCreateFailed);
}
Stop localWriteFailed() {
  return stopWith(2, MessageId::localWriteFailed);
}
Stop extractOntoImage() {
  return stopWith(2, MessageId::extractOntoImage);
}

Stop fileNotFound() {
  return stopWith(1, MessageId::fileNotFound);
}
Stop folderNotFound() {
  return stopWith(1, MessageId::folderNotFound);
}
Stop parentNotFound() {
  return stopWith(1, MessageId::parentNotFound);
}
Stop noFileName() {
  return stopWith(2, MessageId::noFileName);
}
Stop folderNameTooLong() {
  return stopWith(2, MessageId::folderNameTooLong);
}
Stop folderOfThatName() {
  return stopWith(1, MessageId::folderOfThatName);
}
Stop fileOfThatName() {
  return stopWith(1, MessageId::fileOfThatName);
}
Stop folderExists() {
  return stopWith(1, MessageId::folderExists);
}
Stop folderNotEmpty() {
  return stopWith(1, MessageId::folderNotEmpty);
}
Stop tooManyEntries() {
  return stopWith(2, MessageId::tooManyEntries);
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

Stop notAnImageName(const std::string& localName) {
  return naming(2, MessageId::notAnImageName, localName);
}
Stop pathTooLongFor(const std::string& localName) {
  return naming(2, MessageId::pathTooLongFor, localName);
}
Stop namesDifferOnlyInCase(const std::string& localName, const std::string& otherLocalName) {
  Stop stop = naming(1, MessageId::namesDifferOnlyInCase, localName);
  stop.messages[0].otherName = otherLocalName;
  return stop;
}
Stop folderOfThatNameFor(const std::string& name) {
  return naming(1, MessageId::folderOfThatNameFor, name);
}
Stop fileOfThatNameFor(const std::string& name) {
  return naming(1, MessageId::fileOfThatNameFor, name);
}
Stop localOpenFailedFor(const std::string& localName) {
  return naming(2, MessageId::localOpenFailedFor, localName);
}
Stop localReadFailedFor(const std::string& localName) {
  return naming(2, MessageId::localReadFailedFor, localName);
}
Message linkNotAdded(const std::string& localName) {
  return Message{MessageId::linkNotAdded, localName};
}
Message attributesNotRecorded(std::uint64_t files) {
  Message message{MessageId::attributesNotRecorded};
  message.count = files;
  return message;
}

Stop imageNotReplaced(const std::string& path) {
  return naming(2, MessageId::imageNotReplaced, path);
}
Stop localFileKept(const std::string& path) {
  return naming(1, MessageId::localFileKept, path);
}
Stop linkNotFollowed(const std::string& path) {
  return naming(2, MessageId::linkNotFollowed, path);
}
Stop notALocalName(const std::string& path) {
  return naming(2, MessageId::notALocalName, path);
}
Stop localWriteFailedFor(const std::string& path, int error) {
  Stop stop = naming(2, MessageId::localWriteFailedFor, path);
  stop.messages[0].error = error;
  return stop;
}

Stop patternNeeded() {
  return stopWith(2, MessageId::patternNeeded);
}
Stop attributesNeeded() {
  return stopWith(2, MessageId::attributesNeeded);
}
Stop moveIntoItself() {
  return stopWith(2, MessageId::moveIntoItself);
}
Stop moveRoot() {
  return stopWith(2, MessageId::moveRoot);
}
Stop pathTooLong() {
  return stopWith(2, MessageId::pathTooLong);
}
Stop folderHasNoAttributes() {
  return stopWith(1, MessageId::folderHasNoAttributes);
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
  return narrow(utf8Word) + narrowName + "\n";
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
  return narrow(text);
}
Stop tooManyEntriesToSave(std::size_t entries) {
  Message message{MessageId::tooManyEntriesToSave};
  message.count = entries;
  return stopWith(2, std::move(message));
}
Stop tableWouldNotSave(const std::string& path) {
  return naming(2, MessageId::tableWouldNotSave, path);
}

std::string listHeader() {
  return narrow("attr  attrhex         size  last write           path\n");
}

Stop imageError(const ImageError& error, const std::string& imageName) {
  switch (error.kind) {
    case ImageErrorKind::notAnImage:
      return stopWith(2, MessageId::notAnImage);
    case ImageErrorKind::endOfData:
      return stopWith(2, MessageId::imageEndsEarly);
    case ImageErrorKind::readFailed:
    case ImageErrorKind::writeFailed:
      return fileError(2, imageName, error.systemError);
    case ImageErrorKind::malformed:
      return at(MessageId::malformedAt, error.position);
    case ImageErrorKind::tailCutOff:
      return at(MessageId::tailCutOffAt, error.position);
    case ImageErrorKind::unknownRecord: {
      Stop stop = at(MessageId::unknownRecord, error.position);
      stop.messages[0].code = error.code;
      return stop;
    }
    case ImageErrorKind::tooManyEntries:
      return tooManyEntries();
    case ImageErrorKind::imageChanged:
      return stopWith(2, MessageId::imageChanged);
    case ImageErrorKind::sourceOpenFailed:
      return localOpenFailed();
    case ImageErrorKind::sourceReadFailed:
      return localReadFailed();
    case ImageErrorKind::tailEnded:
      return stopWith(2, MessageId::tailEnded);
    case ImageErrorKind::tailHasExtraData:
      return stopWith(2, MessageId::tailHasExtraData);
    case ImageErrorKind::tableOutOfOrder:
      break;
  }
  return stopWith(2, MessageId::tableOutOfOrder);
}

Stop imageCutShort(std::uint64_t position) {
  return at(MessageId::imageCutShort, position);
}

Stop standardOutputError(int error) {
  Message message{MessageId::standardOutputError};
  message.error = error;
  return stopWith(2, std::move(message));
}

Stop fileError(int status, const std::string& name, int error) {
  switch (error) {
    case host::kFileInUse:
      return fileInUse(name);
    case host::kImageBusy:
      return naming(status, MessageId::imageBusy, name);
    case host::kImageReplaced:
      return naming(status, MessageId::imageReplaced, name);
    case host::kImageNotRegular:
      return naming(status, MessageId::imageNotRegular, name);
    default:
      Stop stop = naming(status, MessageId::systemError, name);
      stop.messages[0].error = error;
      return stop;
  }
}

Stop newImageKept(Stop failure, const std::string& keptName) {
  failure.messages.push_back(Message{MessageId::newImageKept, keptName});
  return failure;
}

Stop fileInUse(const std::string& name) {
  return naming(2, MessageId::fileInUse, name);
}

Stop outOfMemory() {
  return stopWith(kOutOfMemoryStatus, MessageId::outOfMemory);
}

std::string_view outOfMemoryAtStart() {
  return "tarvolix: out of memory\n";
}

}  // namespace tarvolix::messages
