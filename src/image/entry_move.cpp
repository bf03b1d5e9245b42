// Moving an entry, with everything in it, to a new path: renamed where it stands within its
// folder, else taken out whole and put back at the end of its new parent's subtree, so the
// depth-first order holds either way.
#include <iterator>

#include "image/entry_table.h"
#include "image/paths.h"

namespace tarvolix {

MoveResult EntryTable::move(std::size_t index, std::u16string newPath) {
  const std::u16string oldPath = entries_[index].path;
  bool folder = entries_[index].isFolder();
  if (folder && oldPath.size() <= 1) return {0, MoveError::root};
  if (folder && newPath.size() > oldPath.size() &&
      prefixEqualsNoCase(newPath, oldPath, oldPath.size())) {
    return {0, MoveError::intoItself};
  }
  std::size_t end = folder ? subtreeEnd(index) : index + 1;
  for (std::size_t i = index; i < end; ++i) {
    if (newPath.size() + entries_[i].path.size() - oldPath.size() > kMaxPathUnits) {
      return {0, MoveError::pathTooLong};
    }
  }
  std::size_t prefixLength = parentPathLength(newPath);
  Placement placement = placementOf(newPath);
  if (placement.sameName && *placement.sameName != index) {
    return {*placement.sameName, MoveError::nameTaken};
  }
  if (!placement.parent || prefixLength == 0) return {0, MoveError::noParent};
  newPath.replace(0, prefixLength, entries_[*placement.parent].path, 0, prefixLength);

  auto rename = [&](Entry& entry) { entry.path = newPath + entry.path.substr(oldPath.size()); };
  bool sameFolder = parentPathLength(oldPath) == prefixLength &&
                    prefixEqualsNoCase(oldPath, newPath, prefixLength);
  if (sameFolder) {
    for (std::size_t i = index; i < end; ++i) rename(entries_[i]);
    return {index, std::nullopt};
  }
  // Out of the table, renamed, and back in where the new parent's subtree ends.
  auto first = entries_.begin() + static_cast<std::ptrdiff_t>(index);
  auto last = entries_.begin() + static_cast<std::ptrdiff_t>(end);
  std::vector<Entry> moved(std::make_move_iterator(first), std::make_move_iterator(last));
  entries_.erase(first, last);
  for (Entry& entry : moved) rename(entry);
  std::size_t at = placementOf(newPath).end;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
  return {at, std::nullopt};
}

}  // namespace tarvolix
