// The tool's messages: the Stop of each failure, with its row's exit status, and the words of
// each, filled in from its row (message_table.cpp) with what it names, printed as narrow text.
#include "tool/messages.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/console.h"
#include "host/files.h"
#include "host/message_language.h"
#include "host/narrow_text.h"
#include "tool/locale_words.h"
#include "tool/message_table.h"
#include "tool/shown_text.h"

namespace tarvolix::messages {

namespace {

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

// The lines of the options in the locale's words, laid out in two columns.
std::string optionColumns(const std::string& optionLines, host::StandardStream stream) {
  std::string text;
  auto line = [&text, stream](std::string_view lead, const char* words) {
    text.append(lead);
    text += localeWords(words, {}, stream);
    text += '\n';
  };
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
  return text;
}

// -? in the locale's words: the head, the options with a letter, where the rest is told.
std::string localeUsageText(const std::string& optionLines, host::StandardStream stream) {
  std::string text =
      localeWords(english("Usage: tarvolix [IMAGE] OPTION [PATH [ATTR]]"), {}, stream);
  text += "\n\n" + optionColumns(optionLines, stream) + "\n";
  text += localeWords(english("tarvolix --help lists every option, with examples."), {}, stream);
  return text + "\n";
}

// --help in the locale's words: the lines of the options between the head and the examples
// and exit statuses.
std::string localeHelpText(const std::string& optionLines, host::StandardStream stream) {
  std::string text;
  auto line = [&text, stream](std::string_view lead, const char* words) {
    text.append(lead);
    text += localeWords(words, {}, stream);
    text += '\n';
  };
  line("", english("Usage: tarvolix [IMAGE] OPTION [PATH [ATTR]]"));
  line("", english("Lists, extracts from and edits the backup image of a handheld (Backup.dat)."));
  text += '\n';
  text += optionColumns(optionLines, stream);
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

namespace {

std::string hex(std::uint64_t number, int digits, bool prefixed) {
  char text[24];
  std::snprintf(text, sizeof text, prefixed ? "0x%0*llx" : "%0*llx", digits,
                static_cast<unsigned long long>(number));
  return text;
}

// What a message names, as its words take them in the Windows tool's form (`windows`) or in
// English: its shape's subjects, in their order.
std::vector<std::string> subjectsOf(const Message& message, bool windows) {
  const std::string& name = message.name;
  switch (rowOf(message.id).shape) {
    case MessageShape::name:
      if (!windows) return {name};
      return {name, message.error.ok() ? std::string() : ": " + reasonText(message.error)};
    case MessageShape::twoNames:
      return {name, message.otherName};
    case MessageShape::nameAndReason:
      return {name, reasonText(message.error)};
    case MessageShape::reason:
      return {reasonText(message.error)};
    case MessageShape::position:
      if (windows) return {hex(message.position, 1, false)};
      return {name, hex(message.position, 1, true)};
    case MessageShape::record: {
      auto code = static_cast<std::uint32_t>(message.code);
      if (windows) return {hex(code, 8, false), hex(message.position, 1, false)};
      return {name, hex(code, 8, true), hex(message.position, 1, true)};
    }
    case MessageShape::number:
      return {std::to_string(message.count)};
    case MessageShape::numberOfMost:
      return {std::to_string(message.count), std::to_string(kMaxEntries)};
    case MessageShape::usageText:
    case MessageShape::helpText:
    case MessageShape::localeHelpText:
    case MessageShape::localeUsageText:
      break;
  }
  return {};
}

// A message in the Windows tool's own words.
std::string windowsFormText(const Message& message, host::StandardStream stream) {
  const MessageRow& row = rowOf(message.id);
  switch (row.shape) {
    case MessageShape::usageText:
      return usageText(message.lines, stream);
    case MessageShape::helpText:
      return usageText(message.lines, stream) +
             narrow("\n長いオプション:\n" + message.otherLines, stream);
    case MessageShape::localeHelpText:
      return localeHelpText(message.lines, stream);
    case MessageShape::localeUsageText:
      return localeUsageText(message.lines, stream);
    default: {
      std::vector<std::string> subjects = subjectsOf(message, true);
      return filledIn(narrow(row.windows, stream),
                      std::vector<std::string_view>(subjects.begin(), subjects.end()));
    }
  }
}

// A message in the locale's language, in the form of the system's tools: "tarvolix: ", what it
// names, the reason, with the system's words for an error the message carries.
std::string localeText(const Message& message, host::StandardStream stream) {
  const MessageRow& row = rowOf(message.id);
  const char* english = row.english;
  if (english == nullptr) return windowsFormText(message, stream);
  std::vector<std::string> subjects = subjectsOf(message, false);
  std::vector<std::string_view> views(subjects.begin(), subjects.end());
  // A message made without its subject is said without it.
  if (!views.empty() && views[0].empty() && std::string_view(english).rfind("%s: ", 0) == 0) {
    english += 4;
    views.erase(views.begin());
  }
  std::string text = localeWords(english, views, stream);
  bool reasonApart = row.shape != MessageShape::nameAndReason && row.shape != MessageShape::reason;
  if (reasonApart && !message.error.ok()) text += ": " + reasonText(message.error);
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

Message message(MessageId id, std::string name) {
  Message made{id};
  made.name = std::move(name);
  return made;
}
Message message(MessageId id, std::string name, std::string otherName) {
  Message made = message(id, std::move(name));
  made.otherName = std::move(otherName);
  return made;
}
Message message(MessageId id, std::string name, host::Status error) {
  Message made = message(id, std::move(name));
  made.error = std::move(error);
  return made;
}
Message counting(MessageId id, std::uint64_t count) {
  Message made{id};
  made.count = count;
  return made;
}

Stop stop(Message told) {
  int status = rowOf(told.id).status;
  return Stop{status, {std::move(told)}};
}
Stop stop(MessageId id, std::string name) {
  return stop(message(id, std::move(name)));
}
Stop stop(MessageId id, std::string name, std::string otherName) {
  return stop(message(id, std::move(name), std::move(otherName)));
}
Stop stop(MessageId id, std::string name, host::Status error) {
  return stop(message(id, std::move(name), std::move(error)));
}

Stop contradictoryAttributes(const std::vector<std::string>& letters) {
  std::string joined;
  for (const std::string& token : letters) joined += (joined.empty() ? "" : " ") + token;
  return stop(MessageId::contradictoryAttributes, joined);
}

Stop usage(std::string commandLines) {
  Message made{MessageId::usage};
  made.lines = std::move(commandLines);
  return stop(std::move(made));
}

Stop help(std::string commandLines, std::string longOptionLines) {
  Message made{MessageId::help};
  made.lines = std::move(commandLines);
  made.otherLines = std::move(longOptionLines);
  return stop(std::move(made));
}

Stop localeHelp(std::string optionLines) {
  Message made{MessageId::localeHelp};
  made.lines = std::move(optionLines);
  return stop(std::move(made));
}

Stop localeUsage(std::string optionLines) {
  Message made{MessageId::localeUsage};
  made.lines = std::move(optionLines);
  return stop(std::move(made));
}

Stop narrowTextUnavailable(const std::string& codeset, int error) {
  return stop(MessageId::narrowTextUnavailable, codeset, host::Status(error));
}

Stop insertRefused(const InsertResult& refused, const EntryTable& table, const std::string& path) {
  switch (*refused.error) {
    case InsertError::noParent:
      return stop(MessageId::parentNotFound, path);
    case InsertError::nameTaken:
      return stop(
          table[refused.index].isFile() ? MessageId::fileOfThatName : MessageId::folderOfThatName,
          path);
    case InsertError::tableFull:
      break;
  }
  return stop(MessageId::tooManyEntries);
}

Stop moveRefused(const MoveResult& refused, const EntryTable& table, const std::string& path) {
  switch (*refused.error) {
    case MoveError::noParent:
      return stop(MessageId::parentNotFound, path);
    case MoveError::nameTaken:
      return stop(
          table[refused.index].isFile() ? MessageId::fileOfThatName : MessageId::folderOfThatName,
          path);
    case MoveError::intoItself:
      return stop(MessageId::moveIntoItself, path);
    case MoveError::root:
      return stop(MessageId::moveRoot);
    case MoveError::pathTooLong:
      break;
  }
  return stop(MessageId::pathTooLong, path);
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
    std::vector<std::string> numbers = {std::to_string(folders), std::to_string(files),
                                        std::to_string(bytes),   std::to_string(keys),
                                        std::to_string(values),  std::to_string(databases)};
    return localeWords(english("whole: %s folders, %s files (%s bytes), %s registry keys, %s "
                               "values, %s databases"),
                       std::vector<std::string_view>(numbers.begin(), numbers.end()),
                       host::StandardStream::output) +
           "\n";
  }
  char text[256];
  std::snprintf(text, sizeof text,
                "正常: フォルダ %zu, ファイル %zu (%llu バイト), レジストリのキー %zu, 値 %zu, "
                "データベース %zu\n",
                folders, files, static_cast<unsigned long long>(bytes), keys, values, databases);
  return narrow(text, host::StandardStream::output);
}

std::string listHeader() {
  if (host::messagesFollowLocale()) {
    // TRANSLATORS: the heads of --list's columns, each over its column: 4 columns of
    // attribute letters, 2 spaces, 8 of hex, a size right-aligned in 12, 2 spaces, a stamp of
    // 19, 2 spaces, the path (a wide character takes two columns).
    return localeWords(english("attr  hex             size  last write           path"), {},
                       host::StandardStream::output) +
           "\n";
  }
  return narrow("属性  16進          サイズ  最終更新             パス\n",
                host::StandardStream::output);
}

namespace {

// A message about the image at `position`, in its stream, its file or its tail.
Stop at(MessageId id, std::uint64_t position) {
  Message made{id};
  made.position = position;
  return stop(std::move(made));
}

Stop unnamedImageError(const ImageError& error, const std::string& imageName) {
  switch (error.kind) {
    case ImageErrorKind::notAnImage:
      return stop(MessageId::notAnImage);
    case ImageErrorKind::endOfData:
      return stop(MessageId::imageEndsEarly);
    case ImageErrorKind::readFailed:
    case ImageErrorKind::writeFailed:
      return fileError(2, imageName, error.systemError);
    case ImageErrorKind::malformed:
      return at(MessageId::malformedAt, error.position);
    case ImageErrorKind::tailCutOff:
      return at(MessageId::tailCutOffAt, error.position);
    case ImageErrorKind::unknownRecord: {
      Stop record = at(MessageId::unknownRecord, error.position);
      record.messages[0].code = error.code;
      return record;
    }
    case ImageErrorKind::tooManyEntries:
      return stop(MessageId::tooManyEntries);
    case ImageErrorKind::imageChanged:
      return stop(MessageId::imageChanged);
    case ImageErrorKind::sourceOpenFailed:
      return stop(MessageId::localOpenFailed);
    case ImageErrorKind::sourceReadFailed:
      return stop(MessageId::localReadFailed);
    case ImageErrorKind::tailEnded:
      return stop(MessageId::tailEnded);
    case ImageErrorKind::tailHasExtraData:
      return stop(MessageId::tailHasExtraData);
    case ImageErrorKind::tableOutOfOrder:
      break;
  }
  return stop(MessageId::tableOutOfOrder);
}

}  // namespace

Stop imageError(const ImageError& error, const std::string& imageName) {
  Stop told = unnamedImageError(error, imageName);
  // What the image holds is told of the image; a local file's failure names no image.
  bool local = error.kind == ImageErrorKind::sourceOpenFailed ||
               error.kind == ImageErrorKind::sourceReadFailed;
  for (Message& each : told.messages) {
    if (each.name.empty() && !local) each.name = imageName;
  }
  return told;
}

Stop imageCutShort(std::uint64_t position, const std::string& imageName) {
  Stop cut = at(MessageId::imageCutShort, position);
  cut.messages[0].name = imageName;
  return cut;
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
  // On a terminal, shown as image paths are, its controls masked; elsewhere its own bytes.
  if (host::standardErrorIsTerminal()) return pathName(name.wide());
  return host::shownLocalName(name, host::StandardStream::error);
}

Stop fileError(int status, const std::string& name, const host::Status& error) {
  MessageId id = MessageId::systemError;
  switch (error.kind()) {
    case host::StatusKind::fileInUse:
      return stop(MessageId::fileInUse, name);
    case host::StatusKind::imageBusy:
      id = MessageId::imageBusy;
      break;
    case host::StatusKind::imageReplaced:
      id = MessageId::imageReplaced;
      break;
    case host::StatusKind::notRegular:
      id = MessageId::imageNotRegular;
      break;
    case host::StatusKind::lockNameTaken:
      id = MessageId::lockNameTaken;
      break;
    default:
      break;
  }
  // The host's own reasons are the message itself; the system's is worded beside the name.
  Stop failed = id == MessageId::systemError ? stop(id, name, error) : stop(id, name);
  failed.status = status;
  return failed;
}

Stop newImageKept(Stop failure, const std::string& keptName) {
  failure.messages.push_back(message(MessageId::newImageKept, keptName));
  return failure;
}

std::string_view outOfMemoryAtStart() {
  // A literal, so nothing is allocated, and ASCII, so nothing has to be converted: main() falls
  // back on it while the locale's text has not been made. It must bring its own prefix and line
  // feed, as it does not go through textOf().
  return "tarvolix: out of memory\n";
}

}  // namespace tarvolix::messages
