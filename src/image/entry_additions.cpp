// The plan of entries added to a table in one step: lookups by path and kind alone, nothing
// changed.
#include "image/entry_additions.h"

namespace tarvolix {

EntryAdditions planAdditions(const EntryTable& table, std::span<const EntryToAdd> entries) {
  EntryAdditions plan;
  plan.existing.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const EntryToAdd& entry = entries[i];
    bool existing = entry.isFolder ? table.findFolder(entry.path).has_value()
                                   : table.findFile(entry.path).has_value();
    plan.existing.push_back(existing);
    if (existing) continue;
    // The same name as the other kind: a folder's path is a file's with a backslash after it.
    bool clash = entry.isFolder
                     ? table
                           .findFile(std::u16string_view(entry.path)
                                         .substr(0, entry.path.empty() ? 0 : entry.path.size() - 1))
                           .has_value()
                     : table.findFolder(entry.path + u'\\').has_value();
    if (clash) {
      plan.clash = i;
      return plan;
    }
    ++plan.added;
  }
  return plan;
}

}  // namespace tarvolix
