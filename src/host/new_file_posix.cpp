// New files on POSIX systems: made exclusively beside their target, in the folder held open,
// under the target's name and a random suffix, recorded for the signal cleanup; then given
// what they are to keep, or removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/clock.h"
#include "host/files.h"
#include "host/image_lock.h"
#include "host/image_lock_parts.h"
#include "host/local_tree.h"
#include "host/new_file_parts.h"
#include "host/posix_host.h"
#include "host/run_cleanup.h"

namespace tarvolix::host {

namespace {

mode_t currentUmask() {
  static mode_t mask = [] {
    mode_t value = ::umask(0);
    ::umask(value);
    return value;
  }();
  return mask;
}

// Creates the new file beside `parts.targetName`: as much of the target's last name as leaves
// room for the suffix within the 255 bytes a name may have, ".tarvolix-" and six random
// letters, tried until the name is free. Nobody else may open it (0600), and it is recorded
// for the signal cleanup as soon as it exists.
int createNewFile(NewFileParts& parts) {
  constexpr std::size_t kKeptNameBytes = 200;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::uint64_t state = static_cast<std::uint64_t>(::getpid()) << 32 ^ currentFileTime();
  const std::string folderPath = folderPart(parts.targetName);
  const int folder = descriptorOf(parts.folder);
  for (int tries = 0; tries < 100; ++tries) {
    std::string base = basePart(parts.targetName).substr(0, kKeptNameBytes) + ".tarvolix-";
    for (int i = 0; i < 6; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      base += kLetters[(state >> 33) % (sizeof kLetters - 1)];
    }
    std::string temporary = folderPath + base;
    std::string name = nameInFolder(parts.folder, temporary);
    if (name.size() >= kLongestRecordedName) return ENAMETOOLONG;
    EndingHeld held;
    int descriptor =
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return lastError();
    }
    recordUnfinishedFile(folder, name);
    parts.file = File(descriptor);
    parts.temporaryName = temporary;
    return 0;
  }
  return EEXIST;
}

// A file system that cannot keep a file's permission bits or stamps: FAT has none of its own
// (fusefat says ENOSYS, others EPERM or ENOTSUP).
bool cannotKeep(int error) {
  return error == ENOSYS || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP;
}

// Whether a file made without a name can be given one through its descriptor's name under
// /proc/self/fd, which needs the proc file system: asked once.
#ifdef O_TMPFILE
bool unnamedFilesCanBeLinked() {
  static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
  return linkable;
}
#endif

// Makes the new file in `parts.folder` without a name (O_TMPFILE), so that no other process can
// open it and nothing is left of it when the run ends unfinished; the commit links it at its
// target's name. False where the host or the file system cannot (FUSE file systems, NFS), with
// nothing made.
bool createUnnamedFile(NewFileParts& parts, int& error) {
  error = 0;
#ifdef O_TMPFILE
  if (!unnamedFilesCanBeLinked()) return false;
  // The first hold installs the run's signal cleanup, which also makes a write beyond a
  // file-size limit fail with EFBIG rather than end the run.
  EndingHeld held;
  int descriptor = ::openat(descriptorOf(parts.folder), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    int failure = lastError();
    if (failure == EOPNOTSUPP || failure == EISDIR || failure == EINVAL || failure == ENOENT) {
      return false;
    }
    error = failure;
    return true;
  }
  parts.file = File(descriptor);
  parts.unnamed = true;
  return true;
#else
  (void)parts;
  return false;
#endif
}

// Gives the new file `mode`; false when its file system keeps no mode, in which case the
// file is kept as it is. Any other failure is returned.
int setMode(NewFileParts& parts, mode_t mode) {
  if (::fchmod(static_cast<int>(parts.file.handle()), mode) == 0) return 0;
  int error = lastError();
  if (!cannotKeep(error)) return error;
  parts.notKept.permissions = true;
  return 0;
}

}  // namespace

Status beginImageFile(OpenedImage& image, NewFileParts& parts) {
  if (image.writeError) return image.writeError;
  parts.image = &image;
  parts.folder = image.hold->folder;
  parts.targetName = image.resolvedName;
  struct stat status {};
  if (::fstat(static_cast<int>(image.file.handle()), &status) != 0) return lastError();
  if (int error = createNewFile(parts)) return error;
  bool complete = matchImage(static_cast<int>(image.file.handle()),
                             static_cast<int>(parts.file.handle()), status);
  parts.inPlace = !complete || status.st_nlink > 1;
  if (parts.inPlace) {
    // Copied from later: held open from here, as the run wrote it.
    int written = ::fcntl(static_cast<int>(parts.file.handle()), F_DUPFD_CLOEXEC, 0);
    if (written < 0) return lastError();
    parts.written = File(written);
  }
  return 0;
}

Status beginReplacingFile(const LocalName& localName, NewFileParts& parts) {
  const std::string& name = localName.native();
  // The folder is held where it can be, so that both names stay in the one folder looked at.
  parts.heldFolder = File(holdFolder(folderPart(name)));
  parts.folder = parts.heldFolder.handle();
  parts.targetName = name;
  struct stat status {};
  mode_t mode = 0;
  if (::fstatat(descriptorOf(parts.folder), nameInFolder(parts.folder, name).c_str(), &status,
                AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) return EINVAL;
    // An earlier file hands on its permission bits only when it is the runner's own, and
    // never setuid, setgid or sticky: another user may have planted it, bits and all.
    if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) mode = status.st_mode & 0777;
  } else if (errno != ENOENT) {
    return lastError();
  }
  // A new file, or one in place of a link or of another's file.
  if (mode == 0) mode = 0666 & ~currentUmask();
  if (int error = createNewFile(parts)) return error;
  if (int error = setMode(parts, mode)) {
    abandonNewFile(parts);
    return error;
  }
  return 0;
}

Status beginFolderFile(const LocalFolder& folder, std::u16string_view name, NewFileParts& parts) {
  std::string native;
  if (Status error = nativeName(name, native)) return error;
  NewFile::Found found = parts.found;
  if (found == NewFile::Found::lookUp) {
    struct stat status {};
    if (::fstatat(static_cast<int>(folder.handle), native.c_str(), &status, AT_SYMLINK_NOFOLLOW) ==
        0) {
      found = S_ISDIR(status.st_mode) ? NewFile::Found::folder : NewFile::Found::other;
    } else if (errno != ENOENT) {
      return lastError();
    }
  }
  if (found == NewFile::Found::folder) return EISDIR;
  if (found == NewFile::Found::other && parts.placing == NewFile::Placing::noReplace) {
    return EEXIST;
  }
  parts.folder = folder.handle;
  parts.targetName = native;
  int error = 0;
  if (!createUnnamedFile(parts, error)) error = parts.unnamedOnly ? ENOTSUP : createNewFile(parts);
  if (error != 0) return error;
  struct stat status {};
  if (::fstat(static_cast<int>(parts.file.handle()), &status) != 0) {
    error = lastError();
    abandonNewFile(parts);
    return error;
  }
  parts.identity = identityOf(status);
  return 0;
}

Status stampNewFile(NewFileParts& parts) {
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  for (int i = 0; i < 2; ++i) {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
    if (unixTimeFromFileTime(parts.stamps[1 + i], seconds, nanoseconds)) {
      times[i].tv_sec = static_cast<time_t>(seconds);
      times[i].tv_nsec = nanoseconds;
    }
  }
  mode_t mode = 0666 & ~currentUmask();
  if ((parts.attributes & 0x01) != 0) mode &= ~static_cast<mode_t>(0222);
  if (::futimens(static_cast<int>(parts.file.handle()), times) != 0) {
    int error = lastError();
    if (!cannotKeep(error)) return error;
    parts.notKept.stamps = true;
  }
  return setMode(parts, mode);
}

void abandonNewFile(NewFileParts& parts) {
  // Nothing to report of files given up.
  parts.file.reset();
  parts.written.reset();
  // A kept file is the only complete new image: it stays (and was no longer recorded).
  if (!parts.keptName.empty() || parts.temporaryName.empty()) return;
  EndingHeld held;
  ::unlinkat(descriptorOf(parts.folder), nameInFolder(parts.folder, parts.temporaryName).c_str(),
             0);
  forgetUnfinishedFile();
  parts.temporaryName.clear();
}

}  // namespace tarvolix::host
