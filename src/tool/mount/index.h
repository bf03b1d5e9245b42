// The entries of a table by path, as the image's lookups find them (letters A-Z folded, the
// first of a file and a folder of one name): a request finds its entry without a scan.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "image/entry_table.h"

namespace tarvolix {

class EntryIndex {
 public:
  // Indexes every file and folder of `table`, replacing what was indexed before.
  void build(const EntryTable& table);
  // The entry a path (without a folder's final backslash) names: what entryAt finds.
  std::optional<std::size_t> find(std::u16string_view path) const;
  // Whether the entry at `index` of the indexed `table` can be reached through the folder:
  // its name has a local form and no entry before it in the table takes the same name.
  bool shown(const EntryTable& table, std::size_t index) const;

 private:
  std::unordered_map<std::u16string, std::size_t> entries_;  // by folded path
};

}  // namespace tarvolix
