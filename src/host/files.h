// Files: an open file that closes itself, opening, reading, writing and syncing, the identity
// of a file, and the system's words for an error. files_posix.cpp, files_windows.cpp; files.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/local_name.h"
#include "host/status.h"

namespace tarvolix::host {

// Every call returns its Status: done, or the system's error number (whose words errorText()
// gives) or another of the host's reasons.

// An open file, which it closes when it is destroyed; moved, never copied. Its handle is what
// the host's own calls take, -1 for none.
class File {
 public:
  File() = default;
  explicit File(std::intptr_t handle) : handle_(handle) {}
  File(File&& other) noexcept : handle_(other.release()) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { reset(); }

  bool isOpen() const { return handle_ >= 0; }
  std::intptr_t handle() const { return handle_; }
  // Gives the handle up without closing it.
  std::intptr_t release() {
    std::intptr_t handle = handle_;
    handle_ = -1;
    return handle;
  }
  // Closes the file, if open, with nothing to report: for one only read or one given up.
  // closeFile() reports how the close went.
  void reset();

 private:
  std::intptr_t handle_ = -1;
};

Status openForReading(const LocalName& name, File& file);
// Opens a regular file for reading; a folder, device or pipe is refused at once, without
// waiting for a pipe's writer. This and NewFile::beginReplacing refuse a name that
// the host would take for another (Windows drops a final dot or space), so the file reached
// is always the one named.
Status openRegularFileForReading(const LocalName& name, File& file);
// Reads up to `capacity` bytes; `got` is 0 only at the end of the file.
// Has the system begin writing `length` bytes of the file from `offset` to the disk, without
// waiting, so that a later sync waits less; nothing where the system has no such call.
void beginWriteback(const File& file, std::uint64_t offset, std::uint64_t length);
Status readFile(const File& file, std::uint8_t* buffer, std::size_t capacity, std::size_t& got);
// Reads up to `capacity` bytes from `offset`, leaving where readFile goes on alone; `got` is 0
// only at the end of the file. Threads may read one file this way at once.
Status readFileAt(const File& file, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                  std::size_t& got);
Status fileSize(const File& file, std::uint64_t& size);
// Moves back to the file's first byte, to read it again.
Status rewindFile(const File& file);
// Moves to `offset` from the file's first byte, to read on from there.
Status seekFile(const File& file, std::uint64_t offset);
Status writeFile(const File& file, const std::uint8_t* bytes, std::size_t count);
// Forces written data to the storage device itself, past the drive's own cache where the system
// can tell the two apart.
Status syncFile(const File& file);
Status closeFile(File& file);
// The words of the system's C library for an error number (the text perror() would print).
std::string errorText(int error);

// What identifies a file whatever name leads to it: its device and inode, or its volume and
// file id.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The choice of sync that takes written data to the storage device itself, for the hosts'
// own syncs: the full sync where the system has one, the plain one where the file system
// refuses the full one.
// One kind of sync of an open file or folder: 0, or an error code.
using SyncCall = int (*)(std::intptr_t handle);
// True for the errors with which a file system says that it cannot do a kind of sync at all
// (network and FAT file systems, some drives), as opposed to failing to do one.
bool syncRefused(int error);
// Syncs `handle` with `fullSync` (null where the system has none), and with `plainSync` where
// there is none or the file system refuses it. A full sync that fails is not tried again the
// plain way: the failed one may have dropped the data that the second would then report as
// written.
int syncToStorage(std::intptr_t handle, SyncCall fullSync, SyncCall plainSync);

}  // namespace tarvolix::host
