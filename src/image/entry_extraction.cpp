// The plan of entries written out as a tree: where each goes follows from the paths alone, as
// the run's folders open and close in table order.
#include "image/entry_extraction.h"

#include <algorithm>

#include "image/paths.h"

namespace tarvolix {

ExtractionPlan planExtraction(std::span<const Entry* const> entries, std::size_t skippedLength) {
  ExtractionPlan plan;
  plan.skippedLength = skippedLength;
  // The folders from the one written into down to the one that holds the current entry, by
  // the length of the path each stands for and its planned entry.
  struct Open {
    std::size_t pathLength;
    std::size_t planned;
  };
  std::vector<Open> open;
  open.push_back(
      {entries.empty() ? 0 : std::min(entries[0]->path.size(), skippedLength), kFolderWrittenInto});
  for (const Entry* entry : entries) {
    if (entry->isFile()) {
      ++plan.files;
      plan.bytes += static_cast<std::uint64_t>(entry->size);
    }
    // A file whose path ends in a backslash has an empty name: its folder is the path itself.
    bool unnamedFile = entry->isFile() && !entry->path.empty() && entry->path.back() == u'\\';
    if (!unnamedFile && entry->path.size() <= skippedLength) continue;  // the folder written into
    std::size_t parentLength = unnamedFile ? entry->path.size() : parentPathLength(entry->path);
    while (open.size() > 1 && open.back().pathLength > parentLength) open.pop_back();
    EntryToWrite planned;
    planned.entry = entry;
    planned.folder = open.back().planned;
    planned.name = unnamedFile ? std::u16string_view() : lastComponent(entry->path);
    planned.named =
        open.back().pathLength == parentLength && planned.name.find(u'\\') == planned.name.npos;
    if (entry->isFolder()) open.push_back({entry->path.size(), plan.entries.size()});
    plan.entries.push_back(planned);
  }
  return plan;
}

LocalClash clashOf(const Entry& entry, const Entry& first) {
  if (!equalsNoCase(entry.path, first.path)) return LocalClash::sameLocalName;
  return entry.isFolder() && first.isFolder() ? LocalClash::oneFolder : LocalClash::heldTwice;
}

}  // namespace tarvolix
