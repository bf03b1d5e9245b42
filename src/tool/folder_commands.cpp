// The folder commands: -m creates a folder inside an existing one, -r removes an empty
// folder and -rf a folder with everything it holds.
#include "tool/commands.h"
#include "tool/parent_search.h"

namespace {

// The path with its final backslash, as folder paths are stored; refused when the backslash
// would not fit in a path.
std::optional<Stop> folderPath(std::u16string_view path, std::u16string& folder) {
  folder = path;
  if (!folder.empty() && folder.back() == u'\\') return std::nullopt;
  if (folder.size() >= kMaxPathUnits) return stopWith(2, "エラー: フォルダ名が長すぎます\n");
  folder += u'\\';
  return std::nullopt;
}

}  // namespace

std::optional<Stop> makeFolder(CommandContext& context) {
  std::u16string folder;
  if (auto stop = folderPath(context.parameters.ceName, folder)) return stop;
  std::vector<Entry>& entries = context.image.table.entries;
  // The parent's length: back from the final backslash to the one before it (0 for the root).
  std::size_t prefixLength = folder.size() - 1;
  while (prefixLength > 0 && folder[prefixLength - 1] != u'\\') --prefixLength;

  ParentRun run = findParentRun(context.image.table, folder, prefixLength);
  if (run.parent) {
    for (std::size_t i = *run.parent; i < run.end; ++i) {
      const Entry& entry = entries[i];
      if (entry.isFile() && entry.path.size() == folder.size() - 1 &&
          prefixEqualsNoCase(entry.path, folder, folder.size() - 1)) {
        return stopWith(1, "同名のファイルがあります\n");
      }
      if (entry.isFolder() && equalsNoCase(entry.path, folder)) {
        return stopWith(1, "すでに存在します\n");
      }
    }
  } else if (prefixLength > 0) {
    return stopWith(1, "ディレクトリが見つかりません\n");
  }
  if (auto stop = checkRoomForEntry(context.image.table)) return stop;

  Entry added;
  added.type = Folder;
  added.path = run.parent ? pathInParent(entries[*run.parent], folder, prefixLength) : folder;
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(run.end), std::move(added));
  context.modified = true;
  return std::nullopt;
}

std::optional<Stop> removeFolder(CommandContext& context) {
  std::u16string folder;
  if (auto stop = folderPath(context.parameters.ceName, folder)) return stop;
  std::vector<Entry>& entries = context.image.table.entries;
  std::size_t first = 0;
  while (first < entries.size() &&
         !(entries[first].isFolder() && equalsNoCase(entries[first].path, folder))) {
    ++first;
  }
  if (first == entries.size()) return stopWith(1, "フォルダが見つかりません\n");
  std::size_t end = first + 1;
  while (end < entries.size() && prefixEqualsNoCase(entries[end].path, folder, folder.size())) {
    ++end;
  }
  if (!context.parameters.force && end > first + 1) {
    return stopWith(1, "フォルダが空ではありません\n");
  }
  if (first == 0) first = 1;  // the root stays; removing it empties it
  if (first >= end) return std::nullopt;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(first),
                entries.begin() + static_cast<std::ptrdiff_t>(end));
  context.modified = true;
  return std::nullopt;
}
