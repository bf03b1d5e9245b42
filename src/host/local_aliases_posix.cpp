// Aliases of local names on POSIX: taken as none. Folders that fold letter case are told apart
// by identity; Linux's vfat also finds an entry by its short name, which no POSIX call tells.
#include "host/local_aliases.h"
#include "host/local_tree.h"

namespace tarvolix::host {

bool localEntryIsNamed(const LocalFolder&, std::u16string_view) {
  return true;
}

bool localFolderIsNamed(const LocalFolder&, std::u16string_view) {
  return true;
}

bool localFileIsNamed(const LocalName&) {
  return true;
}

}  // namespace tarvolix::host
