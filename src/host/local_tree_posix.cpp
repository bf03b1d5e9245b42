// Local folder trees on POSIX systems: folders held as descriptors and every name resolved
// with the *at() calls and O_NOFOLLOW, names in the narrow encoding, stamps through statx.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/clock.h"
#include "host/faults.h"
#include "host/files.h"
#include "host/local_tree.h"
#include "host/narrow_text.h"
#include "host/posix_host.h"

namespace tarvolix::host {

namespace {

int descriptorOf(const LocalFolder& folder) {
  return static_cast<int>(folder.handle);
}

LocalKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return LocalKind::file;
  if (S_ISDIR(mode)) return LocalKind::folder;
  if (S_ISLNK(mode)) return LocalKind::link;
  return LocalKind::other;
}

std::uint64_t fileTimeOf(const timespec& time) {
  return fileTimeFromUnixTime(time.tv_sec, static_cast<std::int32_t>(time.tv_nsec));
}

std::uint32_t attributesOf(mode_t mode) {
  return (mode & S_IWUSR) != 0 ? 0x20 : 0x01;
}

void fill(const struct stat& status, LocalFileInfo& info) {
  info.kind = kindOf(status.st_mode);
  info.size = static_cast<std::uint64_t>(status.st_size);
  std::uint64_t lastWrite = fileTimeOf(status.st_mtim);
  info.stamps = {lastWrite, fileTimeOf(status.st_atim), lastWrite};
  info.attributes = attributesOf(status.st_mode);
  info.identity = identityOf(status);
}

// Fills `info` for the name (or, when `name` is empty, the descriptor itself), with the
// birth time as creation where the file system keeps one.
int inspect(int descriptor, const char* name, int flags, LocalFileInfo& info) {
#ifdef STATX_BTIME
  struct statx extended {};
  if (::statx(descriptor, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
              &extended) == 0) {
    auto time = [](const statx_timestamp& stamp) {
      return fileTimeFromUnixTime(stamp.tv_sec, static_cast<std::int32_t>(stamp.tv_nsec));
    };
    info.kind = kindOf(extended.stx_mode);
    info.size = extended.stx_size;
    std::uint64_t lastWrite = time(extended.stx_mtime);
    std::uint64_t creation =
        (extended.stx_mask & STATX_BTIME) != 0 ? time(extended.stx_btime) : lastWrite;
    info.stamps = {creation, time(extended.stx_atime), lastWrite};
    info.attributes = attributesOf(extended.stx_mode);
    info.identity = {
        static_cast<std::uint64_t>(makedev(extended.stx_dev_major, extended.stx_dev_minor)),
        extended.stx_ino};
    return 0;
  }
  if (errno != ENOSYS) return lastError();
#endif
  struct stat status {};
  int result =
      *name == '\0' ? ::fstat(descriptor, &status) : ::fstatat(descriptor, name, &status, flags);
  if (result != 0) return lastError();
  fill(status, info);
#ifdef __APPLE__
  info.stamps[0] = fileTimeOf(status.st_birthtimespec);
#endif
  return 0;
}

// Opens the folder `name` inside `folder` without following a link, or tells what was met
// there instead: ELOOP for a link, ENOTDIR for anything else. Opened with O_DIRECTORY, a link
// and a file give the same error, and a second look may meet something else already (a
// folder exchanged for a link); so the name is first taken as it is, link or not, where the
// system can (O_PATH), and the folder opened from that very entry.
int openFolderEntry(int folder, const char* name) {
  // What is there is nearly always the folder itself: an open that follows no link and takes
  // only a folder reaches that very entry. Only when it fails is the entry looked at.
  int direct = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (direct >= 0) return direct;
  if (errno != ELOOP && errno != ENOTDIR && errno != EMLINK) return -lastError();
#ifdef O_PATH
  int entry = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (entry < 0) return -lastError();
  struct stat status {};
  int error = 0;
  if (::fstat(entry, &status) != 0) {
    error = lastError();
  } else if (!S_ISDIR(status.st_mode)) {
    error = S_ISLNK(status.st_mode) ? ELOOP : ENOTDIR;
  }
  int descriptor = error != 0 ? -1 : ::openat(entry, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0 && error == 0) error = lastError();
  ::close(entry);
  return error != 0 ? -error : descriptor;
#else
  // Elsewhere the open is tried again until a look at the name agrees with what it met.
  for (int tries = 0;; ++tries) {
    int descriptor = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0) return descriptor;
    int error = lastError();
    if (error != ELOOP && error != ENOTDIR && error != EMLINK) return -error;
    struct stat status {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return -lastError();
    if (S_ISLNK(status.st_mode)) return -ELOOP;
    if (!S_ISDIR(status.st_mode)) return -ENOTDIR;
    if (tries == 100) return -ELOOP;  // still changing: taken for the link it keeps becoming
  }
#endif
}

// The kind a folder listing gives for an entry, where the file system tells it there (as
// most do), so that no look of its own is needed; false where it does not.
bool kindFromListing(const dirent& found, LocalKind& kind) {
#ifdef DT_UNKNOWN
  switch (found.d_type) {
    case DT_REG:
      kind = LocalKind::file;
      return true;
    case DT_DIR:
      kind = LocalKind::folder;
      return true;
    case DT_LNK:
      kind = LocalKind::link;
      return true;
    case DT_UNKNOWN:
      return false;
    default:
      kind = LocalKind::other;
      return true;
  }
#else
  (void)found;
  (void)kind;
  return false;
#endif
}

}  // namespace

Status nativeName(std::u16string_view name, std::string& native) {
  if (!posixLocalNameAllowed(name)) return EINVAL;
  native = wideToNarrow(name);
  if (narrowToWide(native) != name) return EILSEQ;
  return 0;
}

LocalFolder::LocalFolder(LocalFolder&& other) noexcept
    : handle(other.handle), path(std::move(other.path)) {
  other.handle = -1;
}

LocalFolder& LocalFolder::operator=(LocalFolder&& other) noexcept {
  if (this != &other) {
    if (handle >= 0) ::close(static_cast<int>(handle));
    handle = other.handle;
    path = std::move(other.path);
    other.handle = -1;
  }
  return *this;
}

LocalFolder::~LocalFolder() {
  if (handle >= 0) ::close(static_cast<int>(handle));
}

bool localNameAllowed(std::u16string_view name) {
  return posixLocalNameAllowed(name);
}

bool localFoldersAreWindowsFolders() {
  return false;
}

std::optional<std::u16string> localLastComponent(const LocalName& localName) {
  const std::string& name = localName.native();
  std::size_t end = name.find_last_not_of('/');
  if (end == std::string::npos) return std::u16string();
  std::size_t start = name.rfind('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  std::string_view native = std::string_view(name).substr(start, end + 1 - start);
  std::u16string component = narrowToWide(native);
  if (wideToNarrow(component) != native) return std::nullopt;
  return component;
}

LocalName joinLocalName(const LocalName& folder, std::u16string_view name) {
  std::string joined = folder.native();
  if (!joined.empty() && joined.back() != '/') joined += '/';
  return LocalName::fromNative(joined + wideToNarrow(name));
}

Status openLocalFolder(const LocalName& name, LocalFolder& folder) {
  int descriptor = ::open(name.native().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  folder = LocalFolder();
  folder.handle = descriptor;
  return 0;
}

Status createLocalFolders(const LocalName& localName) {
  const std::string& name = localName.native();
  if (::mkdir(name.c_str(), 0777) == 0) return 0;
  int error = lastError();
  if (error == EEXIST) return 0;
  if (error != ENOENT) return error;
  // A folder above is missing: make it first, then this one.
  std::size_t end = name.find_last_not_of('/');
  std::size_t slash = end == std::string::npos ? end : name.rfind('/', end);
  if (slash == std::string::npos || slash == 0) return error;
  if (Status above = createLocalFolders(LocalName::fromNative(name.substr(0, slash)))) return above;
  if (::mkdir(name.c_str(), 0777) == 0) return 0;
  return errno == EEXIST ? 0 : lastError();
}

Status openLocalSubfolder(const LocalFolder& parent, std::u16string_view name,
                          LocalFolder& folder) {
  std::string native;
  if (Status error = nativeName(name, native)) return error;
  int descriptor = openFolderEntry(descriptorOf(parent), native.c_str());
  if (descriptor < 0) return -descriptor;
  folder = LocalFolder();
  folder.handle = descriptor;
  return 0;
}

Status openOrCreateLocalSubfolder(const LocalFolder& parent, std::u16string_view name,
                                  LocalFolder& folder, bool& created) {
  std::string native;
  if (Status error = nativeName(name, native)) return error;
  created = ::mkdirat(descriptorOf(parent), native.c_str(), 0777) == 0;
  if (!created && errno != EEXIST) return lastError();
  return openLocalSubfolder(parent, name, folder);
}

Status listLocalFolder(const LocalFolder& folder, std::vector<LocalEntry>& entries) {
  // A descriptor of its own, since the listing moves and closes the one it is given.
  int descriptor = ::openat(descriptorOf(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  DIR* listing = ::fdopendir(descriptor);
  if (listing == nullptr) {
    int error = lastError();
    ::close(descriptor);
    return error;
  }
  entries.clear();
  int error = 0;
  for (;;) {
    errno = 0;
    dirent* found = ::readdir(listing);
    if (found == nullptr) {
      error = errno;
      break;
    }
    std::string_view native = found->d_name;
    if (native == "." || native == "..") continue;
    LocalEntry entry;
    entry.name = narrowToWide(native);
    entry.nameExact = wideToNarrow(entry.name) == native;
    if (!kindFromListing(*found, entry.kind)) {
      struct stat status {};
      if (::fstatat(descriptor, found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        error = lastError();
        break;
      }
      entry.kind = kindOf(status.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(listing);
  return error;
}

Status inspectLocalPath(const LocalName& name, LocalFileInfo& info) {
  return inspect(AT_FDCWD, name.native().c_str(), 0, info);
}

bool localEntryIs(const LocalFolder& folder, std::u16string_view name,
                  const FileIdentity& identity) {
  std::string native;
  return nativeName(name, native).ok() &&
         folderHolds(descriptorOf(folder), native.c_str(), identity);
}

Status localEntryIdentity(const LocalFolder& folder, std::u16string_view name,
                          FileIdentity& identity) {
  std::string native;
  if (Status error = nativeName(name, native)) return error;
  struct stat status {};
  if (::fstatat(descriptorOf(folder), native.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return lastError();
  }
  identity = identityOf(status);
  return 0;
}

Status localFolderIdentity(const LocalFolder& folder, FileIdentity& identity) {
  struct stat status {};
  if (::fstat(descriptorOf(folder), &status) != 0) return lastError();
  identity = identityOf(status);
  return 0;
}

Status inspectLocalEntry(const LocalFolder& folder, std::u16string_view name, LocalFileInfo& info) {
  std::string native;
  if (Status error = nativeName(name, native)) return error;
  return inspect(descriptorOf(folder), native.c_str(), AT_SYMLINK_NOFOLLOW, info);
}

Status openLocalFileForReading(const LocalFolder& folder, std::u16string_view name, File& file) {
  std::string native;
  if (Status error = nativeName(name, native)) return error;
  // Non-blocking, so that a pipe put in the file's place does not wait for a writer.
  int descriptor = ::openat(descriptorOf(folder), native.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  return keepRegularFile(descriptor, file);
}

Status openLocalFileEntry(const LocalFolder& folder, std::u16string_view name, File& file,
                          LocalFileInfo& info) {
  std::string native;
  if (Status error = nativeName(name, native)) return error;
  // Non-blocking, so that a pipe put in the file's place does not wait for a writer; opening
  // leaves the stamps as they are, so the open file tells them.
  int descriptor = ::openat(descriptorOf(folder), native.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return lastError();
#ifdef AT_EMPTY_PATH
  int error = inspect(descriptor, "", AT_EMPTY_PATH, info);
#else
  int error = inspect(descriptor, "", 0, info);
#endif
  if (error == 0 && info.kind != LocalKind::file) {
    error = info.kind == LocalKind::folder ? EISDIR : EINVAL;
  }
  if (error != 0) {
    ::close(descriptor);
    return error;
  }
  file = File(descriptor);
  return 0;
}

std::size_t localFilesToHold() {
  if (injectedFailure(FileOperation::holdOpen) != 0) return 0;
  // Enough for every file an image can take, and the run's own besides.
  constexpr rlim_t kWanted = 4096;
  constexpr std::size_t kRunsOwn = 64;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kWanted &&
      (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > limit.rlim_cur)) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(limit.rlim_max, kWanted);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return kWanted;
  auto allowed = static_cast<std::size_t>(limit.rlim_cur);
  return allowed > kRunsOwn ? allowed - kRunsOwn : 0;
}

Status inspectOpenFile(const File& file, LocalFileInfo& info) {
#ifdef AT_EMPTY_PATH
  return inspect(static_cast<int>(file.handle()), "", AT_EMPTY_PATH, info);
#else
  return inspect(static_cast<int>(file.handle()), "", 0, info);
#endif
}

}  // namespace tarvolix::host
