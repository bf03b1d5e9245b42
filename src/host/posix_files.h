// What the POSIX host files share among themselves, with lastError() from last_error.h: an open
// descriptor kept as a File only when it is a regular file, and which file a folder's name is.
#pragma once

#include "host/host.h"
#include "host/last_error.h"

namespace tarvolix::host {

// Makes `descriptor` the handle of `file` when it is a regular file; otherwise closes it and
// returns EISDIR for a folder, EINVAL for anything else, or why it could not be looked at.
int keepRegularFile(int descriptor, File& file);

// Whether `name` in the open folder `folder` (or AT_FDCWD) is, itself and not through a link,
// the file `identity` names.
bool folderHolds(int folder, const char* name, const FileIdentity& identity);

}  // namespace tarvolix::host
