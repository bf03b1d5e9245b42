// Entries to be added to a table in one step, as a local tree added into a folder: which of
// them the table holds already, the first that clashes with an entry of the other kind, and
// how many are new.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/entry_table.h"

namespace tarvolix {

struct EntryToAdd {
  std::u16string path;  // a folder's ends with a backslash
  bool isFolder = false;
};

struct EntryAdditions {
  // Per entry, whether the table holds one of its path and kind already: a file it replaces,
  // a folder it writes into.
  std::vector<bool> existing;
  std::size_t added = 0;  // the entries the table does not hold, each one more entry
  // The first entry whose path the table holds as the other kind (a file where a folder
  // would go, or a folder where a file would); the entries after it are not looked at.
  std::optional<std::size_t> clash;
};

EntryAdditions planAdditions(const EntryTable& table, std::span<const EntryToAdd> entries);

// Whether the table can take `added` more entries and still load.
inline bool hasRoomFor(const EntryTable& table, std::size_t added) {
  return table.size() + added <= kMaxEntries;
}

}  // namespace tarvolix
