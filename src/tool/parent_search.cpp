// Locates a new entry's parent folder and insertion point, and builds the entry's path from
// the parent's stored name and the typed rest.
#include "tool/parent_search.h"

ParentRun findParentRun(const EntryTable& table, std::u16string_view path,
                        std::size_t prefixLength) {
  const std::vector<Entry>& entries = table.entries;
  ParentRun run;
  run.end = entries.size();
  std::size_t i = 0;
  while (i < entries.size() &&
         !(entries[i].isFolder() && prefixEqualsNoCase(entries[i].path, path, prefixLength))) {
    ++i;
  }
  if (i == entries.size()) return run;
  run.parent = i;
  for (++i; i < entries.size(); ++i) {
    if (!prefixEqualsNoCase(entries[i].path, path, prefixLength)) break;
  }
  run.end = i;
  return run;
}

std::u16string pathInParent(const Entry& parent, std::u16string_view path,
                            std::size_t prefixLength) {
  std::u16string result = parent.path.substr(0, prefixLength);
  result += path.substr(prefixLength);
  return result;
}

std::optional<Stop> checkRoomForEntry(const EntryTable& table) {
  if (table.entries.size() >= kMaxEntries) {
    return stopWith(2, "バックアップファイル中にファイル数過多\n");
  }
  return std::nullopt;
}
