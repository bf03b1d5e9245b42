// The mount's operations on what entries carry through FUSE 3: stamps, the write permission,
// the owner (always the mounting user), extended attributes and the file system's figures.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "host/clock.h"
#include "host/mount/fuse.h"

namespace tarvolix::host {

namespace {

int doUtimens(const char* path, const timespec times[2], fuse_file_info*) {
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
  return systemError(service().setTimes(path, chosen[0], chosen[1]));
}

int doChmod(const char* path, mode_t mode, fuse_file_info*) {
  return systemError(service().setWritable(path, (mode & 0200) != 0));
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

// The mount keeps attributes of the user namespace only. Asked for a security label, an
// access control list or a trusted attribute, it says that the file system holds none of that
// kind (ENOTSUP) rather than that this entry has none (ENODATA): ls -l, which asks for both of
// every entry, then stops asking after the first.
bool outsideUserNamespace(const char* name) {
  for (const char* kind : {"security.", "system.", "trusted."}) {
    if (std::strncmp(name, kind, std::strlen(kind)) == 0) return true;
  }
  return false;
}

#ifdef __APPLE__
int doGetxattr(const char* path, const char* name, char* into, std::size_t size, std::uint32_t) {
#else
int doGetxattr(const char* path, const char* name, char* into, std::size_t size) {
#endif
  if (outsideUserNamespace(name)) return -ENOTSUP;
  std::string value;
  MountError error = service().getAttribute(path, name, value);
  if (error != MountError::none) return systemError(error);
  return copyOut(value, into, size);
}

#ifdef __APPLE__
int doSetxattr(const char* path, const char* name, const char* value, std::size_t size, int,
               std::uint32_t) {
#else
int doSetxattr(const char* path, const char* name, const char* value, std::size_t size, int) {
#endif
  return systemError(service().setAttribute(path, name, std::string_view(value, size)));
}

int doListxattr(const char* path, char* into, std::size_t size) {
  std::string names;
  MountError error = service().attributeNames(path, names);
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

}  // namespace

void addAttributeOperations(fuse_operations& operations) {
  operations.utimens = doUtimens;
  operations.chmod = doChmod;
  operations.chown = doChown;
  operations.getxattr = doGetxattr;
  operations.setxattr = doSetxattr;
  operations.listxattr = doListxattr;
  operations.removexattr = doRemovexattr;
  operations.statfs = doStatfs;
}

}  // namespace tarvolix::host
