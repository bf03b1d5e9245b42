// File names on POSIX systems: a name's folder and last parts, names taken in a folder held
// open, and which file a name leads to (device and inode).
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "host/files.h"
#include "host/paths.h"
#include "host/posix_host.h"

namespace tarvolix::host {

FileIdentity identityOf(const struct stat& status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

std::string folderPart(const std::string& path) {
  return path.substr(0, path.rfind('/') + 1);  // empty when there is no folder part
}

std::string basePart(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

int descriptorOf(std::intptr_t folder) {
  return folder >= 0 ? static_cast<int>(folder) : AT_FDCWD;
}

// A file name as the calls on its folder take it: the last component in a folder held open
// (`folder`), else the whole name, relative to the current folder.
std::string nameInFolder(std::intptr_t folder, const std::string& name) {
  return folder >= 0 ? basePart(name) : name;
}

int holdFolder(const std::string& path) {
  const char* name = path.empty() ? "." : path.c_str();
  int folder = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
  if (folder < 0 && errno == EACCES) folder = ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  return folder;
}

bool folderHolds(int folder, const char* name, const FileIdentity& identity) {
  struct stat status {};
  return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         identityOf(status) == identity;
}

bool leadsToFile(const LocalName& name, const FileIdentity& identity) {
  struct stat status {};
  const char* path = name.native().c_str();
  if (::lstat(path, &status) == 0 && identityOf(status) == identity) return true;
  return ::stat(path, &status) == 0 && identityOf(status) == identity;
}

}  // namespace tarvolix::host
