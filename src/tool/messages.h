// Every message the tool prints, made here with the names and numbers it carries and worded
// here from its row (message_table.cpp) when the run prints it: the command-line errors, the
// file and folder commands' refusals, the image's faults and the answers of -?, --help and
// --version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/local_name.h"
#include "host/status.h"
#include "image/entry_table.h"
#include "image/image_error.h"
#include "tool/stop.h"

namespace tarvolix::messages {

// The words of a message, and of everything a stop tells, as the tool prints them: narrow
// text (code page 932 on Windows, the locale's text elsewhere).
std::string textOf(const Message& message);
std::string textOf(const Stop& stop);
// What the stop tells goes to standard output: an answer the user asked for, not a failure.
bool toStandardOutput(const Stop& stop);
// The data ran out before what was being read did. On an image cut short that is the cut
// itself, which the run reports in its own words instead.
bool dataRanOut(const Stop& stop);

// A message and the stop that tells it, with its row's exit status (message_table.cpp): it
// names `name` (and `otherName`), as messages name them: an image path through pathName(), a
// local name through localName() or as typed, an option as typed, the image's name; empty
// where it names none. `error` is the system's reason, where there is one.
Message message(MessageId id, std::string name = {});
Message message(MessageId id, std::string name, std::string otherName);
Message message(MessageId id, std::string name, host::Status error);
// A note that carries a number of files (or entries).
Message counting(MessageId id, std::uint64_t count);
Stop stop(Message message);
Stop stop(MessageId id, std::string name = {});
Stop stop(MessageId id, std::string name, std::string otherName);
Stop stop(MessageId id, std::string name, host::Status error);

// Attribute letters that set and clear one attribute at once ("+r -r").
Stop contradictoryAttributes(const std::vector<std::string>& letters);
// The usage text of -?, with the commands' lines (UTF-8) between its head and its foot, on
// standard error with status 2.
Stop usage(std::string commandLines);
// The text of --help: the usage text, then the list of long options.
Stop help(std::string commandLines, std::string longOptionLines);
// The text of --help where the messages follow the locale: every option with a line of its
// own (`optionLines`: each option as typed, a tab, what it does in English), examples and the
// exit statuses, on standard output with status 0.
Stop localeHelp(std::string optionLines);
// The text of -? where the messages follow the locale: its head, the lines of the options
// with a letter, and where --help is, on standard error with status 2.
Stop localeUsage(std::string optionLines);
// The locale's codeset asks for code page 932 and the C library cannot convert it (`error`,
// an errno value): in plain ASCII, the one encoding that can still be trusted then.
Stop narrowTextUnavailable(const std::string& codeset, int error);
// Why `table` refused an insertion, naming what holds a taken name.
Stop insertRefused(const InsertResult& refused, const EntryTable& table,
                   const std::string& path = {});
// Why `table` refused a move, naming what holds a taken name.
Stop moveRefused(const MoveResult& refused, const EntryTable& table, const std::string& path = {});

// The lines of --dry-run and --verbose on standard output, each ending with a line feed.
std::string wouldAdd(const std::string& path);
std::string wouldReplace(const std::string& path);
std::string wouldMove(const std::string& path, const std::string& newPath);
std::string wouldChangeAttributes(const std::string& path, std::uint32_t from, std::uint32_t to);
std::string wouldWrite(const std::string& localPath);
std::string wouldLeaveOut(const std::string& path);
// --test: the line for a whole image, and the problems it can find besides the load's.
std::string imageWhole(std::size_t folders, std::size_t files, std::uint64_t bytes,
                       std::size_t keys, std::size_t values, std::size_t databases);
// --list: its header line.
std::string listHeader();

// The image: what the reader, the writer or the registry dump met in the image named
// `imageName`.
Stop imageError(const ImageError& error, const std::string& imageName);
// The image ends inside a compressed group, at file offset `position`: a copy cut short.
Stop imageCutShort(std::uint64_t position, const std::string& imageName = {});
// The perror form: the file name, ": ", the system's text for the error, a line feed; for a
// file in use, MessageId::fileInUse (status 2). The image file's own checks (held by another
// editing run, replaced since it was read, not a regular file) are told in the same form.
Stop fileError(int status, const std::string& name, const host::Status& error);
// An image path as messages name it: shown text (host::shownFromWide), control characters
// shown as '?' where standard error is a terminal.
std::string pathName(std::u16string_view path);
// A local file or folder name as messages name it (host::shownLocalName()); on a terminal
// with its control characters shown as pathName() shows them.
std::string localName(const host::LocalName& name);
// A failure after which the complete new image was kept under `keptName`: the failure's
// message, then where the new image is.
Stop newImageKept(Stop failure, const std::string& keptName);

// A run that found no memory for what it needed stops with this status.
inline constexpr int kOutOfMemoryStatus = 2;
// Its message before the locale's text is known (or when memory ran out while learning it):
// plain ASCII, which every encoding shows alike.
std::string_view outOfMemoryAtStart();

}  // namespace tarvolix::messages
