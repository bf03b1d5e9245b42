// Where names lead: whether a local name reaches a given file, itself or through links.
// paths_posix.cpp, paths_windows.cpp (which also build the hosts' own paths).
#pragma once

#include "host/files.h"
#include "host/local_name.h"

namespace tarvolix::host {

// Whether `name` is the file `identity` names, itself or through a symbolic link.
bool leadsToFile(const LocalName& name, const FileIdentity& identity);

}  // namespace tarvolix::host
