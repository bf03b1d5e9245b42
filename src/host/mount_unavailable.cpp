// The mount where the build has no FUSE (and on Windows, which has none): --mount says so.
#include "host/mount_host.h"

namespace tarvolix::host {

bool mountAvailable() {
  return false;
}

int serveMount(const MountOptions&, const MountCallbacks&, std::string& failure) {
  failure.clear();
  return 1;
}

}  // namespace tarvolix::host
