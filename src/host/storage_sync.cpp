// The choice between the full and the plain sync, shared by the hosts so that it is the same
// wherever a full sync exists.
#include "host/storage_sync.h"

#include <cerrno>

namespace tarvolix::host {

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
