// What the POSIX host files share among themselves: the error of the call that has just failed,
// taking an open descriptor as a File only when it is a regular file, and whether a name in an
// open folder is a given file. Only files of the POSIX host include this.
#pragma once

#include <cerrno>

#include "host/host.h"

namespace tarvolix::host {

// errno after a failed call, EIO where the call left none.
inline int lastError() {
  return errno != 0 ? errno : EIO;
}

// Makes `descriptor` the handle of `file` when it is a regular file; otherwise closes it and
// returns EISDIR for a folder, EINVAL for anything else, or why it could not be looked at.
int keepRegularFile(int descriptor, File& file);

// Whether `name` in the open folder `folder` (or AT_FDCWD) is, itself and not through a link,
// the file `identity` names.
bool folderHolds(int folder, const char* name, const FileIdentity& identity);

}  // namespace tarvolix::host
