// Aliases of local names: whether a file system names an entry by the name that reached it,
// or by another (a Windows short name). local_aliases_posix.cpp, local_aliases_windows.cpp.
#pragma once

#include <string_view>

#include "host/local_name.h"
#include "host/local_tree.h"

namespace tarvolix::host {

// Whether the file system names what `name` reaches inside `folder` by that name, letter case
// aside (as the file system folds it): false when `name` is an alias of an entry of another
// name, as a Windows short name ("LONG~1.TXT", "_GIT~1") is of its long name, so that writing
// through it would reach that other entry. True when nothing has the name, when the file
// system cannot tell, and on hosts without such aliases. The same for an open folder reached
// by `name`, and for a file of the current folder named on the command line.
bool localEntryIsNamed(const LocalFolder& folder, std::u16string_view name);
bool localFolderIsNamed(const LocalFolder& folder, std::u16string_view name);
bool localFileIsNamed(const LocalName& name);

}  // namespace tarvolix::host
