// The mount's files on POSIX systems: pread and pwrite, and a staging folder held by its
// descriptor, whose files are made, opened, moved and removed with the *at calls, never
// following a link, each checked to be the file made.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/clock.h"
#include "host/mount/files.h"
#include "host/posix_host.h"

namespace tarvolix::host {

// Writes, resizes and stamps files by their descriptors, and keeps private folders as a pair of
// descriptors: the folder itself, through which its files are reached, and its parent, through
// which stillNamed() and remove() look up its name. The ways of getting a folder all go through
// openPrivateFolder(), and a HeldFolder's fields are filled only once every check has passed.
// holdCacheFolder() and privateFolder() share the same search for the cache folder, but the second
// gives back only a path. Failures travel in errno until lastError() reads it, so a close on the
// way must not come between them.
Status writeFileAt(const File& file, std::uint64_t offset, const std::uint8_t* bytes,
                   std::size_t count) {
  // pwrite may take fewer bytes than it was given: of 10 bytes at offset 100 with 4 written, the
  // next turn writes 6 at 104.
  while (count > 0) {
    ssize_t written =
        ::pwrite(static_cast<int>(file.handle()), bytes, count, static_cast<off_t>(offset));
    if (written < 0) {
      // Interrupted before anything was written, so nothing has moved on and the same write is
      // tried again.
      if (errno == EINTR) continue;
      return lastError();
    }
    bytes += written;
    offset += static_cast<std::uint64_t>(written);
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Bytes added by growing read as zeros; those past a smaller size are lost.
Status resizeFile(const File& file, std::uint64_t size) {
  return ::ftruncate(static_cast<int>(file.handle()), static_cast<off_t>(size)) == 0 ? 0
                                                                                     : lastError();
}

Status stampsOf(const File& file, FileStamps& stamps) {
  struct stat status {};
  if (::fstat(static_cast<int>(file.handle()), &status) != 0) return lastError();
  stamps.device = static_cast<std::uint64_t>(status.st_dev);
  stamps.inode = static_cast<std::uint64_t>(status.st_ino);
  stamps.size = static_cast<std::uint64_t>(status.st_size);
  stamps.modifiedSeconds = status.st_mtim.tv_sec;
  stamps.modifiedNanoseconds = status.st_mtim.tv_nsec;
  // A program can set the time of last write back, but not this one, which moves when it does so.
  stamps.changedSeconds = status.st_ctim.tv_sec;
  stamps.changedNanoseconds = status.st_ctim.tv_nsec;
  return 0;
}

namespace {

// A folder of this user's that nobody else may enter, read or write.
bool isPrivateFolder(const struct stat& status) {
  // None of the group's or others' bits may be set: 0700 & 077 is 0, while 0750 & 077 leaves 050
  // and is refused.
  return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// Opens the folder `name` in `at` without following a link, and checks that it is private.
int openPrivateFolder(int at, const char* name, struct stat& status) {
  // The checks below look at the descriptor, not the name, so what passes them is what the caller
  // goes on to use.
  int descriptor = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return -1;
  if (::fstat(descriptor, &status) != 0 || !isPrivateFolder(status)) {
    ::close(descriptor);
    // Set after the close, which may change errno itself; callers read it through lastError().
    errno = EPERM;
    return -1;
  }
  return descriptor;
}

std::string randomLetters() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Seeded at the first call and carried on from there, so each later call gives other letters. A
  // name already taken costs make() only another try.
  static std::uint64_t state = static_cast<std::uint64_t>(::getpid()) << 32 ^ currentFileTime();
  std::string letters;
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The low bits of such a generator repeat soonest, so the upper ones choose. sizeof counts the
    // closing zero byte, hence the - 1: 62 letters and digits.
    letters += kLetters[(state >> 33) % (sizeof kLetters - 1)];
  }
  return letters;
}

// Whether a folder with `status` lets only its owner, this user or the administrator, change
// what it holds.
bool onlyOwnerChanges(const struct stat& status) {
  if (status.st_uid != ::geteuid() && status.st_uid != 0) return false;
  // The sticky bit makes up for write permission, since only an entry's owner, the folder's owner
  // or the administrator may then rename or remove it: 01777 passes, 0775 does not.
  return (status.st_mode & 022) == 0 || (status.st_mode & S_ISVTX) != 0;
}

// Whether `path` and every folder above it let only this user or the administrator change
// them, so that nobody else can put another folder or a link in the place of any of them.
bool onlyThisUserChanges(const std::string& path) {
  // Links are resolved first, so the walk goes up through the real folders. A path that does not
  // exist counts as changeable by others.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string resolved(real);
  std::free(real);
  for (;;) {
    struct stat status {};
    if (::lstat(resolved.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        !onlyOwnerChanges(status)) {
      return false;
    }
    if (resolved == "/") return true;
    std::size_t slash = resolved.rfind('/');
    // "/home/u" becomes "/home", whose only slash is at 0, so one character is kept: "/", where
    // the walk ends.
    resolved.resize(slash == 0 ? 1 : slash);
  }
}

}  // namespace

// The other is left with -1 for both descriptors, so its destructor closes nothing and held() is
// false for it.
HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      parent_(std::exchange(other.parent_, -1)),
      name_(std::move(other.name_)),
      base_(std::move(other.base_)),
      identity_(other.identity_) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  // Without this test, moving a folder onto itself would close the descriptors it is to keep.
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (parent_ >= 0) ::close(parent_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    parent_ = std::exchange(other.parent_, -1);
    name_ = std::move(other.name_);
    base_ = std::move(other.base_);
    identity_ = other.identity_;
  }
  return *this;
}

// Only lets the folder go; it stays on the disk unless remove() was called.
HeldFolder::~HeldFolder() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (parent_ >= 0) ::close(parent_);
}

Status HeldFolder::make(const std::string& parent, const std::string& prefix, HeldFolder& made) {
  // Lets go of what `made` held before, so after a failure it holds nothing.
  made = HeldFolder();
  int at = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return lastError();
  for (int tries = 0; tries < 100; ++tries) {
    std::string base = prefix + "-" + randomLetters();
    if (::mkdirat(at, base.c_str(), 0700) != 0) {
      // The name is taken: try other letters, up to 100 times, then give up with EEXIST.
      if (errno == EEXIST) continue;
      // Read before the close, which could change errno.
      Status error = lastError();
      ::close(at);
      return error;
    }
    // Whoever may change the parent could have put something else there since: what is held
    // must be the folder made, which nobody else could have made this user's and private.
    struct stat status {};
    int descriptor = openPrivateFolder(at, base.c_str(), status);
    if (descriptor < 0) {
      Status error = lastError();
      ::close(at);
      return error;
    }
    struct stat named {};
    if (::fstatat(at, base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        identityOf(named) != identityOf(status)) {
      ::close(descriptor);
      ::close(at);
      return EPERM;
    }
    made.descriptor_ = descriptor;
    made.parent_ = at;
    made.base_ = base;
    // The parent "/tmp" gives "/tmp/" and the base, "/" gives no second slash, and an empty parent
    // gives the base alone, relative to the working folder.
    made.name_ = parent.empty() ? base : (parent.back() == '/' ? parent : parent + "/") + base;
    made.identity_ = identityOf(status);
    return 0;
  }
  ::close(at);
  return EEXIST;
}

bool HeldFolder::stillNamed() const {
  // Asks the parent held, not the whole path in name_, so the answer does not depend on the
  // folders above it.
  return held() && parent_ >= 0 && folderHolds(parent_, base_.c_str(), identity_);
}

Status HeldFolder::createFile(std::string_view name, File& file, FileIdentity& identity) const {
  // A string_view need not end in a zero byte, which the system calls need.
  std::string terminated(name);
  // O_EXCL fails where the name exists, even as a link, so the identity given back is that of a
  // file made here.
  int descriptor = ::openat(descriptor_, terminated.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return lastError();
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    Status error = lastError();
    ::close(descriptor);
    return error;
  }
  identity = identityOf(status);
  file = File(descriptor);
  return 0;
}

Status HeldFolder::openFile(std::string_view name, const FileIdentity& identity, File& file) const {
  std::string terminated(name);
  int descriptor = ::openat(descriptor_, terminated.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  struct stat status {};
  // A file put under the same name since has another identity and is refused with EPERM; `file` is
  // then left as it was.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      identityOf(status) != identity) {
    ::close(descriptor);
    return EPERM;
  }
  file = File(descriptor);
  return 0;
}

Status HeldFolder::removeFile(std::string_view name) const {
  std::string terminated(name);
  return ::unlinkat(descriptor_, terminated.c_str(), 0) == 0 ? 0 : lastError();
}

Status HeldFolder::openToRead(std::string_view name, File& file, std::uint64_t& size) const {
  std::string terminated(name);
  // Without O_NONBLOCK, opening a named pipe would wait for a writer; with it the open returns and
  // the check below turns the pipe away.
  int descriptor =
      ::openat(descriptor_, terminated.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  struct stat status {};
  // Others may read the file but not write it: 0644 passes, 0664 does not.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_uid != ::geteuid() || (status.st_mode & 022) != 0) {
    ::close(descriptor);
    return EPERM;
  }
  size = static_cast<std::uint64_t>(status.st_size);
  file = File(descriptor);
  return 0;
}

Status HeldFolder::replaceWith(std::string_view name, std::string_view to) const {
  std::string from(name);
  std::string target(to);
  return ::renameat(descriptor_, from.c_str(), descriptor_, target.c_str()) == 0 ? 0 : lastError();
}

std::vector<HeldFolder::FileSeen> HeldFolder::files() const {
  std::vector<FileSeen> seen;
  // Opened anew rather than duplicated: a duplicate would share its reading position with
  // descriptor_, and closedir() closes the one it was given.
  int listed = ::openat(descriptor_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return seen;
  DIR* folder = ::fdopendir(listed);
  if (folder == nullptr) {
    ::close(listed);
    return seen;
  }
  while (const dirent* entry = ::readdir(folder)) {
    struct stat status {};
    // Skips links, folders ("." and ".." among them) and files removed since they were listed.
    if (::fstatat(descriptor_, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode)) {
      continue;
    }
    seen.push_back({entry->d_name, static_cast<std::uint64_t>(status.st_size),
                    static_cast<std::int64_t>(status.st_mtim.tv_sec)});
  }
  ::closedir(folder);
  return seen;
}

Status HeldFolder::holdFolder(std::string_view name, HeldFolder& folder) const {
  // `folder` must be another object than this one, whose descriptor is still needed below.
  folder = HeldFolder();
  std::string terminated(name);
  // Whatever already has the name is accepted here; openPrivateFolder() then decides whether it
  // will do.
  if (::mkdirat(descriptor_, terminated.c_str(), 0700) != 0 && errno != EEXIST) {
    return lastError();
  }
  struct stat status {};
  int descriptor = openPrivateFolder(descriptor_, terminated.c_str(), status);
  if (descriptor < 0) return lastError();
  // The new folder gets its own descriptor of this one, so either may be closed or outlive the
  // other.
  int parent = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  if (parent < 0) {
    Status error = lastError();
    ::close(descriptor);
    return error;
  }
  folder.descriptor_ = descriptor;
  folder.parent_ = parent;
  folder.base_ = terminated;
  folder.name_ = name_ + "/" + terminated;
  folder.identity_ = identityOf(status);
  return 0;
}

Status HeldFolder::moveFile(std::string_view name, const HeldFolder& folder,
                            std::string_view to) const {
  std::string from(name);
  std::string target(to);
  // link then unlink: unlike rename, never replaces what has the name.
  if (::linkat(descriptor_, from.c_str(), folder.descriptor_, target.c_str(), 0) != 0) {
    return lastError();
  }
  // Until this succeeds the file has both names, so an error from here means that it is already in
  // `folder` too.
  return ::unlinkat(descriptor_, from.c_str(), 0) == 0 ? 0 : lastError();
}

Status HeldFolder::remove() {
  Status result = 0;
  // Also true of a folder that is not held, so removing twice gives ENOENT.
  if (!stillNamed()) {
    result = ENOENT;
  } else if (::unlinkat(parent_, base_.c_str(), AT_REMOVEDIR) != 0) {
    result = lastError();
  }
  *this = HeldFolder();
  return result;
}

bool folderHoldsEntries(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return false;
  bool holds = false;
  while (const dirent* entry = ::readdir(folder)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      holds = true;
      break;
    }
  }
  ::closedir(folder);
  return holds;
}

bool othersMayChangeFolder(const std::string& path) {
  struct stat status {};
  // Follows a link, and looks only at the folder itself, not at those above it.
  if (::stat(path.empty() ? "." : path.c_str(), &status) != 0) return true;
  return !onlyOwnerChanges(status);
}

namespace {

// The cache folder the environment names (XDG_CACHE_HOME, else ~/.cache), made where
// missing; empty where it names none.
std::string userCacheFolder() {
  std::string cache;
  // A relative path is passed over as if unset, since it would depend on the working folder.
  if (const char* named = std::getenv("XDG_CACHE_HOME"); named != nullptr && named[0] == '/') {
    cache = named;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    cache = std::string(home) + "/.cache";
  }
  // Makes only the last part of the path; if that fails, opening it in openCacheFolder() gives the
  // error.
  if (!cache.empty()) (void)::mkdir(cache.c_str(), 0700);  // where missing; checked after
  return cache;
}

// Opens `tarvolix` in `cache`, made where missing, where `cache` and every folder above it
// can be changed by this user or the administrator alone, and it is private; -1 (errno) if not.
int openCacheFolder(const std::string& cache, int& parent, struct stat& status) {
  parent = ::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return -1;
  int own = -1;
  if (!onlyThisUserChanges(cache)) {
    errno = EPERM;
  } else if (::mkdirat(parent, "tarvolix", 0700) == 0 || errno == EEXIST) {
    own = openPrivateFolder(parent, "tarvolix", status);
  }
  if (own < 0) {
    // Kept across the close for the caller's lastError(). `parent` goes back to -1, so on failure
    // there is nothing left to close.
    int error = errno;
    ::close(parent);
    parent = -1;
    errno = error;
  }
  return own;
}

}  // namespace

Status HeldFolder::holdCacheFolder(HeldFolder& held) {
  held = HeldFolder();
  std::string cache = userCacheFolder();
  if (cache.empty()) return ENOENT;
  int parent = -1;
  struct stat status {};
  int own = openCacheFolder(cache, parent, status);
  if (own < 0) return lastError();
  held.descriptor_ = own;
  held.parent_ = parent;
  held.base_ = "tarvolix";
  held.name_ = cache + "/tarvolix";
  held.identity_ = identityOf(status);
  return 0;
}

Status privateFolder(std::string& folder) {
  std::string cache = userCacheFolder();
  if (!cache.empty()) {
    int parent = -1;
    struct stat status {};
    int own = openCacheFolder(cache, parent, status);
    // Only the path is wanted, so both descriptors are closed again. Any failure here falls
    // through to the temporary folder.
    if (own >= 0) {
      ::close(own);
      ::close(parent);
      folder = cache + "/tarvolix";
      return 0;
    }
  }
  const char* temporary = std::getenv("TMPDIR");
  std::string system = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
  // The usual /tmp, the administrator's with mode 01777, passes because of its sticky bit.
  if (onlyThisUserChanges(system)) {
    folder = system;
    return 0;
  }
  // Tried only where TMPDIR named another folder that failed; /tmp itself has otherwise just been
  // refused.
  if (system != "/tmp" && onlyThisUserChanges("/tmp")) {
    folder = "/tmp";
    return 0;
  }
  return ENOENT;
}

}  // namespace tarvolix::host
