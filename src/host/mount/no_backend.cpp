// The mount where the build has no FUSE (and on Windows, which has none): --mount says so.
#include <cerrno>

#include "host/mount/service.h"

namespace tarvolix::host {

bool mountAvailable() {
  return false;
}

Status serveMount(const MountOptions&, MountService&, std::string*) {
  return ENOSYS;
}

}  // namespace tarvolix::host
