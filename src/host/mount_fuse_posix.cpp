// The mount through FUSE 3: each system call the kernel passes on becomes one of the model's
// callbacks, answered one at a time in this process, which stays in the foreground.
#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/host.h"
#include "host/last_error.h"
#include "host/local_tree.h"
#include "host/mount_host.h"

namespace tarvolix::host {

namespace {

struct Served {
  const MountCallbacks* callbacks = nullptr;
  bool writable = false;
  timespec started = {};
  uid_t owner = 0;
  gid_t group = 0;
};

Served& served() {
  return *static_cast<Served*>(fuse_get_context()->private_data);
}

const MountCallbacks& callbacks() {
  return *served().callbacks;
}

void* model() {
  return callbacks().model;
}

int systemError(MountError error) {
  switch (error) {
    case MountError::none:
      return 0;
    case MountError::notFound:
      return -ENOENT;
    case MountError::exists:
      return -EEXIST;
    case MountError::notEmpty:
      return -ENOTEMPTY;
    case MountError::noSpace:
      return -ENOSPC;
    case MountError::nameTooLong:
      return -ENAMETOOLONG;
    case MountError::invalid:
      return -EINVAL;
    case MountError::tooBig:
      return -EFBIG;
    case MountError::notFolder:
      return -ENOTDIR;
    case MountError::isFolder:
      return -EISDIR;
    case MountError::readOnly:
      return -EROFS;
    case MountError::noAttribute:
      return -ENODATA;
    case MountError::range:
      return -ERANGE;
    case MountError::notSupported:
      return -ENOTSUP;
    case MountError::io:
      return -EIO;
  }
  return -EIO;
}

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
  if (MountError error = callbacks().inspect(model(), path, info); error != MountError::none) {
    return systemError(error);
  }
  fillStat(info, *st);
  return 0;
}

struct Listing {
  void* buffer;
  fuse_fill_dir_t filler;
};

bool addName(void* list, std::string_view name, const MountEntryInfo& info) {
  auto& listing = *static_cast<Listing*>(list);
  struct stat st;
  fillStat(info, st);
  std::string terminated(name);
  return listing.filler(listing.buffer, terminated.c_str(), &st, 0,
                        static_cast<fuse_fill_dir_flags>(0)) == 0;
}

int doReaddir(const char* path, void* buffer, fuse_fill_dir_t filler, off_t, fuse_file_info*,
              fuse_readdir_flags) {
  Listing listing{buffer, filler};
  filler(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  filler(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return systemError(callbacks().list(model(), path, &listing, addName));
}

int doOpen(const char* path, fuse_file_info* fi) {
  bool write = (fi->flags & O_ACCMODE) != O_RDONLY;
  if (write && !served().writable) return -EROFS;
  // The kernel hands O_TRUNC on to the open itself.
  if (write && (fi->flags & O_TRUNC) != 0) {
    if (MountError error = callbacks().resize(model(), path, 0); error != MountError::none) {
      return systemError(error);
    }
  }
  std::uint64_t handle = 0;
  if (MountError error = callbacks().open(model(), path, write, handle);
      error != MountError::none) {
    return systemError(error);
  }
  fi->fh = handle;
  // A read-only mount's files never change: what the kernel has cached stays good.
  fi->keep_cache = served().writable ? 0 : 1;
  return 0;
}

int doRead(const char*, char* into, std::size_t count, off_t offset, fuse_file_info* fi) {
  if (offset < 0) return -EINVAL;
  std::size_t got = 0;
  MountError error = callbacks().read(model(), fi->fh, static_cast<std::uint64_t>(offset),
                                      reinterpret_cast<std::uint8_t*>(into), count, got);
  if (error != MountError::none) return systemError(error);
  return static_cast<int>(got);
}

int doWrite(const char*, const char* bytes, std::size_t count, off_t offset, fuse_file_info* fi) {
  if (offset < 0) return -EINVAL;
  if (callbacks().write == nullptr) return -EROFS;
  MountError error = callbacks().write(model(), fi->fh, static_cast<std::uint64_t>(offset),
                                       reinterpret_cast<const std::uint8_t*>(bytes), count);
  if (error != MountError::none) return systemError(error);
  return static_cast<int>(count);
}

int doRelease(const char*, fuse_file_info* fi) {
  callbacks().release(model(), fi->fh);
  return 0;
}

int doFsync(const char*, int, fuse_file_info*) {
  if (callbacks().sync == nullptr) return 0;
  return systemError(callbacks().sync(model()));
}

int doCreate(const char* path, mode_t mode, fuse_file_info* fi) {
  if (callbacks().create == nullptr) return -EROFS;
  std::uint64_t handle = 0;
  if (MountError error = callbacks().create(model(), path, handle); error != MountError::none) {
    return systemError(error);
  }
  fi->fh = handle;
  // A file created without write permission is open for writing all the same.
  if ((mode & 0222) == 0) callbacks().setWritable(model(), path, false);
  return 0;
}

int doTruncate(const char* path, off_t size, fuse_file_info*) {
  if (callbacks().resize == nullptr) return -EROFS;
  if (size < 0) return -EINVAL;
  return systemError(callbacks().resize(model(), path, static_cast<std::uint64_t>(size)));
}

int doUnlink(const char* path) {
  if (callbacks().remove == nullptr) return -EROFS;
  return systemError(callbacks().remove(model(), path));
}

int doMkdir(const char* path, mode_t) {
  if (callbacks().makeFolder == nullptr) return -EROFS;
  return systemError(callbacks().makeFolder(model(), path));
}

int doRmdir(const char* path) {
  if (callbacks().removeFolder == nullptr) return -EROFS;
  return systemError(callbacks().removeFolder(model(), path));
}

int doRename(const char* from, const char* to, unsigned int flags) {
  if (callbacks().rename == nullptr) return -EROFS;
  // Exchanging two names, or refusing to replace one, is not offered.
  if (flags != 0) return -EINVAL;
  return systemError(callbacks().rename(model(), from, to));
}

int doUtimens(const char* path, const timespec times[2], fuse_file_info*) {
  if (callbacks().setTimes == nullptr) return -EROFS;
  std::uint64_t stamps[2] = {};
  const std::uint64_t* chosen[2] = {nullptr, nullptr};
  timespec now = {};
  std::timespec_get(&now, TIME_UTC);
  for (int i = 0; i < 2; ++i) {
    timespec time = times == nullptr ? now : times[i];
    if (times != nullptr && time.tv_nsec == UTIME_OMIT) continue;
    if (times != nullptr && time.tv_nsec == UTIME_NOW) time = now;
    stamps[i] = fileTimeFromUnixTime(time.tv_sec, static_cast<std::int32_t>(time.tv_nsec));
    chosen[i] = &stamps[i];
  }
  return systemError(callbacks().setTimes(model(), path, chosen[0], chosen[1]));
}

int doChmod(const char* path, mode_t mode, fuse_file_info*) {
  if (callbacks().setWritable == nullptr) return -EROFS;
  return systemError(callbacks().setWritable(model(), path, (mode & 0200) != 0));
}

int doChown(const char*, uid_t uid, gid_t gid, fuse_file_info*) {
  // Every entry belongs to the mounting user; only that answer is accepted.
  bool same = (uid == static_cast<uid_t>(-1) || uid == served().owner) &&
              (gid == static_cast<gid_t>(-1) || gid == served().group);
  return same ? 0 : -EPERM;
}

int copyOut(const std::string& value, char* into, std::size_t size) {
  if (size == 0) return static_cast<int>(value.size());
  if (size < value.size()) return -ERANGE;
  std::memcpy(into, value.data(), value.size());
  return static_cast<int>(value.size());
}

#ifdef __APPLE__
int doGetxattr(const char* path, const char* name, char* into, std::size_t size, std::uint32_t) {
#else
int doGetxattr(const char* path, const char* name, char* into, std::size_t size) {
#endif
  std::string value;
  MountError error = callbacks().getAttribute(model(), path, name, value);
  if (error != MountError::none) return systemError(error);
  return copyOut(value, into, size);
}

#ifdef __APPLE__
int doSetxattr(const char* path, const char* name, const char* value, std::size_t size, int,
               std::uint32_t) {
#else
int doSetxattr(const char* path, const char* name, const char* value, std::size_t size, int) {
#endif
  if (callbacks().setAttribute == nullptr) return -EROFS;
  return systemError(callbacks().setAttribute(model(), path, name, std::string_view(value, size)));
}

int doListxattr(const char* path, char* into, std::size_t size) {
  std::string names;
  MountError error = callbacks().attributeNames(model(), path, names);
  if (error != MountError::none) return systemError(error);
  return copyOut(names, into, size);
}

int doRemovexattr(const char*, const char*) {
  return served().writable ? -EPERM : -EROFS;
}

int doStatfs(const char*, struct statvfs* st) {
  std::memset(st, 0, sizeof *st);
  st->f_bsize = 4096;
  st->f_frsize = 4096;
  st->f_namemax = 255;
  return 0;
}

void* doInit(fuse_conn_info* connection, fuse_config* config) {
  Served& state = served();
  // Reads of a MiB at a time: fewer requests for a program that reads a file through.
  connection->max_readahead = 1 << 20;
  // A writable mount removes an open file at once instead of hiding it under another name.
  config->hard_remove = 1;
  config->kernel_cache = state.writable ? 0 : 1;
  if (state.writable) {
    // Two names equal under the image's folding are one entry, which the kernel would cache
    // as two: every lookup comes here instead.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
  } else {
    config->entry_timeout = 3600;
    config->attr_timeout = 3600;
  }
  return &state;
}

fuse_operations operations() {
  fuse_operations ops = {};
  ops.getattr = doGetattr;
  ops.readdir = doReaddir;
  ops.open = doOpen;
  ops.read = doRead;
  ops.write = doWrite;
  ops.release = doRelease;
  ops.fsync = doFsync;
  ops.fsyncdir = doFsync;
  ops.create = doCreate;
  ops.truncate = doTruncate;
  ops.unlink = doUnlink;
  ops.mkdir = doMkdir;
  ops.rmdir = doRmdir;
  ops.rename = doRename;
  ops.utimens = doUtimens;
  ops.chmod = doChmod;
  ops.chown = doChown;
  ops.getxattr = doGetxattr;
  ops.setxattr = doSetxattr;
  ops.listxattr = doListxattr;
  ops.removexattr = doRemovexattr;
  ops.statfs = doStatfs;
  ops.init = doInit;
  return ops;
}

}  // namespace

bool mountAvailable() {
  return true;
}

Status serveMount(const MountOptions& options, const MountCallbacks& callbacks) {
  struct stat folder;
  if (::stat(options.folder.c_str(), &folder) != 0) return lastError();
  if (!S_ISDIR(folder.st_mode)) return ENOTDIR;
  Served state;
  state.callbacks = &callbacks;
  state.writable = options.writable;
  state.owner = ::getuid();
  state.group = ::getgid();
  std::timespec_get(&state.started, TIME_UTC);

  std::string mountOptions = "fsname=tarvolix,subtype=tarvolix,default_permissions";
  if (!options.writable) mountOptions += ",ro";
  char program[] = "tarvolix";
  char dashO[] = "-o";
  char* argv[] = {program, dashO, mountOptions.data(), nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, argv);
  fuse_operations ops = operations();
  fuse* session = fuse_new(&args, &ops, sizeof ops, &state);
  // fuse_new may have taken a copy of the arguments to add to them.
  fuse_opt_free_args(&args);
  if (session == nullptr) return EINVAL;
  // libfuse says itself why a mount failed; what stays is that it was not permitted.
  if (fuse_mount(session, options.folder.c_str()) != 0) {
    fuse_destroy(session);
    return EPERM;
  }
  writeStandardError(options.announce);
  fuse_session* channel = fuse_get_session(session);
  // Ctrl+C, SIGTERM and SIGHUP end the loop; the folder is unmounted below either way.
  bool signalsSet = fuse_set_signal_handlers(channel) == 0;
  int result = fuse_loop(session);
  if (signalsSet) fuse_remove_signal_handlers(channel);
  fuse_unmount(session);
  fuse_destroy(session);
  (void)result;
  return 0;
}

}  // namespace tarvolix::host
