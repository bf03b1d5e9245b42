// The table's lookups and its edits: every insertion goes to the end of its parent's subtree
// and every removal takes a whole subtree, so the depth-first order always holds.
#include "image/entry_table.h"

#include "image/paths.h"

namespace tarvolix {

namespace {

std::ptrdiff_t offset(std::size_t index) {
  return static_cast<std::ptrdiff_t>(index);
}

}  // namespace

std::optional<std::size_t> EntryTable::findFile(std::u16string_view path) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].isFile() && equalsNoCase(entries_[i].path, path)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> EntryTable::findFolder(std::u16string_view folderPath) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].isFolder() && equalsNoCase(entries_[i].path, folderPath)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> EntryTable::find(std::u16string_view path) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (equalsNoCase(entries_[i].path, path)) return i;
  }
  return std::nullopt;
}

// Relies on the depth-first order: the scan stops at the first path without the folder's prefix.
// As that prefix ends with a backslash, "\A\" takes in "\A\x" but not "\AB".
std::size_t EntryTable::subtreeEnd(std::size_t folder) const {
  const std::u16string& path = entries_[folder].path;
  std::size_t end = folder + 1;
  while (end < entries_.size() && prefixEqualsNoCase(entries_[end].path, path, path.size())) {
    ++end;
  }
  return end;
}

std::span<const Entry> EntryTable::subtree(std::size_t folder) const {
  return std::span<const Entry>(entries_).subspan(folder, subtreeEnd(folder) - folder);
}

Placement EntryTable::placementOf(std::u16string_view path) const {
  std::size_t prefixLength = parentPathLength(path);
  Placement placement;
  placement.end = entries_.size();
  std::size_t i = 0;
  // A folder stands before everything in it, so the first folder with this prefix is the parent
  // itself rather than one of its subfolders.
  while (i < entries_.size() &&
         !(entries_[i].isFolder() && prefixEqualsNoCase(entries_[i].path, path, prefixLength))) {
    ++i;
  }
  if (i == entries_.size()) return placement;
  placement.parent = i;
  // The name as a file's path, without a folder's final backslash.
  std::u16string_view stem = path;
  if (!stem.empty() && stem.back() == u'\\') stem.remove_suffix(1);
  for (; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    if (!prefixEqualsNoCase(entry.path, path, prefixLength)) break;
    // Files and folders share one set of names, so a new file "\a\x" collides with a folder
    // "\a\x\". The folder's path must be exactly one unit longer than the stem, which keeps deeper
    // folders such as "\a\x\y\" from matching.
    bool same = entry.isFile() ? equalsNoCase(entry.path, stem)
                               : entry.path.size() == stem.size() + 1 &&
                                     prefixEqualsNoCase(entry.path, stem, stem.size());
    // Keeps the first match, but the scan runs on because the end of the subtree is still needed.
    if (same && !placement.sameName) placement.sameName = i;
  }
  placement.end = i;
  return placement;
}

// Every check comes before the first change, so a refused insertion leaves the table as it was.
// After a success, indexes at or beyond the returned one have moved up by one.
InsertResult EntryTable::insert(Entry entry) {
  std::size_t prefixLength = parentPathLength(entry.path);
  Placement placement = placementOf(entry.path);
  if (!placement.parent && prefixLength > 0) return {0, InsertError::noParent};
  if (placement.sameName) return {*placement.sameName, InsertError::nameTaken};
  if (isFull()) return {0, InsertError::tableFull};
  if (placement.parent) {
    // Folding case does not change the length, so the stored prefix replaces the typed one unit
    // for unit: under "\Games\", "\games\x" becomes "\Games\x".
    entry.path.replace(0, prefixLength, entries_[*placement.parent].path, 0, prefixLength);
  }
  entries_.insert(entries_.begin() + offset(placement.end), std::move(entry));
  return {placement.end, std::nullopt};
}

// Entries after the removed range move down, so indexes held from before the call may no longer
// fit.
void EntryTable::erase(std::size_t index) {
  std::size_t end = entries_[index].isFolder() ? subtreeEnd(index) : index + 1;
  entries_.erase(entries_.begin() + offset(index), entries_.begin() + offset(end));
}

std::size_t EntryTable::eraseContents(std::size_t folder) {
  std::size_t end = subtreeEnd(folder);
  entries_.erase(entries_.begin() + offset(folder + 1), entries_.begin() + offset(end));
  // The end counts the folder itself, hence the extra 1: folder 4 with end 9 loses 4 entries, and
  // an empty folder gives 0.
  return end - folder - 1;
}

void EntryTable::supplyContents(std::size_t index, std::uint64_t key, std::int32_t size,
                                const std::array<FileTime, 3>& times) {
  Entry& entry = entries_[index];
  // Frees any bytes held for the old contents, which no longer agree with the new size and origin.
  entry.data.reset();
  entry.size = size;
  entry.times = times;
  entry.origin = Origin::supplied;
  entry.suppliedKey = key;
}

// The size is left alone, so `data` must hold exactly the entry's present `size` bytes.
void EntryTable::holdContents(std::size_t index, std::unique_ptr<std::uint8_t[]> data) {
  Entry& entry = entries_[index];
  entry.data = std::move(data);
  entry.origin = Origin::memory;
}

// Replaces the whole value; a caller changing single bits must merge them with the present ones
// first.
void EntryTable::setAttributes(std::size_t index, std::uint32_t attributes) {
  entries_[index].attributes = attributes;
}

void EntryTable::setTimes(std::size_t index, const std::array<FileTime, 3>& times) {
  entries_[index].times = times;
}

}  // namespace tarvolix
