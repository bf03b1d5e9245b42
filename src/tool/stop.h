// How a run ends before its normal finish, and what it tells its user there, not yet worded:
// which messages, with the names and numbers they carry, and the exit status. messages.cpp
// words them when the run prints them. Every part of the tool reports failures this way
// instead of exiting, and so do the commands that only answer (--help, -e).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/status.h"

namespace tarvolix {

// Every message the tool can print; message_table.cpp holds the row of each.
enum class MessageId : std::uint8_t {
  // The command line, and the answers given at once.
  badAttributes,
  unknownOption,
  longOptionOneDash,   // `name`: the token; `otherName`: the long option it stands for
  overwriteNotWanted,  // --overwrite on a line without --extract
  severalPaths,
  severalAttributes,
  argumentTooLong,
  severalImages,
  noCommand,
  pathNotWanted,
  modifierNotWanted,
  contradictoryAttributes,
  pathNeeded,
  pathNotAbsolute,
  environmentImageNameTooLong,
  usage,        // `lines`: the commands' lines of the usage text
  help,         // `lines`: the same, then `otherLines`: the long options' lines
  localeHelp,   // `lines`: each option as typed, a tab, what it does in English
  localeUsage,  // the same for the options with a letter: -? where messages follow the locale
  version,
  narrowTextUnavailable,  // `name`: the locale's codeset; `error`
  // Local files.
  localOpenFailed,
  localReadFailed,
  fileTooLarge,  // a local file over the 2 GiB - 1 bytes an entry holds
  localCreateFailed,
  localWriteFailed,
  extractOntoImage,
  // The table.
  fileNotFound,
  isAFolder,  // -d of a folder
  folderNotFound,
  parentNotFound,
  noFileName,
  folderNameTooLong,
  folderOfThatName,
  fileOfThatName,
  folderExists,
  folderNotEmpty,
  tooManyEntries,
  // Whole trees, each naming `name`, a local name or an image path.
  folderOfThatNameFor,
  fileOfThatNameFor,
  notAnImageName,
  pathTooLongFor,
  namesDifferOnlyInCase,  // and `otherName`
  localOpenFailedFor,
  localReadFailedFor,
  fileTooLargeFor,  // a local file of a tree over the 2 GiB - 1 bytes an entry holds
  linkNotAdded,
  attributesNotRecorded,  // `count`: files written without their record
  permissionsNotKept,     // `count`: files written without their permission bits
  hiddenWritten,          // `count`: files written hidden or system, which listings leave out
  stampsNotKept,          // `count`: files written without their stamps
  localFileKept,
  imageNotReplaced,
  linkNotFollowed,
  notALocalName,
  sameLocalName,        // and `otherName`: both reach one local file
  localFolderRefuses,   // the local folder, `otherName` the entry, `error`: nothing made there
  heldTwiceNotWritten,  // and `otherName`, the first entry of the path, written in its place
  heldTwice,            // and `otherName`, the first entry of the path, which lookups find
  localWriteFailedFor,
  // The everyday commands.
  patternNeeded,
  attributesNeeded,
  moveIntoItself,
  moveRoot,
  pathTooLong,
  folderHasNoAttributes,
  tooManyEntriesToSave,  // `count`
  tableWouldNotSave,     // `name`
  regNameLeftOut,        // `name`: a registry path whose name a .reg file cannot hold
  regNamesLeftOut,       // `count`: more such, not named
  badRegRoot,            // `name`: what --reg-root was given
  regRootNeeded,
  regNotOnTerminal,
  // The image mounted as a folder; each but the first names `name`.
  mountUnavailable,
  mountNeedsAnotherSystem,  // --mount where the system has no mounts of this kind (Windows)
  mountFailed,              // `name`: the folder; `error`
  mountDeviceUnavailable,   // `name`: the FUSE device; `error`, why it cannot be opened
  mountLeavesOut,           // `name`: an image path
  mountLeavesOutFolder,     // the same for a folder, with what it holds
  mounted,                  // `name`: the folder
  mountedWritable,
  mountSaved,  // `name`: the image
  mountUnchanged,
  mountChangesKept,       // `name`: the staging folder
  mountNameTaken,         // `name`: an image path; `otherName`: the entry before it of its name
  mountNameTakenFolder,   // the same for a folder, with what it holds
  mountFolderNotEmpty,    // `name`: the folder
  mountImageTaken,        // `name`: the image, whose name another file took after a save
  mountChangedFilesKept,  // `name`: the staging folder
  mountWaitsForWriter,    // `name`: an image path, open for writing when asked to end
  mountOpenFileNotSaved,  // `name`: the same at the end; `otherName`: where it is kept
  saveLeftoverRemoved,    // `name`: a new image that a save cut short left beside the image
  // The image and its tail.
  notAnImage,
  imageEndsEarly,
  malformedAt,    // `position`
  unknownRecord,  // `code`, `position`
  imageChanged,
  tableOutOfOrder,
  tailEnded,
  tailHasExtraData,
  tailCutOffAt,   // `position`: worded as malformedAt
  imageCutShort,  // `position`
  // Files and the system, each naming `name`.
  systemError,   // `error`, as the system words it
  noImageFound,  // `error`: the default image is not here, and none was named
  fileInUse,
  imageBusy,
  imageReplaced,
  imageNotRegular,
  lockNameTaken,        // `name`: the image, whose lock file's name another file has
  newImageKept,         // `name`: where the complete new image is
  standardOutputError,  // `error`
  outOfMemory,
  // Not a message: the number of those above, one row each in message_table.cpp.
  count,
};

struct Message {
  MessageId id = MessageId::outOfMemory;
  std::string name;            // narrow text: the file, folder, image path or codeset it names
  std::string otherName;       // a second name, where it names two
  std::uint64_t position = 0;  // in the image's decoded stream, its file or its tail
  std::int32_t code = 0;       // a record code
  std::uint64_t count = 0;     // a number of entries
  host::Status error;          // what the system or the host said
  std::string lines;           // UTF-8: usage and help, the lines the command table gives
  std::string otherLines;
};

struct Stop {
  int status = 0;
  // Told in this order; none for an answer given by the status alone (as -e gives).
  std::vector<Message> messages;
};

}  // namespace tarvolix
