// What the files of every platform share: the C library's words for an error, and the choice
// between the full and the plain sync, so that it is the same wherever a full sync exists.
#include <cerrno>
#include <cstring>

#include "host/files.h"

namespace tarvolix::host {

std::string errorText(int error) {
  return std::strerror(error);
}

bool syncRefused(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == EINVAL || error == ENOTTY;
}

int syncToStorage(std::intptr_t handle, SyncCall fullSync, SyncCall plainSync) {
  if (fullSync != nullptr) {
    int error = fullSync(handle);
    if (!syncRefused(error)) return error;
  }
  return plainSync(handle);
}

}  // namespace tarvolix::host
