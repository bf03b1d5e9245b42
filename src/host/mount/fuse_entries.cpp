// The mount's operations on entries through FUSE 3: their attributes and listings, opening,
// reading and writing them, and making, removing and renaming them, each one request to the
// service.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "host/clock.h"
#include "host/mount/fuse.h"

namespace tarvolix::host {

namespace {

timespec timeOf(std::uint64_t fileTime) {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  if (fileTime == 0 || !unixTimeFromFileTime(fileTime, seconds, nanoseconds)) {
    return served().started;
  }
  timespec time = {};
  time.tv_sec = static_cast<time_t>(seconds);
  time.tv_nsec = nanoseconds;
  return time;
}

void fillStat(const MountEntryInfo& info, struct stat& st) {
  std::memset(&st, 0, sizeof st);
  mode_t permissions = info.folder ? 0555 : 0444;
  if (info.writable) permissions |= 0200;
  st.st_mode = (info.folder ? S_IFDIR : S_IFREG) | permissions;
  // One link for a folder tells tools such as find that its count of subfolders is unknown.
  st.st_nlink = 1;
  st.st_uid = served().owner;
  st.st_gid = served().group;
  st.st_size = static_cast<off_t>(info.size);
  st.st_blksize = 4096;
  st.st_blocks = static_cast<blkcnt_t>((info.size + 511) / 512);
#ifdef __APPLE__
  st.st_atimespec = timeOf(info.accessed);
  st.st_mtimespec = timeOf(info.modified);
  st.st_ctimespec = timeOf(info.modified);
  st.st_birthtimespec = timeOf(info.created);
#else
  st.st_atim = timeOf(info.accessed);
  st.st_mtim = timeOf(info.modified);
  st.st_ctim = timeOf(info.modified);
#endif
}

int doGetattr(const char* path, struct stat* st, fuse_file_info*) {
  MountEntryInfo info;
  if (MountError error = service().inspect(path, info); error != MountError::none) {
    return systemError(error);
  }
  fillStat(info, *st);
  return 0;
}

// One reply to a listing request. A read-only mount's folders never change, so it answers
// from an offset: each entry numbered by its place, a request going on after the last one the
// kernel took. libfuse then hands the kernel each entry's attributes with its name
// (readdirplus), which saves a lookup per entry afterwards; it does not when it collects a whole
// listing first, as a writable mount's must be, whose entries come and go between requests.
class Listing final : public MountListing {
 public:
  Listing(void* buffer, fuse_fill_dir_t filler, bool numbered, fuse_fill_dir_flags flags,
          off_t after)
      : buffer_(buffer), filler_(filler), numbered_(numbered), flags_(flags), after_(after) {}

  bool add(std::string_view name, const MountEntryInfo& info) override {
    struct stat st;
    fillStat(info, st);
    std::string terminated(name);
    return addEntry(terminated.c_str(), &st);
  }

  bool addEntry(const char* name, const struct stat* st) {
    off_t place = ++place_;
    if (!numbered_) return filler_(buffer_, name, st, 0, flags_) == 0;
    if (place <= after_) return true;
    return filler_(buffer_, name, st, place, flags_) == 0;
  }

 private:
  void* buffer_;
  fuse_fill_dir_t filler_;
  bool numbered_;
  fuse_fill_dir_flags flags_;
  off_t after_;  // the place of the last entry the kernel took
  off_t place_ = 0;
};

int doReaddir(const char* path, void* buffer, fuse_fill_dir_t filler, off_t offset, fuse_file_info*,
              fuse_readdir_flags flags) {
  bool numbered = !served().writable;
  auto plus = numbered && (flags & FUSE_READDIR_PLUS) != 0 ? FUSE_FILL_DIR_PLUS
                                                           : static_cast<fuse_fill_dir_flags>(0);
  Listing listing(buffer, filler, numbered, plus, offset);
  if (!listing.addEntry(".", nullptr) || !listing.addEntry("..", nullptr)) return 0;
  return systemError(service().list(path, listing));
}

int doOpen(const char* path, fuse_file_info* fi) {
  // A read-only mount opens nothing where the kernel allows it: told so once, the kernel stops
  // asking for opens and releases, keeps what it cached across opens, and reads a file by its
  // path. A program opening file after file then waits on none of them.
  if (served().opensNothing) return -ENOSYS;
  bool write = (fi->flags & O_ACCMODE) != O_RDONLY;
  if (write && !served().writable) return -EROFS;
  // The kernel hands O_TRUNC on to the open itself.
  if (write && (fi->flags & O_TRUNC) != 0) {
    if (MountError error = service().resize(path, 0); error != MountError::none) {
      return systemError(error);
    }
  }
  std::uint64_t handle = 0;
  if (MountError error = service().open(path, write, handle); error != MountError::none) {
    return systemError(error);
  }
  fi->fh = handle;
  // A read-only mount's files never change: what the kernel has cached stays good.
  fi->keep_cache = served().writable ? 0 : 1;
  return 0;
}

int doRead(const char* path, char* into, std::size_t count, off_t offset, fuse_file_info* fi) {
  if (offset < 0) return -EINVAL;
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<std::uint8_t*>(into);
  auto at = static_cast<std::uint64_t>(offset);
  MountError error = served().opensNothing ? service().readFile(path, at, bytes, count, got)
                                           : service().read(fi->fh, at, bytes, count, got);
  if (error != MountError::none) return systemError(error);
  return static_cast<int>(got);
}

int doWrite(const char*, const char* bytes, std::size_t count, off_t offset, fuse_file_info* fi) {
  if (offset < 0) return -EINVAL;
  MountError error = service().write(fi->fh, static_cast<std::uint64_t>(offset),
                                     reinterpret_cast<const std::uint8_t*>(bytes), count);
  if (error != MountError::none) return systemError(error);
  return static_cast<int>(count);
}

int doRelease(const char*, fuse_file_info* fi) {
  service().release(fi->fh);
  return 0;
}

int doFsync(const char*, int, fuse_file_info*) {
  return systemError(service().sync());
}

int doCreate(const char* path, mode_t mode, fuse_file_info* fi) {
  std::uint64_t handle = 0;
  if (MountError error = service().create(path, handle); error != MountError::none) {
    return systemError(error);
  }
  fi->fh = handle;
  // A file created without write permission is open for writing all the same.
  if ((mode & 0222) == 0) service().setWritable(path, false);
  return 0;
}

int doTruncate(const char* path, off_t size, fuse_file_info*) {
  if (size < 0) return -EINVAL;
  return systemError(service().resize(path, static_cast<std::uint64_t>(size)));
}

int doUnlink(const char* path) {
  return systemError(service().remove(path));
}

int doMkdir(const char* path, mode_t) {
  return systemError(service().makeFolder(path));
}

int doRmdir(const char* path) {
  return systemError(service().removeFolder(path));
}

int doRename(const char* from, const char* to, unsigned int flags) {
  // Exchanging two names, or refusing to replace one, is not offered.
  if (flags != 0) return -EINVAL;
  return systemError(service().rename(from, to));
}

}  // namespace

void addEntryOperations(fuse_operations& operations) {
  operations.getattr = doGetattr;
  operations.readdir = doReaddir;
  operations.open = doOpen;
  operations.read = doRead;
  operations.write = doWrite;
  operations.release = doRelease;
  operations.fsync = doFsync;
  operations.fsyncdir = doFsync;
  operations.create = doCreate;
  operations.truncate = doTruncate;
  operations.unlink = doUnlink;
  operations.mkdir = doMkdir;
  operations.rmdir = doRmdir;
  operations.rename = doRename;
}

}  // namespace tarvolix::host
