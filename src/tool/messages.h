// Every message the tool prints, each chosen here with its exit status and the names and
// numbers it carries, and worded here when the run prints it: the command-line errors, the
// file and folder commands' refusals, the image's faults and the answers of -?, --help and
// --version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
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

// The command line.
Stop badAttributes(const std::string& token = {});
// Attribute letters that set and clear one attribute at once ("+r -r").
Stop contradictoryAttributes(const std::vector<std::string>& letters);
Stop unknownOption(const std::string& token = {});
// --overwrite given to a command other than --extract.
Stop overwriteNotWanted();
Stop severalPaths(const std::string& token = {});
Stop severalAttributes(const std::string& token = {});
Stop argumentTooLong(const std::string& token = {});
Stop severalImages(const std::string& token = {});
Stop noCommand();
// `option` was given the path `path`, which it does not take.
Stop pathNotWanted(const std::string& option = {}, const std::string& path = {});
// A word that changes a command (--dry-run, --verbose, --exclude), given before a command that
// does not take it.
Stop modifierNotWanted(const std::string& modifier, const std::string& option);
Stop pathNeeded(const std::string& option = {});
Stop pathNotAbsolute(const std::string& path = {});
Stop environmentImageNameTooLong();
// The usage text of -?, with the commands' lines (UTF-8) between its head and its foot, on
// standard error with status 2.
Stop usage(std::string commandLines);
// The text of --help: the usage text, then the list of long options.
Stop help(std::string commandLines, std::string longOptionLines);
// The text of --help where the messages follow the locale: every option with a line of its
// own (`optionLines`: each option as typed, a tab, what it does in English), examples and the
// exit statuses, on standard output with status 0.
Stop localeHelp(std::string optionLines);
// The text of --version: the tool's name and version.
Stop version();
// The locale's codeset asks for code page 932 and the C library cannot convert it (`error`,
// an errno value): in plain ASCII, the one encoding that can still be trusted then.
Stop narrowTextUnavailable(const std::string& codeset, int error);

// Local files.
// Each names the local file, with the system's reason where there is one (`error` not 0).
Stop localOpenFailed(const std::string& name = {}, host::Status error = {});
Stop localReadFailed(const std::string& name = {}, host::Status error = {});
// A local file larger than an entry can hold (2 GiB - 1 bytes).
Stop fileTooLarge(const std::string& name);
Stop localCreateFailed(const std::string& name = {}, host::Status error = {});
Stop localWriteFailed(const std::string& name = {}, host::Status error = {});
// -x would put the file in place of the image it reads, or of a link to it.
Stop extractOntoImage(const std::string& name = {});

// The table.
// Each names the image path concerned (pathName()).
Stop fileNotFound(const std::string& path = {});
Stop folderNotFound(const std::string& path = {});
Stop parentNotFound(const std::string& path = {});
Stop noFileName(const std::string& path = {});
Stop folderNameTooLong(const std::string& path = {});
Stop folderOfThatName(const std::string& path = {});
Stop fileOfThatName(const std::string& path = {});
Stop folderExists(const std::string& path = {});
Stop folderNotEmpty(const std::string& path = {});
// The image named `imageName` would hold more entries than an image may.
Stop tooManyEntries(const std::string& imageName = {});
// -d of a folder: a file's absence in the Windows tool's words, a folder and -r in the others.
Stop isAFolder(const std::string& path);
// Why `table` refused an insertion, naming what holds a taken name.
Stop insertRefused(const InsertResult& refused, const EntryTable& table,
                   const std::string& path = {});

// Whole trees, each naming the local name or the image path concerned (narrow text). Either
// way, a name whose place a folder or a file of that name holds:
Stop folderOfThatNameFor(const std::string& name);
Stop fileOfThatNameFor(const std::string& name);
// Adding:
Stop notAnImageName(const std::string& localName);
Stop pathTooLongFor(const std::string& localName);
Stop namesDifferOnlyInCase(const std::string& localName, const std::string& otherLocalName);
Stop localOpenFailedFor(const std::string& localName);
Stop localReadFailedFor(const std::string& localName);
Stop fileTooLargeFor(const std::string& localName);
// A line on standard error that does not stop the run.
Message linkNotAdded(const std::string& localName);
// Said once after --extract: the local file system kept no record of attributes and creation
// stamps for this many files.
Message attributesNotRecorded(std::uint64_t files);
// Extracting: the file system written to could not give `files` files their permission bits
// (the read-only attribute), or their stamps; each said once, at the end.
Message permissionsNotKept(std::uint64_t files);
Message stampsNotKept(std::uint64_t files);
// Extracting where hidden and system files are left out of listings: `files` such were
// written; said once, at the end.
Message hiddenWritten(std::uint64_t files);
// Extracting: the line for an entry not written, with the status it gives the run.
Stop localFileKept(const std::string& path);
// A file of the image that would take the place of the image being read.
Stop imageNotReplaced(const std::string& path);
Stop linkNotFollowed(const std::string& path);
Stop notALocalName(const std::string& path);
// With the system's reason for it, where there is one (`error` not 0).
Stop localWriteFailedFor(const std::string& path, host::Status error = {});
// The local folder takes `path` and `otherPath`, written earlier in the same run, for one name
// (it folds more letters than the image does): status 2.
Stop sameLocalName(const std::string& path, const std::string& otherPath);

// The everyday commands.
Stop patternNeeded();     // --exclude without its pattern
Stop attributesNeeded();  // --attributes without a value
Stop moveIntoItself(const std::string& path = {});
Stop moveRoot();
Stop pathTooLong(const std::string& path = {});
Stop folderHasNoAttributes(const std::string& path = {});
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
Stop tooManyEntriesToSave(std::size_t entries);
Stop tableWouldNotSave(const std::string& path);
// --list: its header line.
std::string listHeader();

// The image: what the reader, the writer or the registry dump met in the image named
// `imageName`.
Stop imageError(const ImageError& error, const std::string& imageName);
// The image ends inside a compressed group, at file offset `position`: a copy cut short.
Stop imageCutShort(std::uint64_t position, const std::string& imageName = {});
// The perror form: the file name, ": ", the system's text for the error, a line feed; for a
// file in use, fileInUse(). The image file's own checks (held by another editing run,
// replaced since it was read, not a regular file) are told in the same form.
Stop fileError(int status, const std::string& name, const host::Status& error);
// The image chosen by default (Backup.dat here) could not be opened, and no image was named:
// the perror form in the Windows tool's words, the three ways to name one in the others.
Stop noImageFound(const std::string& name, const host::Status& error);
// An image path as messages name it: shown text (host::shownFromWide), control characters
// shown as '?' where standard error is a terminal.
std::string pathName(std::u16string_view path);
// A local file or folder name as messages name it (host::shownLocalName()).
std::string localName(const host::LocalName& name);
// Standard output could not take what the run printed.
Stop standardOutputError(host::Status error);
// A file that another process holds open, once the host's short wait for it is over: the
// file name and the tool's own words, status 2.
Stop fileInUse(const std::string& name);
// A failure after which the complete new image was kept under `keptName`: the failure's
// message, then where the new image is.
Stop newImageKept(Stop failure, const std::string& keptName);

// A run that found no memory for what it needed.
Stop outOfMemory();
inline constexpr int kOutOfMemoryStatus = 2;
// The same before the locale's text is known (or when memory ran out while learning it):
// plain ASCII, which every encoding shows alike.
std::string_view outOfMemoryAtStart();

}  // namespace tarvolix::messages
