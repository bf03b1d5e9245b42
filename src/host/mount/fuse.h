// What the FUSE backend's files share: the state of the mount being served, the kernel's error
// numbers for the service's failures, and the operations each file adds to libfuse's table.
#pragma once

#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <sys/types.h>

#include <ctime>

#include "host/mount/service.h"

namespace tarvolix::host {

// The mount being served, which FUSE hands to every operation.
struct Served {
  MountService* service = nullptr;
  bool writable = false;
  // A read-only mount on a kernel that lets a file system answer no opens.
  bool opensNothing = false;
  timespec started = {};
  uid_t owner = 0;
  gid_t group = 0;
};

Served& served();
MountService& service();

// The negative error number FUSE answers for a failure of the service; 0 for none.
int systemError(MountError error);

// The operations on entries: their attributes and listings, their contents, making, removing
// and renaming them (fuse_entries.cpp).
void addEntryOperations(fuse_operations& operations);
// The operations on what entries carry: stamps, permission bits, owner, extended attributes,
// and the file system's figures (fuse_attributes.cpp).
void addAttributeOperations(fuse_operations& operations);

}  // namespace tarvolix::host
