// Warming the kernel's cache where the system offers no way to store in it (macFUSE): the
// kernel reads each file through the mount as it is asked for.
#include "host/mount/cache_warming.h"

namespace tarvolix::host {

std::unique_ptr<CacheWarmer> startCacheWarming(fuse_session*, MountService&) {
  return nullptr;
}

}  // namespace tarvolix::host
