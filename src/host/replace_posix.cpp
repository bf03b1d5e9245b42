// A finished new file put in its place on POSIX systems: renamed over its target or only onto
// a free name, or copied into an image that must keep its inode; then the folder flushed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "host/faults.h"
#include "host/files.h"
#include "host/new_file_parts.h"
#include "host/posix_host.h"
#include "host/run_cleanup.h"

namespace tarvolix::host {

namespace {

// Flushes an open folder, so that a rename in it survives a power loss. A folder whose system
// cannot flush folders (some refuse a folder opened for reading with EBADF) is left to the
// system; a flush that fails is reported.
int syncFolder(int directory) {
  int error = injectedFailure(FileOperation::folderSync);
  if (error == 0) error = syncDescriptor(directory);
  return syncRefused(error) || error == EBADF ? 0 : error;
}

// The same for the folder holding `name`; one that cannot be opened (one that may be written
// but not read) is left to the system.
int syncFolderOf(const std::string& name) {
  std::string folder = folderPart(name);
  int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return 0;
  int error = syncFolder(directory);
  ::close(directory);
  return error;
}

// Moves `from` to `to` inside one folder, failing with EEXIST rather than replacing anything.
int renameWithoutReplacing(int folder, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return lastError();
#endif
  // A new link fails when the name is taken.
  if (::linkat(folder, from, folder, to, 0) == 0) {
    ::unlinkat(folder, from, 0);
    return 0;
  }
  int error = lastError();
  if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != ENOSYS) return error;
  // A file system with neither (exFAT through FUSE): the name is checked to be free, then the
  // file renamed onto it. Something made at the name between the two is replaced, as by any
  // program that unpacks files there.
  struct stat status {};
  if (::fstatat(folder, to, &status, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return lastError();
  return ::renameat(folder, from, folder, to) == 0 ? 0 : lastError();
}

// Copies the finished new file into the image. Space for a longer image is reserved first, so
// that a full disk leaves the image as it was; once the image is being written, `started` is
// set.
int copyIntoImage(const NewFileParts& parts, bool& started) {
  int image = static_cast<int>(parts.image->file.handle());
  // The file the run wrote, held open since it was made: its name may lead elsewhere by now.
  int created = static_cast<int>(parts.written.handle());
  struct stat imageStatus {};
  struct stat createdStatus {};
  int error = 0;
  if (::fstat(image, &imageStatus) != 0 || ::fstat(created, &createdStatus) != 0) {
    error = lastError();
  } else if (createdStatus.st_size > imageStatus.st_size) {
    error =
        ::posix_fallocate(image, imageStatus.st_size, createdStatus.st_size - imageStatus.st_size);
    if (error != 0 && ::ftruncate(image, imageStatus.st_size) != 0) started = true;
    // A file system that cannot reserve space is written all the same.
    if (error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL) error = 0;
  }
  std::vector<std::uint8_t> buffer(1 << 20);
  for (off_t at = 0; error == 0 && at < createdStatus.st_size;) {
    ssize_t got = ::pread(created, buffer.data(), buffer.size(), at);
    if (got <= 0) {
      error = got < 0 ? lastError() : EIO;
      break;
    }
    started = true;
    if (int writeError = injectedFailure(FileOperation::write)) {
      error = writeError;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t written =
          ::pwrite(image, buffer.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error = written < 0 ? lastError() : EIO;
        break;
      }
      done += written;
    }
    at += got;
  }
  if (error == 0 && ::ftruncate(image, createdStatus.st_size) != 0) error = lastError();
  if (error == 0) error = injectedFailure(FileOperation::sync);
  if (error == 0) error = syncDescriptor(image);
  return error;
}

// Gives the unnamed new file open as `descriptor` the name `name` in `folder`, failing with
// EEXIST when the name is taken: through the descriptor itself where the system lets this
// process (CAP_DAC_READ_SEARCH, or Linux 6.10 on for a file it made), else through its name
// under /proc/self/fd; the first refusal of the former is not met again.
int linkUnnamed(int descriptor, int folder, const char* name) {
#ifdef AT_EMPTY_PATH
  static std::atomic<bool> byDescriptor{true};
  if (byDescriptor.load(std::memory_order_relaxed)) {
    if (::linkat(descriptor, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
    int error = lastError();
    if (error != EPERM && error != ENOENT && error != EINVAL) return error;
    byDescriptor.store(false, std::memory_order_relaxed);
  }
#endif
  std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  return ::linkat(AT_FDCWD, path.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : lastError();
}

// Puts the unnamed new file at its target's name: linked there while the name is free; else,
// to replace what has it, linked at a name of its own beside it first and renamed over it.
int placeUnnamed(NewFileParts& parts, int folder, const std::string& target) {
  const int descriptor = static_cast<int>(parts.file.handle());
  int error = linkUnnamed(descriptor, folder, target.c_str());
  if (error != EEXIST || parts.placing == NewFile::Placing::noReplace) return error;
  static std::uint64_t state = static_cast<std::uint64_t>(::getpid()) * 0x9e3779b97f4a7c15u;
  for (int tries = 0; tries < 100; ++tries) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    std::string temporary = target.substr(0, 200) + ".tarvolix-" + std::to_string(state >> 40);
    error = linkUnnamed(descriptor, folder, temporary.c_str());
    if (error == EEXIST) continue;
    if (error != 0) return error;
    // Held from the link to the rename: a signal waits, so that no name of it is left.
    if (::renameat(folder, temporary.c_str(), folder, target.c_str()) == 0) return 0;
    error = lastError();
    ::unlinkat(folder, temporary.c_str(), 0);
    return error;
  }
  return EEXIST;
}

}  // namespace

Status placeNewFile(NewFileParts& parts) {
  if (int error = injectedFailure(FileOperation::rename)) return error;
  EndingHeld held;
  const int folder = descriptorOf(parts.folder);
  const std::string temporary = nameInFolder(parts.folder, parts.temporaryName);
  const std::string target = nameInFolder(parts.folder, parts.targetName);
  if (parts.image != nullptr && !imageStillNamed(*parts.image))
    return Status(StatusKind::imageReplaced);
  int error = 0;
  if (parts.unnamed) {
    error = placeUnnamed(parts, folder, target);
  } else if (parts.inPlace) {
    // The complete new file stays until the image holds all of it; a signal now waits.
    forgetUnfinishedFile();
    bool started = false;
    error = copyIntoImage(parts, started);
    // The name is the new image's only while it still leads to the file written; anything
    // put there since is neither named as the kept image nor removed.
    struct stat written {};
    bool named = ::fstat(static_cast<int>(parts.written.handle()), &written) == 0 &&
                 folderHolds(folder, temporary.c_str(), identityOf(written));
    if (error != 0) {
      if (started && named) parts.keptName = parts.temporaryName;
      if (!named) parts.temporaryName.clear();
      return error;
    }
    if (named) ::unlinkat(folder, temporary.c_str(), 0);
  } else if (parts.placing == NewFile::Placing::noReplace) {
    error = renameWithoutReplacing(folder, temporary.c_str(), target.c_str());
  } else if (::renameat(folder, temporary.c_str(), folder, target.c_str()) != 0) {
    error = lastError();
  }
  if (error != 0) return error;
  if (!parts.unnamed) forgetUnfinishedFile();
  parts.temporaryName.clear();
  return 0;
}

Status syncNewFileFolder(NewFileParts& parts) {
  if (parts.folder < 0) return syncFolderOf(parts.targetName);
  // The folder held open since the image or the new file was opened.
  return syncFolder(static_cast<int>(parts.folder));
}

}  // namespace tarvolix::host
