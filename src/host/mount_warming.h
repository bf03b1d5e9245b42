// Warming the kernel's cache of a read-only mount: while a program copies a folder, the files
// it will open next are decoded between requests and handed to the kernel's cache ahead of use.
#pragma once

#include <cstddef>
#include <memory>

#include "host/mount_host.h"

struct fuse_session;

namespace tarvolix::host {

// A program that copies a folder opens its files one after another, in the order the folder
// lists them, and waits on each read the kernel passes to the mount. Once a file has been
// read to its end, or a file warmed for the copy is opened, the warmer decodes the next files
// of that folder (their first MiB each, a MiB in all) while no request waits, and a thread of
// its own stores those bytes in the kernel's cache, so that the copy finds them there.
class CacheWarmer {
 public:
  virtual ~CacheWarmer() = default;
  // Sees each request before it is served.
  virtual void noteRequest(const void* request, std::size_t size) = 0;
  // Between requests: decodes one piece for the thread. False when there is nothing to do now.
  virtual bool step() = 0;
  // Ends the thread once the piece it stores is stored. That piece may wait on a page that a
  // read still to be served holds: the loop serves until storing() is false, and only then
  // may the warmer go.
  virtual void stop() = 0;
  virtual bool storing() = 0;
};

// Starts warming the cache of a read-only mount's session, or gives null where the system
// offers no such cache.
std::unique_ptr<CacheWarmer> startCacheWarming(fuse_session* session,
                                               const MountCallbacks& callbacks);

}  // namespace tarvolix::host
