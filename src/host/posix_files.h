// What the POSIX host files share among themselves: the error of the call that has just failed,
// and taking an open descriptor as a File only when it is a regular file. Only files of the
// POSIX host include this.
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

}  // namespace tarvolix::host
