// What the POSIX host files share among themselves: taking an open descriptor as a File only
// when it is a regular file. Only files of the POSIX host include this.
#pragma once

#include "host/host.h"

namespace tarvolix::host {

// Makes `descriptor` the handle of `file` when it is a regular file; otherwise closes it and
// returns EISDIR for a folder, EINVAL for anything else, or why it could not be looked at.
int keepRegularFile(int descriptor, File& file);

}  // namespace tarvolix::host
