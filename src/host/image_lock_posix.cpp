// The image of a run on POSIX systems: opened once by its name, and for editing resolved to
// its file in a folder held open and locked against other editing runs.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "host/clock.h"
#include "host/files.h"
#include "host/image_lock_parts.h"
#include "host/posix_host.h"

namespace tarvolix::host {

namespace {

Status regularFileError(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return EISDIR;
  return S_ISREG(status.st_mode) ? Status() : Status(StatusKind::notRegular);
}

void sleepMilliseconds(int milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// A write lock on the whole file that belongs to this open file alone, so that closing another
// descriptor of the same file (the local file of -c may be the image itself) does not give it
// up, and a second open of the file in the same process is refused it: an open-file lock where
// the system has them (Linux), else flock(), whose locks are the open file's too (macOS, the
// BSDs). Only where the file system has no flock() (some network ones), or the kernel predates
// open-file locks, is it a process's lock. A file system that keeps no locks at all is edited
// unlocked, as before there were locks, rather than not at all.
Status tryLock(int descriptor) {
#ifndef F_OFD_SETLK
  if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) return Status(StatusKind::imageBusy);
  if (errno != ENOTSUP && errno != EOPNOTSUPP) return lastError();
#endif
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
  int result = ::fcntl(descriptor, F_OFD_SETLK, &lock);
  if (result != 0 && errno == EINVAL) result = ::fcntl(descriptor, F_SETLK, &lock);
#else
  int result = ::fcntl(descriptor, F_SETLK, &lock);
#endif
  if (result == 0) return 0;
  if (errno == EACCES || errno == EAGAIN) return Status(StatusKind::imageBusy);
  if (errno == ENOLCK || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP) return 0;
  return lastError();
}

}  // namespace

// Whether the image's folder still holds the image under its resolved name, and the name as
// given still leads to it.
bool imageStillNamed(const OpenedImage& image) {
  struct stat status {};
  return folderHolds(descriptorOf(image.hold->folder),
                     nameInFolder(image.hold->folder, image.resolvedName).c_str(),
                     image.identity) &&
         ::stat(image.name.native().c_str(), &status) == 0 && identityOf(status) == image.identity;
}

Status openImageForReading(const LocalName& name, OpenedImage& image) {
  restartImage(image, name);
  // Non-blocking, so that opening a pipe does not wait; regular files ignore the flag.
  int descriptor = ::open(name.native().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  struct stat status {};
  Status error = ::fstat(descriptor, &status) != 0 ? lastError() : regularFileError(status);
  if (error) {
    ::close(descriptor);
    return error;
  }
  image.file = File(descriptor);
  image.identity = identityOf(status);
  return 0;
}

Status openImageForEditing(const LocalName& name, OpenedImage& image, int waitMilliseconds) {
  // Signed, so that a wait below zero is over at once.
  auto now = [] { return static_cast<std::int64_t>(monotonicMilliseconds()); };
  std::int64_t deadline = now() + waitMilliseconds;
  for (;;) {
    // The name as given must lead to a regular file; this also gives the reason a plain open
    // would give (missing, not permitted).
    if (Status error = openImageForReading(name, image)) return error;
    closeImage(image);
    char* resolved = ::realpath(name.native().c_str(), nullptr);
    if (resolved == nullptr) return lastError();
    image.name = name;
    image.resolvedName = resolved;
    std::free(resolved);
    image.editing = true;
    int folder = holdFolder(folderPart(image.resolvedName));
    // A folder that cannot be held at all is reached by its name each time.
    if (folder < 0 && errno != EACCES) return lastError();
    image.hold->folder = folder;
    folder = descriptorOf(image.hold->folder);

    std::string base = nameInFolder(image.hold->folder, image.resolvedName);
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int descriptor = ::openat(folder, base.c_str(), O_RDWR | kFlags);
    if (descriptor < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      image.writeError = errno;
      descriptor = ::openat(folder, base.c_str(), O_RDONLY | kFlags);
    }
    if (descriptor < 0) {
      int error = lastError();
      closeImage(image);
      // A symbolic link or another file put there since the name was resolved: start again.
      if ((error == ELOOP || error == ENOENT) && now() < deadline) continue;
      return error;
    }
    image.file = File(descriptor);
    struct stat status {};
    Status error = ::fstat(descriptor, &status) != 0 ? lastError() : regularFileError(status);
    if (error) {
      closeImage(image);
      return error;
    }
    image.identity = identityOf(status);
    // An image that cannot be written is not replaced, so it needs no lock.
    if (image.writeError.ok()) {
      while ((error = tryLock(descriptor)).kind() == StatusKind::imageBusy && now() < deadline) {
        sleepMilliseconds(10);
      }
      if (error) {
        closeImage(image);
        return error;
      }
    }
    // The run that held the lock may have renamed a new image over the name: the name then
    // leads to another file, which is the one to lock and read.
    if (imageStillNamed(image)) break;
    closeImage(image);
    if (now() >= deadline) return Status(StatusKind::imageBusy);
  }
  int flags = ::fcntl(static_cast<int>(image.file.handle()), F_GETFL);
  if (flags >= 0) ::fcntl(static_cast<int>(image.file.handle()), F_SETFL, flags & ~O_NONBLOCK);
  return 0;
}

void closeImage(OpenedImage& image) {
  image.file.reset();
  if (image.hold->folder >= 0) ::close(static_cast<int>(image.hold->folder));
  image.hold->folder = -1;
}

std::optional<LocalName> imageLockFileName(const LocalName&) {
  return std::nullopt;  // the lock is on the image itself
}

std::optional<FileIdentity> lockFileIdentity(const OpenedImage&) {
  return std::nullopt;  // the lock is on the image itself
}

}  // namespace tarvolix::host
