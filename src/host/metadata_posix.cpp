// What a new image is given of the image it replaces on POSIX systems: owner, group,
// permission bits, and the extended attributes that hold, among others, its ACL.
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/posix_host.h"

namespace tarvolix::host {

namespace {

#ifdef __linux__
// The names of a file's extended attributes (its POSIX ACL among them); false when they
// cannot be listed. A file system without extended attributes has none.
bool attributeNames(int descriptor, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> list;
  for (;;) {
    ssize_t size = ::flistxattr(descriptor, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    size = ::flistxattr(descriptor, list.data(), list.size());
    if (size >= 0) {
      list.resize(static_cast<std::size_t>(size));
      break;
    }
    if (errno != ERANGE) return false;  // the list grew meanwhile: ask again
  }
  for (std::size_t at = 0; at < list.size();) {
    std::string name(list.data() + at);
    at += name.size() + 1;
    if (!name.empty()) names.push_back(std::move(name));
  }
  return true;
}

// Gives `to` exactly the extended attributes of `from`; false when that cannot be done.
bool copyExtendedAttributes(int from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (!attributeNames(from, wanted) || !attributeNames(to, present)) return false;
  bool complete = true;
  // A new file may have been given attributes of its own, such as a folder's default ACL.
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        ::fremovexattr(to, name.c_str()) != 0) {
      complete = false;
    }
  }
  std::vector<char> value;
  for (const std::string& name : wanted) {
    ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size) + 1);
      size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    }
    if (size < 0 ||
        ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
      complete = false;
    }
  }
  return complete;
}
#else
// Elsewhere the new file gets none: an image that has any is then rewritten in place.
bool copyExtendedAttributes(int, int) {
  return true;
}
#endif

}  // namespace

// Gives the new file the image's owner, group and permission bits, then its extended
// attributes and ACL (which set the group bits again, to the ACL's mask); true when it now
// has all of them.
bool matchImage(int image, int created, const struct stat& status) {
  // The owner and group where allowed, else the group alone. Whether they and the bits took is
  // seen below (on some file systems every file has the same ones, and setting them fails).
  if (::fchown(created, status.st_uid, status.st_gid) != 0 &&
      ::fchown(created, static_cast<uid_t>(-1), status.st_gid) != 0) {
    errno = 0;
  }
  // Permission bits before the ACL: setting them changes an ACL's mask.
  if (::fchmod(created, status.st_mode & 07777) != 0) errno = 0;
  bool complete = copyExtendedAttributes(image, created);
  struct stat result {};
  return complete && ::fstat(created, &result) == 0 && result.st_uid == status.st_uid &&
         result.st_gid == status.st_gid && (result.st_mode & 07777) == (status.st_mode & 07777);
}

}  // namespace tarvolix::host
