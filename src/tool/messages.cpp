// The tool's messages: which one each failure tells, with its exit status, and the words of
// each, in UTF-8 here and printed as narrow text. One place to find and word every message.
#include "tool/messages.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/host.h"
#include "host/message_language.h"
#include "tool/locale_words.h"
#include "tool/shown_text.h"

namespace tarvolix::messages {

namespace {

// The Stop made here holds exactly one message, which is what lets the functions below write to
// stop.messages[0] without a check. Every Stop built in this namespace starts here; newImageKept()
// only adds to one it is given.
Stop stopWith(int status, Message message) {
  return Stop{status, {std::move(message)}};
}

// For a message made without a subject. Its name stays empty, and either imageError() fills it in
// later or localeText() words the message without its leading "%s: ".
Stop stopWith(int status, MessageId id) {
  return stopWith(status, Message{id});
}

// A message that names a file, a folder or an image path.
Stop naming(int status, MessageId id, const std::string& name) {
  // The name must already be narrow text for the stream the message goes to: both wordings set it
  // between converted words and never convert it themselves.
  Message message{id};
  message.name = name;
  return stopWith(status, std::move(message));
}

// For malformed data found at an offset. The name is left empty here; imageError() and
// imageCutShort() put the image's name in afterwards.
Stop at(MessageId id, std::uint64_t position) {
  Message message{id};
  message.position = position;
  return stopWith(2, std::move(message));
}

// The words of each message: the Windows tool's own (UTF-8; for a message that names
// something, the words that stand before the name), and the English of the wording where the
// messages follow the locale, marked for the catalogs, each %s standing for one of the
// subjects subjectsOf() gives, in their order. A new message is one more case here.
struct Words {
  // For an id that windowsFormText() sends through formatted(), this is a printf format, whose
  // conversions must match the types passed there. It has to come from a string literal, as its
  // data() is used as a terminated C string.
  std::string_view windowsForm;
  // Null for an id with no wording of its own here; localeText() then takes the text of
  // windowsFormText() instead.
  const char* english = nullptr;
};

// The switch has no default case, so a compiler that checks switches over enumerations can point
// out an id that was forgotten. Whether a Windows form ends in a line feed matters: those printed
// alone carry their own, while those followed by a name or a reason leave it to windowsFormText().
Words wordsOf(MessageId id) {
  switch (id) {
    case MessageId::badAttributes:
      // The Windows form says only what kind of error it is; the token itself appears in the
      // English alone, although the message carries it in both cases.
      return {"エラー: アトリビュート\n", english("%s: not attributes in hex, as 20 or 0x21")};
    case MessageId::contradictoryAttributes:
      return {"エラー: アトリビュート\n", english("%s: sets and clears the same attribute")};
    case MessageId::unknownOption:
      return {"エラー: 不明なオプション\n",
              english("%s: unknown option; tarvolix --help lists them")};
    case MessageId::overwriteNotWanted:
      return {"エラー: 不明なオプション\n", english("--overwrite: only --extract takes it")};
    case MessageId::severalPaths:
      return {"エラー: ファイル指定が複数\n", english("%s: one path too many for this command")};
    case MessageId::severalAttributes:
      return {"エラー: アトリビュートが複数\n", english("%s: the attributes were given already")};
    case MessageId::argumentTooLong:
      return {"エラー: 引数が長すぎます\n",
              english("%s: longer than the tool takes (259 bytes; a path 259 UTF-16 units)")};
    case MessageId::severalImages:
      return {"エラー: バックアップファイルが複数\n",
              english("%s: an image was named already (one image, before the option)")};
    case MessageId::noCommand:
      return {
          "操作指定ありません: tarvolix -? でヘルプ\n",
          english(
              "no command given: name one, as -t to list the image; tarvolix --help lists them")};
    case MessageId::pathNotWanted:
      // Two subjects, the option and then the path given to it. They come from name and otherName,
      // so the order of the two %s is tied to pathNotWanted() and subjectsOf().
      return {"エラー: ファイル名は不要\n", english("%s: takes no path, but %s was given")};
    case MessageId::modifierNotWanted:
      return {"エラー: 不明なオプション\n", english("%s: %s does not take it")};
    case MessageId::pathNeeded:
      return {"エラー: ファイル名が必要\n",
              english("%s: needs a path inside the image, as /Windows/readme.txt")};
    case MessageId::pathNotAbsolute:
      return {"エラー: ファイル名は絶対パス\n",
              english("%s: a path inside the image starts at its root, with / or \\")};
    case MessageId::environmentImageNameTooLong:
      return {"エラー: 環境変数 TARVOLIX が長すぎます\n",
              english("TARVOLIX: longer than 259 bytes, the most an image name may have")};
    case MessageId::localOpenFailed:
      return {"ファイルオープンエラー\n", english("%s: cannot open the local file")};
    case MessageId::localReadFailed:
      return {"ファイル読み取りエラー\n", english("%s: cannot read the local file")};
    case MessageId::fileTooLarge:
      // The limit is 2147483647 bytes. The minus sign in the English is not ASCII, so the text
      // depends on localeWords() converting it from UTF-8 for the stream.
      return {"ファイル読み取りエラー\n",
              english("%s: too large for the image (at most 2 GiB − 1 bytes)")};
    case MessageId::localCreateFailed:
      return {"ファイル作成エラー\n", english("%s: cannot create the local file")};
    case MessageId::localWriteFailed:
      return {"ファイル書き込みエラー\n", english("%s: cannot write the local file")};
    case MessageId::extractOntoImage:
      return {"エラー: 取り出すファイルがバックアップファイル自身です\n",
              english("%s: is the image itself, which -x would replace with one of its files")};
    case MessageId::fileNotFound:
      return {"ファイルが見つかりません\n", english("%s: no such file in the image")};
    case MessageId::folderNotFound:
      return {"フォルダが見つかりません\n", english("%s: no such folder in the image")};
    case MessageId::parentNotFound:
      return {"ディレクトリが見つかりません\n",
              english("%s: the folder that is to hold it is not in the image")};
    case MessageId::noFileName:
      return {"エラー: ファイル名がありません\n",
              english("%s: names a folder, not a file (it ends with a separator)")};
    case MessageId::folderNameTooLong:
      return {"エラー: フォルダ名が長すぎます\n",
              english("%s: too long for a folder (at most 258 UTF-16 units)")};
    case MessageId::folderOfThatName:
      return {"同名のフォルダがあります\n", english("%s: a folder of that name is in the image")};
    case MessageId::fileOfThatName:
      return {"同名のファイルがあります\n", english("%s: a file of that name is in the image")};
    case MessageId::folderExists:
      return {"すでに存在します\n", english("%s: is in the image already")};
    case MessageId::folderNotEmpty:
      return {"フォルダが空ではありません\n",
              english("%s: the folder is not empty (-rf removes it with everything in it)")};
    case MessageId::tooManyEntries:
      return {"バックアップファイル中にファイル数過多\n",
              english("%s: the image would hold more than 1001 entries, the most it may")};
    case MessageId::isAFolder:
      return {"ファイルが見つかりません\n",
              english("%s: is a folder; remove it with -r (or -rf, with everything in it)")};
    case MessageId::folderOfThatNameFor:
      // Unlike folderOfThatName, this form ends in a colon and a space: windowsFormText() adds the
      // name and the line feed. An id worded this way must also be listed there, or its name would
      // not be printed.
      return {"同名のフォルダがあります: ", english("%s: a folder of that name is there")};
    case MessageId::fileOfThatNameFor:
      return {"同名のファイルがあります: ", english("%s: a file of that name is there")};
    case MessageId::notAnImageName:
      return {"エラー: イメージに入れられない名前です: ",
              english("%s: cannot be a name in the image")};
    case MessageId::pathTooLongFor:
      return {"エラー: パスが長すぎます: ",
              english("%s: its path in the image would be longer than 259 UTF-16 units")};
    case MessageId::namesDifferOnlyInCase:
      return {
          "エラー: 大文字と小文字だけが違う名前があります: ",
          english("%s, %s: names that differ only in letter case, which the image takes for one")};
    case MessageId::sameLocalName:
      return {"エラー: ローカルでは同じ名前になります: ",
              english("%s, %s: the local folder takes both names for one; the second is left out")};
    case MessageId::localOpenFailedFor:
      return {"ファイルオープンエラー: ", english("%s: cannot open the local file")};
    case MessageId::localReadFailedFor:
      return {"ファイル読み取りエラー: ", english("%s: cannot read the local file")};
    case MessageId::fileTooLargeFor:
      return {"ファイル読み取りエラー: ",
              english("%s: too large for the image (at most 2 GiB − 1 bytes)")};
    case MessageId::linkNotAdded:
      return {"リンクと特殊ファイルは追加しません: ",
              english("%s: a link or special file, not added")};
    // The count is printed in two ways: the Windows form takes it as a number by %llu through
    // formatted(), the English as finished text by %s from subjectsOf(), since localeWords() fills
    // in nothing but strings. The three other messages that count files work alike.
    case MessageId::attributesNotRecorded:
      return {
          "注意: このファイルシステムは拡張属性を保存できないため、%llu "
          "個のファイルの属性と作成日時を残せませんでした\n",
          english("note: this file system keeps no extended attributes: the attributes and "
                  "creation stamps of %s files are not kept")};
    case MessageId::permissionsNotKept:
      return {"注意: このファイルシステムは属性を保存できません (%llu 個のファイル)\n",
              english("note: this file system keeps no permission bits: the read-only "
                      "attribute of %s files is not kept")};
    case MessageId::hiddenWritten:
      return {
          "注意: 隠しファイルかシステムファイルを %llu 個書き出しました "
          "(エクスプローラーと dir では表示されません)\n",
          english("note: %s of the files written are hidden or system files, which Explorer "
                  "and dir do not show")};
    case MessageId::stampsNotKept:
      return {"注意: このファイルシステムは時刻を保存できません (%llu 個のファイル)\n",
              english("note: this file system cannot set stamps: the stamps of %s files are "
                      "not kept")};
    case MessageId::localFileKept:
      return {"既にあるファイルは上書きしません: ",
              english("%s: kept: a local file of that name exists (--overwrite replaces it)")};
    case MessageId::imageNotReplaced:
      return {"バックアップファイル自身は上書きしません: ",
              english("%s: not written over the image itself")};
    case MessageId::linkNotFollowed:
      return {"リンクはたどりません: ", english("%s: a link, not followed")};
    case MessageId::notALocalName:
      return {"ローカルの名前にできません: ", english("%s: cannot be a local name here")};
    case MessageId::localWriteFailedFor:
      return {"ファイル書き込みエラー: ", english("%s: cannot write the local file")};
    case MessageId::patternNeeded:
      return {"エラー: --exclude のパターンが必要\n", english("--exclude: needs a pattern")};
    case MessageId::attributesNeeded:
      return {"エラー: アトリビュートが必要\n",
              english("--attributes: needs a value, as 21 or +r")};
    case MessageId::moveIntoItself:
      return {"エラー: フォルダをその中へは移動できません\n",
              english("%s: a folder cannot move into itself")};
    case MessageId::moveRoot:
      return {"エラー: ルートフォルダは移動できません\n", english("the root folder cannot move")};
    case MessageId::pathTooLong:
      return {"エラー: パスが長すぎます\n",
              english("%s: the new path would be longer than 259 UTF-16 units")};
    case MessageId::folderHasNoAttributes:
      return {"エラー: フォルダにはアトリビュートがありません\n",
              english("%s: a folder has no attributes")};
    case MessageId::tooManyEntriesToSave:
      // Both conversions are %zu, first the entries there are and then the limit.
      // windowsFormText() has to pass two std::size_t values in that order.
      return {"エントリ数 %zu は保存できる上限 %zu を超えています\n",
              english("the table holds %s entries, more than the %s an image may hold")};
    case MessageId::tableWouldNotSave:
      return {"この位置には保存できないエントリ: ",
              english("%s: an entry that cannot be saved at this place")};
    case MessageId::notAnImage:
      return {"バックアップファイルではありません\n",
              english("%s: not a backup image (no Casio header)")};
    case MessageId::imageEndsEarly:
      return {"EOFかエラーが発生\n", english("%s: the image ends before its data is complete")};
    case MessageId::malformedAt:
      // The Windows form prints the offset as bare hex digits, the English with a prefix from
      // hex(): offset 4660 reads 1234 in the one and 0x1234 in the other.
      return {"不正なデータ (位置 %llx)\n", english("%s: malformed data at offset %s")};
    case MessageId::tailCutOffAt:
      // The same words as malformedAt, under an id of its own, so that dataRanOut() can tell data
      // that stopped short from data that is wrong.
      return {"不正なデータ (位置 %llx)\n", english("%s: malformed data at offset %s")};
    case MessageId::unknownRecord:
      // %08x takes an unsigned int and %llx an unsigned long long; windowsFormText() casts the
      // code and the position to just these types, in this order.
      return {"不明なタイプ:%08x (位置 %llx)\n",
              english("%s: unknown record type %s at offset %s")};
    case MessageId::imageChanged:
      return {"バックアップファイルが読み込み中に変更されました\n",
              english("%s: the image changed while it was read")};
    case MessageId::tableOutOfOrder:
      return {"内部エラー: ディレクトリ不一致\n",
              english("%s: internal error: the folders are out of order")};
    case MessageId::tailEnded:
      return {"EOFが発生\n", english("%s: the registry ends early")};
    case MessageId::tailHasExtraData:
      return {"余分なデータ\n", english("%s: extra data after the registry")};
    case MessageId::imageCutShort:
      return {"バックアップファイルが圧縮データの途中で終わっています (位置 %llx)\n",
              english("%s: the image ends inside compressed data, at offset %s: a copy cut short")};
    case MessageId::systemError:
      // The Windows form is empty because windowsFormText() builds that line from the name and the
      // reason alone. The English has the reason as its second subject, so localeText() must not
      // append it once more.
      return {"", english("%s: %s")};
    case MessageId::fileInUse:
      // This form and the next ones that open with a colon follow the name, where the forms ending
      // in a colon come before it.
      return {": ファイルは別のプロセスが使用中です\n", english("%s: in use by another process")};
    case MessageId::imageBusy:
      return {": 他の tarvolix が編集中です\n", english("%s: another tarvolix is editing it")};
    case MessageId::imageReplaced:
      return {": 読み込んだ後に別のファイルに置き換えられました\n",
              english("%s: replaced by another file since it was read")};
    case MessageId::imageNotRegular:
      return {": 通常のファイルではありません\n", english("%s: not a regular file")};
    case MessageId::lockNameTaken:
      // The words go straight on from the image's name: for Backup.dat the line begins
      // "Backup.dat.tarvolix-lock: ". Hence neither form may start with a separator of its own.
      return {".tarvolix-lock: tarvolix のロックファイルではないため編集しません\n",
              english("%s.tarvolix-lock: not a lock file of tarvolix; it is left as it is and "
                      "the image is not edited")};
    case MessageId::newImageKept:
      // Only the part before the name stands here; windowsFormText() adds the rest of the Japanese
      // sentence after it.
      return {"新しいイメージは ", english("the complete new image is kept as %s")};
    case MessageId::standardOutputError:
      return {"標準出力: ", english("standard output: %s")};
    case MessageId::outOfMemory:
      return {"メモリが足りません\n", english("out of memory")};
    case MessageId::noImageFound:
      // The English tells the user what to do and has no place for the reason, so localeText()
      // leaves the error out; the Windows form is empty and shows the name with the reason.
      return {"", english("%s: no image here: name one before the option, set TARVOLIX, or run "
                          "where Backup.dat is")};
    case MessageId::mountUnavailable:
      return {"エラー: この tarvolix はマウントできません (FUSE なしでビルド)\n",
              english("--mount: this tarvolix was built without FUSE and cannot mount")};
    case MessageId::mountFailed:
      // The Windows form stands between the name and the reason, so it has a colon at both ends.
      // In the English the reason is appended by localeText().
      return {": マウントできません: ", english("%s: cannot mount")};
    case MessageId::mountLeavesOut:
      return {"ローカルの名前にできないため見せません: ",
              english("%s: not shown, as it cannot be a local name")};
    case MessageId::mountLeavesOutFolder:
      return {"ローカルの名前にできないため見せません (中身ごと): ",
              english("%s: not shown with all it holds, as it cannot be a local name")};
    case MessageId::mounted:
      return {"読み取り専用でマウントしました: ",
              english("%s: mounted read-only (to end: fusermount3 -u or Ctrl+C)")};
    case MessageId::mountedWritable:
      return {"書き込み可でマウントしました: ",
              english("%s: mounted writable (to end: fusermount3 -u or Ctrl+C)")};
    case MessageId::mountSaved:
      return {"変更を保存しました: ", english("%s: the changes are saved")};
    case MessageId::mountUnchanged:
      return {"変更なし: ", english("%s: unchanged")};
    case MessageId::mountChangesKept:
      return {"バックアップファイルは元のままです。変更したファイルは ",
              english("the image is as it was; the changed files are kept in %s")};
    // These texts are composed whole in windowsFormText(). With no English given here,
    // localeText() goes there for them as well, which is how localeHelp comes out in the locale's
    // language.
    case MessageId::usage:
    case MessageId::help:
    case MessageId::localeHelp:
    case MessageId::version:
    case MessageId::narrowTextUnavailable:
      break;
  }
  // The empty Words has a null windowsForm.data(), so an id that ends here must never be passed to
  // formatted(), which would use it as a format.
  return {};
}

// The tool's own words as `stream` shows them.
std::string narrow(std::string_view utf8, host::StandardStream stream) {
  return host::messageFromUtf8(utf8, stream);
}

// What the system or the host said, in the words of the system's C library (as perror()
// prints them); a hold by another process, which has no error number, in the same style.
std::string reasonText(const host::Status& said) {
  if (said.kind() == host::StatusKind::fileInUse) return "File in use by another process";
  return host::errorText(said.error());
}

// The words of a message that carries numbers, formatted with them.
template <typename... Numbers>
std::string formatted(host::StandardStream stream, MessageId id, Numbers... numbers) {
  // The room is counted in UTF-8 bytes, three for each kana or kanji, before the conversion to
  // narrow text. snprintf() would cut a longer text at 511 bytes rather than write past the end.
  char text[512];
  // The compiler cannot check this format against the arguments, as it is chosen at run time. Each
  // call in windowsFormText() therefore casts its numbers to what the conversions of that message
  // expect.
  std::snprintf(text, sizeof text, wordsOf(id).windowsForm.data(), numbers...);
  return narrow(text, stream);
}

std::string usageText(const std::string& commandLines, host::StandardStream stream) {
  std::string text = "\nusage: tarvolix [Backupファイル名] -option [CEファイル名]\n";
  text += commandLines;
  text +=
      "※CEファイル名は \\ではじまる絶対パス。\n"
      "  DOS側ファイル名は現在のディレクトリの同名のファイル。\n"
      "  空白を含むファイル名は全体を \" \" で囲む。\n"
      "※Backupファイル名は指定なしなら環境変数 TARVOLIX の値、\n"
      "  それがなければ現在のディレクトリの Backup.dat。\n";
  // The command lines are converted together with the words around them, so callers hand them over
  // in UTF-8, not in narrow text as the names are.
  return narrow(text, stream);
}

// --help in the locale's words: the lines of the options, laid out in two columns, between
// the head and the examples and exit statuses.
std::string localeHelpText(const std::string& optionLines, host::StandardStream stream) {
  std::string text;
  // The lead is copied as it is, so it should be plain ASCII; only the words are looked up and
  // converted. They pass through localeWords() as a template, where a percent sign that is meant
  // literally has to be doubled.
  auto line = [&text, stream](std::string_view lead, const char* words) {
    text.append(lead);
    text += localeWords(words, {}, stream);
    text += '\n';
  };
  line("", english("Usage: tarvolix [IMAGE] OPTION [PATH [ATTR]]"));
  line("", english("Lists, extracts from and edits the backup image of a handheld (Backup.dat)."));
  text += '\n';
  std::string_view rest = optionLines;
  while (!rest.empty()) {
    // On a last line without a line feed find() gives npos, and substr() then takes all that is
    // left.
    std::string_view one = rest.substr(0, rest.find('\n'));
    // Takes off the line together with its line feed. The minimum is for a last line that has
    // none: with "ab" left, one.size() + 1 is 3 but only 2 units may be removed, as
    // remove_prefix() must not go beyond the end.
    rest.remove_prefix(std::min(rest.size(), one.size() + 1));
    // Each line is to be an option, a tab and its description. With no tab the whole line would
    // land in both columns, since npos + 1 wraps to 0.
    std::size_t tab = one.find('\t');
    std::string option(one.substr(0, tab));
    std::string lead = "  " + option;
    // A short option stands in the first column, a long one in the second, as GNU tools do.
    if (option.rfind("--", 0) == 0) lead.insert(0, 4, ' ');
    // Descriptions start after 32 characters, with at least two spaces before them. "--extract"
    // gives a lead of 2 + 9 + 4 = 15, filled with 17 spaces; a lead of 30 gets 2; from 31 on the
    // description moves to a line of its own, indented by 32.
    lead += lead.size() < 31 ? std::string(32 - lead.size(), ' ') : "\n" + std::string(32, ' ');
    // The copy is needed because localeWords() takes a terminated C string, which a piece of a
    // string_view is not. The temporary lives until the call returns, which is long enough.
    line(lead, std::string(one.substr(tab + 1)).c_str());
  }
  text += '\n';
  line("", english("The image is IMAGE, else the value of TARVOLIX, else Backup.dat here."));
  line("", english("PATH is a path inside the image, from its root; / and \\ both separate."));
  line("", english("ATTR: the attributes in hex (default 20)."));
  text += '\n';
  line("", english("Examples:"));
  // The command stands in the lead, outside the words to be translated, so it reads the same in
  // every language. The description goes on the next line, indented by six.
  line("  tarvolix Backup.dat -l\n      ", english("list everything the image holds, in detail"));
  line("  tarvolix -x /Windows/readme.txt\n      ", english("copy readme.txt out of the image"));
  line("  tarvolix --extract / copy\n      ", english("copy the whole image into the folder copy"));
  text += '\n';
  // These numbers repeat the statuses that the functions below give their messages, such as 1 from
  // fileNotFound() and folderNotEmpty() and 2 from the usage errors. A status changed there has to
  // be changed here too.
  line("", english("Exit status:"));
  line("  0    ", english("success (-e: found)"));
  line("  1    ", english("not found, the name is taken, or the folder is not empty"));
  line("  2    ", english("usage errors, malformed images, files that cannot be read or written"));
  line("  255  ", english("closing the rewritten image failed"));
  return text;
}

}  // namespace

namespace {

// A message in the Windows tool's own words.
std::string windowsFormText(const Message& message, host::StandardStream stream) {
  const std::string& name = message.name;
  // Only the tool's own words are converted. The names in a message are narrow text already, and
  // converting them again as if they were UTF-8 could garble them.
  auto words = [stream](std::string_view utf8) { return narrow(utf8, stream); };
  switch (message.id) {
    case MessageId::usage:
      return usageText(message.lines, stream);
    case MessageId::help:
      // The second block is converted separately but under the same rule: otherLines has to be
      // UTF-8.
      return usageText(message.lines, stream) + words("\n長いオプション:\n" + message.otherLines);
    case MessageId::localeHelp:
      return localeHelpText(message.lines, stream);
    case MessageId::version:
      return "tarvolix " TARVOLIX_VERSION "\n";
    // Plain ASCII and not passed through words(): main() prints this when narrow text could not be
    // started, so the conversion is the very thing that is not there.
    case MessageId::narrowTextUnavailable:
      return "tarvolix: the locale's codeset " + name +
             " needs code page 932, which iconv cannot convert here (" + reasonText(message.error) +
             ")\n";
    case MessageId::malformedAt:
    case MessageId::tailCutOffAt:
    case MessageId::imageCutShort:
      // The cast is needed because std::uint64_t may be unsigned long on one platform and unsigned
      // long long on another, while %llx takes only the latter.
      return formatted(stream, message.id, static_cast<unsigned long long>(message.position));
    case MessageId::unknownRecord:
      return formatted(stream, message.id, static_cast<unsigned>(message.code),
                       static_cast<unsigned long long>(message.position));
    case MessageId::attributesNotRecorded:
    case MessageId::permissionsNotKept:
    case MessageId::stampsNotKept:
    case MessageId::hiddenWritten:
      return formatted(stream, message.id, static_cast<unsigned long long>(message.count));
    case MessageId::tooManyEntriesToSave:
      // The limit is passed without a cast, so kMaxEntries itself must have the type that %zu
      // expects.
      return formatted(stream, message.id, static_cast<std::size_t>(message.count), kMaxEntries);
    case MessageId::folderOfThatNameFor:
    case MessageId::fileOfThatNameFor:
    case MessageId::notAnImageName:
    case MessageId::pathTooLongFor:
    case MessageId::localOpenFailedFor:
    case MessageId::localReadFailedFor:
    case MessageId::fileTooLargeFor:
    case MessageId::linkNotAdded:
    case MessageId::localFileKept:
    case MessageId::imageNotReplaced:
    case MessageId::linkNotFollowed:
    case MessageId::notALocalName:
    case MessageId::tableWouldNotSave:
    case MessageId::mountLeavesOut:
    case MessageId::mountLeavesOutFolder:
    case MessageId::mountSaved:
      return words(wordsOf(message.id).windowsForm) + name + "\n";
    case MessageId::localWriteFailedFor:  // with the system's reason, where there is one
      if (message.error.ok()) return words(wordsOf(message.id).windowsForm) + name + "\n";
      return words(wordsOf(message.id).windowsForm) + name + ": " + reasonText(message.error) +
             "\n";
    case MessageId::namesDifferOnlyInCase:
    case MessageId::sameLocalName:
      return words(wordsOf(message.id).windowsForm) + name + ", " + message.otherName + "\n";
    // The name's own bytes, then the words.
    case MessageId::systemError:
    // The Windows form does not tell this apart from a system error: both print the name and the
    // system's reason.
    case MessageId::noImageFound:
      return name + ": " + reasonText(message.error) + "\n";
    case MessageId::fileInUse:
    case MessageId::imageBusy:
    case MessageId::imageReplaced:
    case MessageId::imageNotRegular:
    case MessageId::lockNameTaken:
      return name + words(wordsOf(message.id).windowsForm);
    // In the cases from here to mountChangesKept the sentence goes on after the name. Its end is
    // written here because Words has room only for one part.
    case MessageId::newImageKept:
      return words(wordsOf(message.id).windowsForm) + name + words(" にあります\n");
    case MessageId::mounted:
    case MessageId::mountedWritable:
      return words(wordsOf(message.id).windowsForm) + name +
             words(" (終了: fusermount3 -u か Ctrl+C)\n");
    case MessageId::mountUnchanged:
      return words(wordsOf(message.id).windowsForm) + name + words(" はそのままです\n");
    case MessageId::mountChangesKept:
      return words(wordsOf(message.id).windowsForm) + name + words(" にあります\n");
    case MessageId::mountFailed:
      return name + words(wordsOf(message.id).windowsForm) + reasonText(message.error) + "\n";
    case MessageId::standardOutputError:
      return words(wordsOf(message.id).windowsForm) + reasonText(message.error) + "\n";
    // The forms that are complete as they stand, line feed included. A name the message carries is
    // not printed, so an id whose form ends in a colon needs a case above.
    default:
      return words(wordsOf(message.id).windowsForm);
  }
}

// At least `digits` figures, filled with zeros, and more where the number needs them: hex(26) is
// 0x1a, hex(26, 8) is 0x0000001a. The longest result, a full 64-bit number, takes 18 characters
// and the terminator, within the 24.
std::string hex(std::uint64_t number, int digits = 1) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(number));
  return text;
}

// What a message names, in the order its English wording takes them: its name by default.
std::vector<std::string> subjectsOf(const Message& message) {
  switch (message.id) {
    case MessageId::pathNotWanted:
    case MessageId::modifierNotWanted:
    case MessageId::namesDifferOnlyInCase:
    case MessageId::sameLocalName:
      return {message.name, message.otherName};
    case MessageId::malformedAt:
    case MessageId::tailCutOffAt:
    case MessageId::imageCutShort:
      return {message.name, hex(message.position)};
    case MessageId::unknownRecord:
      // The code is held to 32 bits and 8 figures, so that it shows the same digits as %08x does
      // in the Windows form.
      return {message.name, hex(static_cast<std::uint32_t>(message.code), 8),
              hex(message.position)};
    case MessageId::attributesNotRecorded:
    case MessageId::permissionsNotKept:
    case MessageId::stampsNotKept:
    case MessageId::hiddenWritten:
      // The count is the only subject. As it is never empty text, localeText() does not mistake it
      // for a missing name.
      return {std::to_string(message.count)};
    case MessageId::tooManyEntriesToSave:
      return {std::to_string(message.count), std::to_string(kMaxEntries)};
    case MessageId::systemError:
      // The reason is a subject here, placed by the wording itself; localeText() therefore leaves
      // this id out when it appends reasons.
      return {message.name, reasonText(message.error)};
    case MessageId::standardOutputError:
      return {reasonText(message.error)};
    default:
      // Returned even when the name is empty or the wording has no %s: localeText() deals with an
      // empty one, and localeWords() passes over subjects that no placeholder asks for.
      return {message.name};
  }
}

// A message in the locale's language, in the form of the system's tools: "tarvolix: ", what it
// names, the reason, with the system's words for an error the message carries.
std::string localeText(const Message& message, host::StandardStream stream) {
  const char* english = wordsOf(message.id).english;
  // Such texts bring their own beginning and line feeds, so they return before "tarvolix: " and
  // the final line feed are added.
  if (english == nullptr) return windowsFormText(message, stream);
  std::vector<std::string> subjects = subjectsOf(message);
  // The views point into the strings of `subjects`, which therefore has to stay alive and
  // unchanged until localeWords() has returned.
  std::vector<std::string_view> views(subjects.begin(), subjects.end());
  // A message made without its subject is said without it.
  if (!views.empty() && views[0].empty() && std::string_view(english).rfind("%s: ", 0) == 0) {
    // Skips the four characters "%s: " and drops the subject that belongs to them, so that the
    // rest still pair up. From "%s: malformed data at offset %s" with no name remains "malformed
    // data at offset %s" with the offset; were the empty name kept, it would take the offset's
    // place.
    english += 4;
    views.erase(views.begin());
  }
  std::string text = localeWords(english, views, stream);
  // True for an error the wording has not dealt with. The first and the last of the ids excluded
  // already show the reason as a subject, and noImageFound gives advice in its place.
  bool carriesError = !message.error.ok() && message.id != MessageId::systemError &&
                      message.id != MessageId::noImageFound &&
                      message.id != MessageId::standardOutputError;
  // A failed open thus reads, for example, "tarvolix: a.txt: cannot open the local file: No such
  // file or directory".
  if (carriesError) text += ": " + reasonText(message.error);
  return "tarvolix: " + text + "\n";
}

// A message worded for the stream it goes to. (The names it carries were made for standard
// error, where every message that names something goes.)
std::string textFor(const Message& message, host::StandardStream stream) {
  // The form is chosen when the text is made, not when the message is, so a Message holds no
  // wording and can be kept, collected or changed until then.
  return host::messagesFollowLocale() ? localeText(message, stream)
                                      : windowsFormText(message, stream);
}

}  // namespace

// For a message that stands outside a Stop, like the notes that have no exit status. It is worded
// for standard error whatever its id.
std::string textOf(const Message& message) {
  return textFor(message, host::StandardStream::error);
}

std::string textOf(const Stop& stop) {
  // The stream is settled once, by the first message, and all the others are worded for it too.
  // Whoever prints the text has to choose the stream by toStandardOutput() as well, since narrow
  // text may differ between the two.
  host::StandardStream stream =
      toStandardOutput(stop) ? host::StandardStream::output : host::StandardStream::error;
  std::string text;
  for (const Message& message : stop.messages) text += textFor(message, stream);
  return text;
}

// Only text the user asked for goes to standard output. The usage text is not among it: it answers
// a wrong command line, with status 2. A Stop without messages counts as standard error.
bool toStandardOutput(const Stop& stop) {
  if (stop.messages.empty()) return false;
  MessageId id = stop.messages[0].id;
  return id == MessageId::help || id == MessageId::localeHelp || id == MessageId::version;
}

// Looks at the last message only. Of the failures at an offset just tailCutOffAt counts, not
// malformedAt, although both are printed in the same words.
bool dataRanOut(const Stop& stop) {
  return !stop.messages.empty() && (stop.messages.back().id == MessageId::tailEnded ||
                                    stop.messages.back().id == MessageId::tailCutOffAt);
}

// From here to environmentImageNameTooLong() come the errors of the command line and the
// environment, all with status 2. The tokens are shown as they are given here.
Stop badAttributes(const std::string& token) {
  return naming(2, MessageId::badAttributes, token);
}
Stop contradictoryAttributes(const std::vector<std::string>& letters) {
  std::string joined;
  // Puts one space between the tokens and none before the first: "+r" and "-r" become "+r -r".
  for (const std::string& token : letters) joined += (joined.empty() ? "" : " ") + token;
  return naming(2, MessageId::contradictoryAttributes, joined);
}
Stop unknownOption(const std::string& token) {
  return naming(2, MessageId::unknownOption, token);
}
Stop overwriteNotWanted() {
  return stopWith(2, MessageId::overwriteNotWanted);
}
Stop severalPaths(const std::string& token) {
  return naming(2, MessageId::severalPaths, token);
}
Stop severalAttributes(const std::string& token) {
  return naming(2, MessageId::severalAttributes, token);
}
Stop argumentTooLong(const std::string& token) {
  return naming(2, MessageId::argumentTooLong, token);
}
Stop severalImages(const std::string& token) {
  return naming(2, MessageId::severalImages, token);
}
Stop noCommand() {
  return stopWith(2, MessageId::noCommand);
}
Stop pathNotWanted(const std::string& option, const std::string& path) {
  Stop stop = naming(2, MessageId::pathNotWanted, option);
  // The second subject has no parameter in naming(), so it is set afterwards in the one message
  // the Stop holds.
  stop.messages[0].otherName = path;
  return stop;
}
// The modifier is what the message is about, so it comes first and the option second: "%s: %s does
// not take it".
Stop modifierNotWanted(const std::string& modifier, const std::string& option) {
  Stop stop = naming(2, MessageId::modifierNotWanted, modifier);
  stop.messages[0].otherName = option;
  return stop;
}
Stop pathNeeded(const std::string& option) {
  return naming(2, MessageId::pathNeeded, option);
}
Stop pathNotAbsolute(const std::string& path) {
  return naming(2, MessageId::pathNotAbsolute, path);
}
Stop environmentImageNameTooLong() {
  return stopWith(2, MessageId::environmentImageNameTooLong);
}

// The same head as help() prints, but as an error: status 2, and on standard error. The lines are
// kept in UTF-8 until the text is made.
Stop usage(std::string commandLines) {
  Message message{MessageId::usage};
  message.lines = std::move(commandLines);
  return stopWith(2, std::move(message));
}

// Status 0 and standard output, as this was asked for. The two blocks stay apart because a heading
// is set between them when the text is made.
Stop help(std::string commandLines, std::string longOptionLines) {
  Message message{MessageId::help};
  message.lines = std::move(commandLines);
  message.otherLines = std::move(longOptionLines);
  return stopWith(0, std::move(message));
}

// The lines are to be in the form localeHelpText() takes apart: an option, a tab, its English
// description, a line feed.
Stop localeHelp(std::string optionLines) {
  Message message{MessageId::localeHelp};
  message.lines = std::move(optionLines);
  return stopWith(0, std::move(message));
}

Stop version() {
  return stopWith(0, MessageId::version);
}

Stop narrowTextUnavailable(const std::string& codeset, int error) {
  // The second initializer is the message's name, here the codeset that could not be served.
  Message message{MessageId::narrowTextUnavailable, codeset};
  message.error = error;
  return stopWith(2, std::move(message));
}

// The error is kept for the locale's form, which appends the reason. The Windows form of this and
// the next three is a fixed line with neither name nor reason.
Stop localOpenFailed(const std::string& name, host::Status error) {
  Stop stop = naming(2, MessageId::localOpenFailed, name);
  stop.messages[0].error = error;
  return stop;
}
Stop localReadFailed(const std::string& name, host::Status error) {
  Stop stop = naming(2, MessageId::localReadFailed, name);
  stop.messages[0].error = error;
  return stop;
}
Stop localCreateFailed(const std::string& name, host::Status error) {
  Stop stop = naming(2, MessageId::localCreateFailed, name);
  stop.messages[0].error = error;
  return stop;
}
Stop localWriteFailed(const std::string& name, host::Status error) {
  Stop stop = naming(2, MessageId::localWriteFailed, name);
  stop.messages[0].error = error;
  return stop;
}
Stop extractOntoImage(const std::string& name) {
  return naming(2, MessageId::extractOntoImage, name);
}
Stop fileTooLarge(const std::string& name) {
  return naming(2, MessageId::fileTooLarge, name);
}

// Status 1 stands for an answer about what the image holds: a path not there, a name taken, a
// folder not empty. noFileName() and folderNameTooLong() give 2 instead, since there the path
// itself cannot be used.
Stop fileNotFound(const std::string& path) {
  return naming(1, MessageId::fileNotFound, path);
}
Stop folderNotFound(const std::string& path) {
  return naming(1, MessageId::folderNotFound, path);
}
Stop parentNotFound(const std::string& path) {
  return naming(1, MessageId::parentNotFound, path);
}
Stop noFileName(const std::string& path) {
  return naming(2, MessageId::noFileName, path);
}
Stop folderNameTooLong(const std::string& path) {
  return naming(2, MessageId::folderNameTooLong, path);
}
Stop folderOfThatName(const std::string& path) {
  return naming(1, MessageId::folderOfThatName, path);
}
Stop fileOfThatName(const std::string& path) {
  return naming(1, MessageId::fileOfThatName, path);
}
Stop folderExists(const std::string& path) {
  return naming(1, MessageId::folderExists, path);
}
Stop folderNotEmpty(const std::string& path) {
  return naming(1, MessageId::folderNotEmpty, path);
}
// The name is the image's, not that of the entry that found no room. Callers that do not know it
// leave it empty, and the English then starts at "the image would hold".
Stop tooManyEntries(const std::string& imageName) {
  return naming(2, MessageId::tooManyEntries, imageName);
}
// The Windows form has the same words as fileNotFound(); only the English says that a folder is in
// the way and how to remove it.
Stop isAFolder(const std::string& path) {
  return naming(1, MessageId::isAFolder, path);
}

// To be called only for a refused insertion: `error` is dereferenced without a check. `table` must
// still be the one the insertion was tried on, as the index points into it.
Stop insertRefused(const InsertResult& refused, const EntryTable& table, const std::string& path) {
  switch (*refused.error) {
    case InsertError::noParent:
      return parentNotFound(path);
    case InsertError::nameTaken:
      // The index is that of the entry already there, and its kind decides the words: a file in
      // the way gives fileOfThatName(), a folder folderOfThatName(), whatever was to be inserted.
      return table[refused.index].isFile() ? fileOfThatName(path) : folderOfThatName(path);
    case InsertError::tableFull:
      break;
  }
  // The last case leaves the switch for this line, so the function returns a Stop for any value.
  // No image name is known here.
  return tooManyEntries();
}

Stop notAnImageName(const std::string& localName) {
  return naming(2, MessageId::notAnImageName, localName);
}
Stop pathTooLongFor(const std::string& localName) {
  return naming(2, MessageId::pathTooLongFor, localName);
}
// Status 1, unlike the two before it, as with the other messages about a name that is already
// taken.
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
Stop fileTooLargeFor(const std::string& localName) {
  return naming(2, MessageId::fileTooLargeFor, localName);
}
// A bare Message, not a Stop: it has no status, so by itself it neither ends the run nor changes
// how the run exits. The four notes that follow are the same in this.
Message linkNotAdded(const std::string& localName) {
  return Message{MessageId::linkNotAdded, localName};
}
// The count is not checked here or in the three like it; with zero the note would still be made,
// so the caller decides whether there is anything to tell.
Message attributesNotRecorded(std::uint64_t files) {
  Message message{MessageId::attributesNotRecorded};
  message.count = files;
  return message;
}
Message permissionsNotKept(std::uint64_t files) {
  Message message{MessageId::permissionsNotKept};
  message.count = files;
  return message;
}
Message hiddenWritten(std::uint64_t files) {
  Message message{MessageId::hiddenWritten};
  message.count = files;
  return message;
}
Message stampsNotKept(std::uint64_t files) {
  Message message{MessageId::stampsNotKept};
  message.count = files;
  return message;
}

// Writer::report() in local_writing.cpp takes this function by pointer, as it does
// localFileKept(), linkNotFollowed(), notALocalName() and the two of a taken name. They all have
// to keep the form of one const std::string& in and a Stop out.
Stop imageNotReplaced(const std::string& path) {
  return naming(2, MessageId::imageNotReplaced, path);
}
// Status 1 where most failures of writing give 2. The writer keeps the highest status it meets, so
// a run that did no more than keep existing files ends with 1, and one real failure raises it to
// 2.
Stop localFileKept(const std::string& path) {
  return naming(1, MessageId::localFileKept, path);
}
Stop linkNotFollowed(const std::string& path) {
  return naming(2, MessageId::linkNotFollowed, path);
}
Stop sameLocalName(const std::string& path, const std::string& otherPath) {
  Stop stop = naming(2, MessageId::sameLocalName, path);
  stop.messages[0].otherName = otherPath;
  return stop;
}
Stop notALocalName(const std::string& path) {
  return naming(2, MessageId::notALocalName, path);
}
// In contrast to localWriteFailed(), the reason is shown in both forms; windowsFormText() leaves
// it out only when the error is ok.
Stop localWriteFailedFor(const std::string& path, host::Status error) {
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
Stop moveIntoItself(const std::string& path) {
  return naming(2, MessageId::moveIntoItself, path);
}
Stop moveRoot() {
  return stopWith(2, MessageId::moveRoot);
}
Stop pathTooLong(const std::string& path) {
  return naming(2, MessageId::pathTooLong, path);
}
// Status 1, though the refusals of a move around it give 2.
Stop folderHasNoAttributes(const std::string& path) {
  return naming(1, MessageId::folderHasNoAttributes, path);
}

// The counterpart of insertRefused(), with the same conditions: `error` must be set, and the index
// is read only for a taken name, where it is that of the entry in the way. The path is used in
// every answer but moveRoot(), which names nothing.
Stop moveRefused(const MoveResult& refused, const EntryTable& table, const std::string& path) {
  switch (*refused.error) {
    case MoveError::noParent:
      return parentNotFound(path);
    case MoveError::nameTaken:
      return table[refused.index].isFile() ? fileOfThatName(path) : folderOfThatName(path);
    case MoveError::intoItself:
      return moveIntoItself(path);
    case MoveError::root:
      return moveRoot();
    case MoveError::pathTooLong:
      break;
  }
  return pathTooLong(path);
}

namespace {

// A line of --dry-run: the tool's word for what would be done, then the name.
std::string doing(std::string_view utf8Word, const char* englishWord,
                  const std::string& narrowName) {
  // These lines go to standard output, so they have no "tarvolix: " in front, and the name must be
  // narrow text made for that stream. pathName() and localName() below make theirs for standard
  // error.
  if (host::messagesFollowLocale()) {
    return localeWords(englishWord, {}, host::StandardStream::output) + narrowName + "\n";
  }
  return narrow(utf8Word, host::StandardStream::output) + narrowName + "\n";
}

}  // namespace

std::string wouldAdd(const std::string& path) {
  return doing("追加: ", english("add: "), path);
}
std::string wouldReplace(const std::string& path) {
  return doing("置換: ", english("replace: "), path);
}
std::string wouldMove(const std::string& path, const std::string& newPath) {
  return doing("移動: ", english("move: "), path + " -> " + newPath);
}
std::string wouldChangeAttributes(const std::string& path, std::uint32_t from, std::uint32_t to) {
  char change[32];
  // Eight figures each, so that the paths line up: from 0x20 to 0x21 gives "00000020 -> 00000021
  // ". That is 21 characters and the terminator, within the 32.
  std::snprintf(change, sizeof change, "%08x -> %08x ", from, to);
  return doing("アトリビュート変更: ", english("attributes: "), change + path);
}
std::string wouldWrite(const std::string& localPath) {
  return doing("書き出し: ", english("write: "), localPath);
}
std::string wouldLeaveOut(const std::string& path) {
  return doing("除外: ", english("leave out: "), path);
}

std::string imageWhole(std::size_t folders, std::size_t files, std::uint64_t bytes,
                       std::size_t keys, std::size_t values, std::size_t databases) {
  if (host::messagesFollowLocale()) {
    // The strings need a variable of their own because localeWords() is given only views of them.
    // Their order is that of the %s in the text.
    std::vector<std::string> numbers = {std::to_string(folders), std::to_string(files),
                                        std::to_string(bytes),   std::to_string(keys),
                                        std::to_string(values),  std::to_string(databases)};
    return localeWords(english("whole: %s folders, %s files (%s bytes), %s registry keys, %s "
                               "values, %s databases"),
                       std::vector<std::string_view>(numbers.begin(), numbers.end()),
                       host::StandardStream::output) +
           "\n";
  }
  // The words take a little over 100 bytes in UTF-8, and each of the six numbers at most 20
  // digits, so the longest line fits in the 256. Longer words would need this reckoned again.
  char text[256];
  std::snprintf(text, sizeof text,
                "正常: フォルダ %zu, ファイル %zu (%llu バイト), レジストリのキー %zu, 値 %zu, "
                "データベース %zu\n",
                folders, files, static_cast<unsigned long long>(bytes), keys, values, databases);
  return narrow(text, host::StandardStream::output);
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
  // Not marked for the catalogs: the header reads the same in both forms.
  return narrow("attr  hex             size  last write           path\n",
                host::StandardStream::output);
}

namespace {

// Makes the message for each kind of failure, mostly without the image's name, which imageError()
// adds. Like the other switches over an enumeration here it has no default; the last case leaves
// it for the final return.
Stop unnamedImageError(const ImageError& error, const std::string& imageName) {
  switch (error.kind) {
    case ImageErrorKind::notAnImage:
      return stopWith(2, MessageId::notAnImage);
    case ImageErrorKind::endOfData:
      return stopWith(2, MessageId::imageEndsEarly);
    case ImageErrorKind::readFailed:
    case ImageErrorKind::writeFailed:
      // The one case that passes the name on at once: fileError() picks the message by the kind of
      // the system error, and each of its messages is about the named file.
      return fileError(2, imageName, error.systemError);
    case ImageErrorKind::malformed:
      return at(MessageId::malformedAt, error.position);
    case ImageErrorKind::tailCutOff:
      return at(MessageId::tailCutOffAt, error.position);
    case ImageErrorKind::unknownRecord: {
      Stop stop = at(MessageId::unknownRecord, error.position);
      // at() sets only the offset, so the record's type is added to the message it made.
      stop.messages[0].code = error.code;
      return stop;
    }
    case ImageErrorKind::tooManyEntries:
      return tooManyEntries();
    case ImageErrorKind::imageChanged:
      return stopWith(2, MessageId::imageChanged);
    case ImageErrorKind::sourceOpenFailed:
      // Made without a name, and left so by imageError(): the file that failed is a local one, and
      // the image's name would point to the wrong place.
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

}  // namespace

Stop imageError(const ImageError& error, const std::string& imageName) {
  Stop stop = unnamedImageError(error, imageName);
  // What the image holds is told of the image; a local file's failure names no image.
  bool local = error.kind == ImageErrorKind::sourceOpenFailed ||
               error.kind == ImageErrorKind::sourceReadFailed;
  for (Message& message : stop.messages) {
    // Only an empty name is filled in, so what fileError() named stays. Malformed data at offset
    // 416 of Backup.dat then reads "tarvolix: Backup.dat: malformed data at offset 0x1a0".
    if (message.name.empty() && !local) message.name = imageName;
  }
  return stop;
}

// No kind of ImageError leads to this message; a caller that knows the image was cut short asks
// for it in place of imageError().
Stop imageCutShort(std::uint64_t position, const std::string& imageName) {
  Stop stop = at(MessageId::imageCutShort, position);
  stop.messages[0].name = imageName;
  return stop;
}

Stop noImageFound(const std::string& name, const host::Status& error) {
  Stop stop = naming(2, MessageId::noImageFound, name);
  // Kept for the Windows form, which prints the reason; the English leaves it out.
  stop.messages[0].error = error;
  return stop;
}

// Control characters are masked only when standard error is a terminal, where they could act on
// it; in a file or a pipe the name keeps them. Writer::shownPath() in local_writing.cpp follows
// the same rule but asks for the terminal once for each Writer.
std::string pathName(std::u16string_view path) {
  return host::shownFromWide(
      shownText(path, host::standardErrorIsTerminal() ? Controls::masked : Controls::kept),
      host::StandardStream::error);
}

std::string localName(const host::LocalName& name) {
  return host::shownLocalName(name, host::StandardStream::error);
}

// main() makes this after the run and raises an exit status of 0 or 1 to the 2 given here, so
// output that was not written whole does not pass as success.
Stop standardOutputError(host::Status error) {
  Message message{MessageId::standardOutputError};
  message.error = error;
  return stopWith(2, std::move(message));
}

// Turns a system failure into the message that fits its kind. The status given is used for every
// kind but fileInUse, where fileInUse() sets 2 itself.
Stop fileError(int status, const std::string& name, const host::Status& error) {
  switch (error.kind()) {
    case host::StatusKind::fileInUse:
      return fileInUse(name);
    case host::StatusKind::imageBusy:
      return naming(status, MessageId::imageBusy, name);
    case host::StatusKind::imageReplaced:
      return naming(status, MessageId::imageReplaced, name);
    case host::StatusKind::notRegular:
      return naming(status, MessageId::imageNotRegular, name);
    case host::StatusKind::lockNameTaken:
      return naming(status, MessageId::lockNameTaken, name);
    // The declaration below stands here without braces because no label follows it. A case added
    // after this one would jump past its initialization, which does not compile, so new cases go
    // above.
    default:
      Stop stop = naming(status, MessageId::systemError, name);
      stop.messages[0].error = error;
      return stop;
  }
}

Stop newImageKept(Stop failure, const std::string& keptName) {
  // Added after the failure, whose status and first message stay, so the stream the text goes to
  // stays too. dataRanOut() looks at the last message and no longer sees the failure once this has
  // been added.
  failure.messages.push_back(Message{MessageId::newImageKept, keptName});
  return failure;
}

Stop fileInUse(const std::string& name) {
  return naming(2, MessageId::fileInUse, name);
}

// Making the message and its text needs memory itself, so main() does it at the start and keeps
// the text. The status is the one main() also passes to _Exit().
Stop outOfMemory() {
  return stopWith(kOutOfMemoryStatus, MessageId::outOfMemory);
}

std::string_view outOfMemoryAtStart() {
  // A literal, so nothing is allocated, and ASCII, so nothing has to be converted: main() falls
  // back on it while the locale's text has not been made. It must bring its own prefix and line
  // feed, as it does not go through textOf().
  return "tarvolix: out of memory\n";
}

}  // namespace tarvolix::messages
