// The choice of sync that takes written data to the storage device itself: the full sync where
// the system has one, the plain sync where the file system refuses the full one.
#pragma once

#include <cstdint>

namespace tarvolix::host {

// One kind of sync of an open file or folder: 0, or an error code.
using SyncCall = int (*)(std::intptr_t handle);

// True for the errors with which a file system says that it cannot do a kind of sync at all
// (network and FAT file systems, some drives), as opposed to failing to do one.
bool syncRefused(int error);

// Syncs `handle` with `fullSync` (null where the system has none), and with `plainSync` where
// there is none or the file system refuses it. A full sync that fails is not tried again the
// plain way: the failed one may have dropped the data that the second would then report as
// written.
int syncToStorage(std::intptr_t handle, SyncCall fullSync, SyncCall plainSync);

}  // namespace tarvolix::host
