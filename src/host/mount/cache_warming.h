// Warming the kernel's cache of a read-only mount: while a program copies a folder, the files
// it will read next are decoded between requests and handed to the kernel's cache ahead of use.
#pragma once

#include <cstddef>
#include <memory>

#include "host/mount/service.h"

struct fuse_session;

namespace tarvolix::host {

// A program that copies a folder reads its files one after another, in the order the folder
// lists them, and waits on each read the kernel passes to the mount. Once the kernel holds a
// file from its start to its end, the warmer decodes the files listed after it in its folder
// (the first MiB of each, 32 MiB in all) while no request waits, and a thread of its own
// stores those bytes in the kernel's cache, where the copy then finds them without a request.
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
std::unique_ptr<CacheWarmer> startCacheWarming(fuse_session* session, MountService& service);

}  // namespace tarvolix::host
