// Replacing a file on POSIX systems: the new file made beside its target in the folder held
// open, renamed over it, or copied into an image that must keep its inode; then the folder
// flushed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/faults.h"
#include "host/host.h"
#include "host/posix_host.h"
#include "host/replacement_files.h"
#include "host/storage_sync.h"
#include "host/unfinished_files.h"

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

// Creates the new file of a replacement in `folder` (AT_FDCWD: the current one), named after
// the target and recorded for the signal cleanup. `folderPath` is the folder's name, for
// temporaryName.
int createTemporaryFile(int folder, const std::string& folderPath, const std::string& targetBase,
                        ReplacementFiles& replacement) {
  // As much of the target's name as leaves room for the suffix within the 255 bytes a file
  // name may have.
  constexpr std::size_t kKeptNameBytes = 200;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::uint64_t state = static_cast<std::uint64_t>(::getpid()) << 32 ^ currentFileTime();
  for (int tries = 0; tries < 100; ++tries) {
    std::string base = targetBase.substr(0, kKeptNameBytes) + ".tarvolix-";
    for (int i = 0; i < 6; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      base += kLetters[(state >> 33) % (sizeof kLetters - 1)];
    }
    std::string name = (folder == AT_FDCWD ? folderPath : std::string()) + base;
    if (name.size() >= kLongestRecordedName) return ENAMETOOLONG;
    EndingHeld held;
    int descriptor =
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return lastError();
    }
    recordUnfinishedFile(folder, name);
    replacement.file = File(descriptor);
    replacement.temporaryName = folderPath + base;
    return 0;
  }
  return EEXIST;
}

// Copies the finished new file into the image. Space for a longer image is reserved first, so
// that a full disk leaves the image as it was; once the image is being written, `started` is
// set.
int copyIntoImage(const ReplacementFiles& replacement, bool& started) {
  int image = static_cast<int>(replacement.image->file.handle());
  int created = ::openat(descriptorOf(replacement.folder),
                         nameInFolder(replacement.folder, replacement.temporaryName).c_str(),
                         O_RDONLY | O_CLOEXEC);
  if (created < 0) return lastError();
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
  ::close(created);
  if (error == 0 && ::ftruncate(image, createdStatus.st_size) != 0) error = lastError();
  if (error == 0) error = injectedFailure(FileOperation::sync);
  if (error == 0) error = syncDescriptor(image);
  return error;
}

}  // namespace

int beginReplacement(OpenedImage& image, ReplacementFiles& replacement) {
  if (image.writeError != 0) return image.writeError;
  replacement.image = &image;
  replacement.folder = image.folder;
  replacement.targetName = image.resolvedName;
  struct stat status {};
  if (::fstat(static_cast<int>(image.file.handle()), &status) != 0) return lastError();
  if (int error = createTemporaryFile(descriptorOf(image.folder), folderPart(image.resolvedName),
                                      basePart(image.resolvedName), replacement)) {
    return error;
  }
  bool complete = matchImage(static_cast<int>(image.file.handle()),
                             static_cast<int>(replacement.file.handle()), status);
  replacement.inPlace = !complete || status.st_nlink > 1;
  return 0;
}

int beginCreateOrReplace(const std::string& name, ReplacementFiles& replacement) {
  replacement.targetName = name;
  struct stat status {};
  mode_t mode = 0;
  if (::lstat(name.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) return EINVAL;
    // An earlier file hands on its permission bits only when it is the runner's own, and
    // never setuid, setgid or sticky: another user may have planted it, bits and all.
    if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) mode = status.st_mode & 0777;
  } else if (errno != ENOENT) {
    return lastError();
  }
  if (mode == 0) {  // a new file, or one in place of a link or of another's file
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (int error = createTemporaryFile(AT_FDCWD, folderPart(name), basePart(name), replacement)) {
    return error;
  }
  if (::fchmod(static_cast<int>(replacement.file.handle()), mode) != 0) {
    int error = lastError();
    abandonReplacement(replacement);
    return error;
  }
  return 0;
}

int commitReplacement(ReplacementFiles& replacement) {
  if (int error = injectedFailure(FileOperation::rename)) return error;
  EndingHeld held;
  int folder = descriptorOf(replacement.folder);
  if (replacement.image != nullptr && !imageStillNamed(*replacement.image)) {
    return kImageReplaced;
  }
  if (replacement.inPlace) {
    // The complete new file stays until the image holds all of it; a signal now waits.
    forgetUnfinishedFile();
    bool started = false;
    if (int error = copyIntoImage(replacement, started)) {
      if (started) replacement.keptName = replacement.temporaryName;
      return error;
    }
    ::unlinkat(folder, nameInFolder(replacement.folder, replacement.temporaryName).c_str(), 0);
  } else if (::renameat(folder, nameInFolder(replacement.folder, replacement.temporaryName).c_str(),
                        folder,
                        nameInFolder(replacement.folder, replacement.targetName).c_str()) != 0) {
    return lastError();
  }
  forgetUnfinishedFile();
  replacement.temporaryName.clear();
  return 0;
}

int syncReplacementFolder(ReplacementFiles& replacement) {
  if (replacement.folder < 0) return syncFolderOf(replacement.targetName);
  // The image's folder, held open since the image was opened.
  return syncFolder(static_cast<int>(replacement.folder));
}

void abandonReplacement(ReplacementFiles& replacement) {
  if (replacement.file.isOpen()) closeFile(replacement.file);
  // A kept file is the only complete new image: it stays (and was no longer recorded).
  if (!replacement.keptName.empty() || replacement.temporaryName.empty()) return;
  EndingHeld held;
  ::unlinkat(descriptorOf(replacement.folder),
             nameInFolder(replacement.folder, replacement.temporaryName).c_str(), 0);
  forgetUnfinishedFile();
  replacement.temporaryName.clear();
}

}  // namespace tarvolix::host
