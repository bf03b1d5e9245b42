// The files a mount works with beside the image: reads of the image at any offset, and the
// private staging folder, held by its descriptor, that keeps changed files until the save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"

namespace tarvolix::host {

// Every call returns its Status.

// Reads at any offset: readFileAt() in host/files.h.
Status writeFileAt(const File& file, std::uint64_t offset, const std::uint8_t* bytes,
                   std::size_t count);
Status resizeFile(const File& file, std::uint64_t size);

// What tells that an open file is still the one seen before: which file it is, its size, and
// its last write and change of status to the nanosecond.
struct FileStamps {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanoseconds = 0;
  bool operator==(const FileStamps&) const = default;
};
Status stampsOf(const File& file, FileStamps& stamps);

// A folder only this user can enter, held open from its making to its removal: the files in it
// are made, opened, moved and removed relative to the folder held, never through its name, so
// that whatever comes to have that name later (a link, another folder) is never reached. Its
// name is used only to remove it, and only while the name still leads to it.
class HeldFolder {
 public:
  HeldFolder() = default;
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder();

  // Makes a new folder in `parent` named `prefix`, '-' and six random letters, mode 0700,
  // and holds it; checks that the folder held is the one made: this user's, nobody else's
  // permission bits, the device and inode its name has.
  static Status make(const std::string& parent, const std::string& prefix, HeldFolder& made);
  // Holds `tarvolix` in this user's cache folder (XDG_CACHE_HOME, else ~/.cache), made where
  // missing, as privateFolder finds it; never the temporary folder: ENOENT where the cache
  // folder cannot be had, EPERM where another user could change it or a folder above it.
  static Status holdCacheFolder(HeldFolder& held);

  bool held() const { return descriptor_ >= 0; }
  // The path it was made at.
  const std::string& name() const { return name_; }
  // Whether that path still leads to it (not through a link).
  bool stillNamed() const;
  FileIdentity identity() const { return identity_; }

  // A new empty file that only this user may open (0600), open for reading and writing; its
  // identity in `identity`.
  Status createFile(std::string_view name, File& file, FileIdentity& identity) const;
  // Opens the file `name` for reading and writing, never through a link, and checks that it is
  // the file `identity`.
  Status openFile(std::string_view name, const FileIdentity& identity, File& file) const;
  Status removeFile(std::string_view name) const;
  // Opens the file `name` for reading, never through a link, and only a regular file of this
  // user's that nobody else may write, without waiting on it; its size in `size`.
  Status openToRead(std::string_view name, File& file, std::uint64_t& size) const;
  // Gives the file `name` the name `to` in this folder, replacing what had it, in one step.
  Status replaceWith(std::string_view name, std::string_view to) const;
  // The regular files in the folder, with their sizes and last writes (seconds).
  struct FileSeen {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
  };
  std::vector<FileSeen> files() const;
  // The folder `name` inside this one, made (0700) where it is missing, and held; never
  // reached through a link, and only one of this user's with nobody else's permission bits.
  Status holdFolder(std::string_view name, HeldFolder& folder) const;
  // Gives the file `name` the name `to` in `folder` (this one or one held inside it); never
  // replaces what has `to`.
  Status moveFile(std::string_view name, const HeldFolder& folder, std::string_view to) const;
  // Removes the folder, which must be empty, where its name still leads to it; lets it go
  // either way.
  Status remove();

 private:
  int descriptor_ = -1;
  int parent_ = -1;  // the folder it was made in, held for its removal
  std::string name_;
  std::string base_;  // the last part of name_
  FileIdentity identity_;
};

// Whether the folder `path` holds any entry; false too where it cannot be read, which the
// mount itself then reports.
bool folderHoldsEntries(const std::string& path);

// Whether users other than this one (and the administrator) could rename or replace what is in
// the folder `path`: it belongs to another user, or others may write it without the sticky
// bit. Also true where it cannot be looked at.
bool othersMayChangeFolder(const std::string& path);

// A folder of this user's own for files that no other user may reach: `tarvolix` in the cache
// folder the environment names (XDG_CACHE_HOME, else ~/.cache), made where missing, used only
// where the folder and every folder above it can be changed by this user or the administrator
// alone; else the system's temporary folder (TMPDIR, else /tmp) where that holds, in which a
// caller makes a 0700 folder of its own. ENOENT when neither can be had.
Status privateFolder(std::string& folder);

}  // namespace tarvolix::host
