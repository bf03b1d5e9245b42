// The table's files and folders by folded path, a folder's without its final backslash; the
// first entry of a path keeps it, as the image's own lookups stop at the first.
#include "tool/mount/index.h"

#include "image/paths.h"
#include "tool/mount/names.h"

namespace tarvolix {

namespace {

std::u16string keyOf(std::u16string_view path) {
  if (path.size() > 1 && path.back() == u'\\') path.remove_suffix(1);
  return foldedAscii(path);
}

}  // namespace

void EntryIndex::build(const EntryTable& table) {
  entries_.clear();
  entries_.reserve(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Entry& entry = table[i];
    if (entry.isFile() || entry.isFolder()) entries_.emplace(keyOf(entry.path), i);
  }
}

std::optional<std::size_t> EntryIndex::find(std::u16string_view path) const {
  auto found = entries_.find(foldedAscii(path));
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

bool EntryIndex::shown(const EntryTable& table, std::size_t index) const {
  std::u16string_view path = table[index].path;
  if (path == u"\\") return true;
  if (!localNameOf(lastNameOf(path))) return false;
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  return find(path) == index;
}

}  // namespace tarvolix
