// Local folder trees for the commands that copy whole folders: folders opened once and names
// resolved inside them without following links, stamps and attributes, and the name rules of
// each host's folders. local_tree_posix.cpp, local_tree_windows.cpp; local_tree.cpp for both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"

namespace tarvolix::host {

// The three stamps in the order an image stores them: creation, last access, last write.
using LocalStamps = std::array<std::uint64_t, 3>;

// The longest name of one file or folder that Windows file systems take, in UTF-16 units.
constexpr std::size_t kMaxWindowsNameUnits = 255;

// Whether Windows can hold `name` as the name of one file or folder inside a folder, as it is
// and naming that entry alone: the one rule that the Windows host's folders, extracting to
// them and adding to an image all go by, and so the handheld's. It cannot hold: an empty
// name, "." or "..", a name longer than 255 units, one holding a control character or any of
// \ / < > : " | ? * (a colon would name a stream of another file), one ending in a space or a
// dot (which Windows drops), and a device name with or without an extension and spaces before
// it (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-COM9 and LPT0-LPT9, also with a superscript 1,
// 2 or 3; "CON .txt", "nul.tar").
bool windowsCanHoldName(std::u16string_view name);
// Whether every name a local path gives, after its root (a drive C:, \\server\share, the
// \\?\ forms), can be the name of a file or folder on Windows: "." and ".." and empty names
// between separators stand for folders and pass; out\x:y, dest. and NUL do not.
bool windowsCanHoldPath(std::u16string_view path);
// Whether `name` may name an entry inside a POSIX folder: never empty, ".", "..", or holding
// '/' or NUL.
bool posixLocalNameAllowed(std::u16string_view name);
// The rule of the host the tool runs on.
bool localNameAllowed(std::u16string_view name);
// Whether the local folders are Windows folders, which hold only the names Windows can hold.
bool localFoldersAreWindowsFolders();

// The last component of a local name given on the command line (separators at its end
// ignored); empty when it has none, as for the root folder. None when it has no exact
// UTF-16 form.
std::optional<std::u16string> localLastComponent(const LocalName& name);
// A local name joined with a name inside it (exact on Windows; elsewhere the name in narrow
// text, which shownLocalName() shows).
LocalName joinLocalName(const LocalName& folder, std::u16string_view name);

// An open local folder in which names are resolved. Its own name was followed once, when
// it was opened; no name inside it is ever followed through a link.
struct LocalFolder {
  std::intptr_t handle = -1;
  std::u16string path;  // on hosts that name files by full path: the folder's own

  LocalFolder() = default;
  LocalFolder(LocalFolder&& other) noexcept;
  LocalFolder& operator=(LocalFolder&& other) noexcept;
  LocalFolder(const LocalFolder&) = delete;
  LocalFolder& operator=(const LocalFolder&) = delete;
  ~LocalFolder();
};

enum class LocalKind { file, folder, link, other };

struct LocalEntry {
  std::u16string name;
  bool nameExact = true;  // false when the local name has no exact UTF-16 form
  LocalKind kind = LocalKind::other;
};

struct LocalFileInfo {
  LocalKind kind = LocalKind::other;
  std::uint64_t size = 0;
  LocalStamps stamps = {};       // creation is the birth time where the host keeps one, else the
                                 // last write
  std::uint32_t attributes = 0;  // image attribute bits: 0x01 read-only (no write
                                 // permission), else 0x20; on Windows also 0x02, 0x04, 0x20
  FileIdentity identity;         // which file it is, whatever name leads to it
};

// Every call below returns its Status. Besides the system's own error numbers:
// EILSEQ for a name with no local form, EINVAL for a name localNameAllowed() refuses, ELOOP
// for a link where a folder or file was to be, ENOTDIR for something else there, EEXIST for
// a name that is taken and EISDIR for a folder where a file was to be.

// Opens a folder named on the command line; links in that name are followed.
Status openLocalFolder(const LocalName& name, LocalFolder& folder);
// Creates the folder named on the command line with every missing folder above it, as
// mkdir -p does (links in that name are followed); done also when it exists already.
Status createLocalFolders(const LocalName& name);
// Opens the folder `name` inside `parent`.
Status openLocalSubfolder(const LocalFolder& parent, std::u16string_view name, LocalFolder& folder);
// The same, creating the folder first when nothing has that name; `created` tells which.
Status openOrCreateLocalSubfolder(const LocalFolder& parent, std::u16string_view name,
                                  LocalFolder& folder, bool& created);

// The names in a folder, "." and ".." left out, in no particular order.
Status listLocalFolder(const LocalFolder& folder, std::vector<LocalEntry>& entries);

// What a named local thing is, following links (for names given on the command line), or
// what the name inside `folder` is, never following one.
Status inspectLocalPath(const LocalName& name, LocalFileInfo& info);
Status inspectLocalEntry(const LocalFolder& folder, std::u16string_view name, LocalFileInfo& info);
// Whether the name inside `folder` is, itself and not through a link, the file `identity`
// names (false when nothing has that name).
bool localEntryIs(const LocalFolder& folder, std::u16string_view name,
                  const FileIdentity& identity);
// Which file the name inside `folder` is, itself and not through a link (ENOENT when nothing
// has the name), and which file an open folder is: on a file system that folds letter case
// two names can reach one file, which only its identity tells.
Status localEntryIdentity(const LocalFolder& folder, std::u16string_view name,
                          FileIdentity& identity);
Status localFolderIdentity(const LocalFolder& folder, FileIdentity& identity);
// Opens the regular file `name` inside `folder` for reading, never through a link.
Status openLocalFileForReading(const LocalFolder& folder, std::u16string_view name, File& file);
// Opens the regular file `name` inside `folder` for reading, never through a link, and tells
// what it is: size, attributes and identity those of the file opened, its stamps as they were
// before it was opened (on a host whose open moves the access time, the name is looked at
// first, and EAGAIN tells that the file opened is not the one looked at).
Status openLocalFileEntry(const LocalFolder& folder, std::u16string_view name, File& file,
                          LocalFileInfo& info);
// How many local files a walk may keep open until a save reads them: the limit of open files
// (the run's own limit raised toward the one the system allows where that is low), less room
// for the files the run opens itself.
std::size_t localFilesToHold();
// Opens for reading the regular file at `path` (names separated by backslashes) inside the
// folder `folder` named on the command line: `folder` is followed, no part of `path` is.
Status openLocalFileInTree(const LocalName& folder, std::u16string_view path, File& file);
// What an open file is: its size, stamps and attributes.
Status inspectOpenFile(const File& file, LocalFileInfo& info);

}  // namespace tarvolix::host
