// The error of the C library call that has just failed, the same on every host: errno, or EIO
// where the call left none. Only files of the host include this.
#pragma once

#include <cerrno>

namespace tarvolix::host {

// errno after a failed call, EIO where the call left none.
inline int lastError() {
  return errno != 0 ? errno : EIO;
}

}  // namespace tarvolix::host
