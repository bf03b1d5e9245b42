// A file written into a local folder on POSIX systems: made exclusively under a name of its
// own beside its name, recorded for the signal cleanup, then given its stamps and renamed.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/local_tree.h"
#include "host/posix_host.h"
#include "host/unfinished_files.h"

namespace tarvolix::host {

namespace {

int descriptorOf(const LocalFolder& folder) {
  return static_cast<int>(folder.handle);
}

mode_t currentUmask() {
  static mode_t mask = [] {
    mode_t value = ::umask(0);
    ::umask(value);
    return value;
  }();
  return mask;
}

// Moves `from` to `to` inside one folder, failing with EEXIST rather than replacing anything.
int renameWithoutReplacing(int folder, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return lastError();
#endif
  // A new link fails when the name is taken; file systems without links cannot do this.
  if (::linkat(folder, from, folder, to, 0) != 0) return lastError();
  ::unlinkat(folder, from, 0);
  return 0;
}

}  // namespace

NewLocalFile::~NewLocalFile() {
  abandonLocalFile(*this);
}

int beginLocalFile(const LocalFolder& folder, std::u16string_view name, bool replace,
                   NewLocalFile& file) {
  std::string native;
  if (int error = nativeName(name, native)) return error;
  int parent = descriptorOf(folder);
  struct stat status {};
  if (::fstatat(parent, native.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!replace) return EEXIST;
  } else if (errno != ENOENT) {
    return lastError();
  }

  // The new file's name: a dot, the name itself while it leaves room for the suffix within
  // the 255 bytes a name may have, then a suffix no other file has.
  std::u16string stem = native.size() <= 200 ? std::u16string(name) : u"tarvolix";
  static unsigned counter = 0;
  for (int tries = 0; tries < 100; ++tries) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tarvolix-%ld-%x%lx", static_cast<long>(::getpid()),
                  counter++, static_cast<long>(now.tv_nsec));
    std::u16string candidate = u"." + stem + std::u16string(suffix, suffix + std::strlen(suffix));
    std::string candidateName = wideToNarrow(candidate);
    abandonLocalFile(file);
    // Recorded as soon as it exists, so that a signal that ends the run removes it.
    EndingHeld held;
    int descriptor = ::openat(parent, candidateName.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      recordUnfinishedFile(parent, candidateName);
      file.file = File(descriptor);
      file.folder = &folder;
      file.name = std::u16string(name);
      file.replace = replace;
      file.temporaryName = std::move(candidate);
      return 0;
    }
    if (errno != EEXIST) return lastError();
  }
  return EEXIST;
}

int commitLocalFile(NewLocalFile& file, const LocalStamps& stamps, std::uint32_t attributes) {
  int descriptor = static_cast<int>(file.file.handle());
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  for (int i = 0; i < 2; ++i) {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
    if (unixTimeFromFileTime(stamps[1 + i], seconds, nanoseconds)) {
      times[i].tv_sec = static_cast<time_t>(seconds);
      times[i].tv_nsec = nanoseconds;
    }
  }
  mode_t mode = 0666 & ~currentUmask();
  if ((attributes & 0x01) != 0) mode &= ~static_cast<mode_t>(0222);
  if (::futimens(descriptor, times) != 0 || ::fchmod(descriptor, mode) != 0) return lastError();
  // An earlier file is only given up for one that is safely on the disk (with the full sync
  // where the system has one, as for every replacement).
  if (file.replace) {
    if (int error = syncFile(file.file)) return error;
  }
  if (int error = closeFile(file.file)) return error;

  std::string temporary = wideToNarrow(file.temporaryName);
  std::string native = wideToNarrow(file.name);
  int parent = descriptorOf(*file.folder);
  int error = 0;
  EndingHeld held;
  if (file.replace) {
    if (::renameat(parent, temporary.c_str(), parent, native.c_str()) != 0) error = lastError();
  } else {
    error = renameWithoutReplacing(parent, temporary.c_str(), native.c_str());
  }
  if (error != 0) return error;
  forgetUnfinishedFile();
  file.temporaryName.clear();
  return 0;
}

void abandonLocalFile(NewLocalFile& file) {
  if (file.file.isOpen()) closeFile(file.file);
  if (file.temporaryName.empty()) return;
  EndingHeld held;
  if (file.folder != nullptr) {
    std::string temporary = wideToNarrow(file.temporaryName);
    ::unlinkat(descriptorOf(*file.folder), temporary.c_str(), 0);
  }
  forgetUnfinishedFile();
  file.temporaryName.clear();
}

}  // namespace tarvolix::host
