// Matching `*` and `?` per path component, with the ASCII letters folded, and the selections
// and exclusions built on it.
#include "image/path_patterns.h"

#include "image/paths.h"

namespace tarvolix {

namespace {

char16_t folded(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 0x20) : unit;
}

bool isHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The units one character takes at `at`: two for a surrogate pair, else one.
std::size_t characterLength(std::u16string_view text, std::size_t at) {
  return at + 1 < text.size() && isHighSurrogate(text[at]) && isLowSurrogate(text[at + 1]) ? 2 : 1;
}

// The components of a path, split at its backslashes; a leading backslash gives an empty
// first component, a final one (a folder's) is dropped.
std::vector<std::u16string_view> componentsOf(std::u16string_view path) {
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  std::vector<std::u16string_view> components;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find(u'\\', start);
    components.push_back(path.substr(start, end == path.npos ? path.npos : end - start));
    if (end == path.npos) return components;
    start = end + 1;
  }
}

bool isFolderPath(std::u16string_view path) {
  return !path.empty() && path.back() == u'\\';
}

// Whether the pattern's components match the path's from `from` on, as a whole or as the
// folders above the path's end. A folder-only pattern needs a folder where it ends.
bool matchesAt(const std::vector<std::u16string_view>& pattern, bool folderOnly,
               const std::vector<std::u16string_view>& path, bool pathIsFolder, std::size_t from) {
  if (from + pattern.size() > path.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (!nameMatches(pattern[i], path[from + i])) return false;
  }
  bool endsThere = from + pattern.size() == path.size();
  return !folderOnly || !endsThere || pathIsFolder;
}

}  // namespace

bool hasWildcards(std::u16string_view path) {
  return path.find_first_of(u"*?") != path.npos;
}

bool nameMatches(std::u16string_view pattern, std::u16string_view name) {
  // The classic two-pointer match: on a mismatch, go back to just after the last `*` and let
  // it take one character more.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = pattern.npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == u'?') {
      ++p;
      n += characterLength(name, n);
    } else if (p < pattern.size() && folded(pattern[p]) == folded(name[n])) {
      ++p;
      ++n;
    } else if (starP != pattern.npos) {
      p = starP + 1;
      starN += characterLength(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool pathMatches(std::u16string_view pattern, std::u16string_view path) {
  if (isFolderPath(pattern) && !isFolderPath(path)) return false;
  std::vector<std::u16string_view> patternParts = componentsOf(pattern);
  std::vector<std::u16string_view> pathParts = componentsOf(path);
  return patternParts.size() == pathParts.size() &&
         matchesAt(patternParts, false, pathParts, true, 0);
}

Selection selectEntries(const EntryTable& table, std::u16string_view path, bool withFolders) {
  Selection selection;
  if (!hasWildcards(path)) {
    std::optional<std::size_t> found;
    if (!isFolderPath(path)) found = table.findFile(path);
    if (!found)
      found = table.findFolder(isFolderPath(path) ? std::u16string(path)
                                                  : std::u16string(path) + u'\\');
    if (!found) return selection;
    const std::u16string& stored = table[*found].path;
    std::size_t end = table[*found].isFolder() ? table.subtreeEnd(*found) : *found + 1;
    for (std::size_t i = *found; i < end; ++i) selection.entries.push_back(i);
    selection.baseLength = stored.size() == 1 ? 1 : parentPathLength(stored);
    selection.matched = true;
    return selection;
  }
  // The folders before the first component with a wildcard.
  std::size_t wildcard = path.find_first_of(u"*?");
  selection.baseLength = path.rfind(u'\\', wildcard) + 1;
  std::vector<std::size_t> openFolders;  // the folders that hold the current entry
  std::size_t takenUpTo = 0;             // entries before this one are already selected
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Entry& entry = table[i];
    while (!openFolders.empty()) {
      const std::u16string& folder = table[openFolders.back()].path;
      if (prefixEqualsNoCase(entry.path, folder, folder.size()) &&
          entry.path.size() > folder.size())
        break;
      openFolders.pop_back();
    }
    if (i >= takenUpTo && pathMatches(path, entry.path)) {
      if (withFolders) {
        // The folders above the match that are not yet taken, below the base.
        for (std::size_t folder : openFolders) {
          bool taken = !selection.entries.empty() && folder <= selection.entries.back();
          if (!taken && table[folder].path.size() > selection.baseLength) {
            selection.entries.push_back(folder);
          }
        }
      }
      std::size_t end = entry.isFolder() ? table.subtreeEnd(i) : i + 1;
      for (std::size_t j = i; j < end; ++j) selection.entries.push_back(j);
      takenUpTo = end;
      selection.matched = true;
    }
    if (entry.isFolder()) openFolders.push_back(i);
  }
  return selection;
}

bool isExcluded(std::span<const std::u16string> patterns, std::u16string_view path) {
  std::vector<std::u16string_view> pathParts = componentsOf(path);
  bool pathIsFolder = isFolderPath(path);
  for (const std::u16string& pattern : patterns) {
    bool folderOnly = isFolderPath(pattern);
    std::vector<std::u16string_view> patternParts = componentsOf(pattern);
    if (!pattern.empty() && pattern[0] == u'\\') {
      if (matchesAt(patternParts, folderOnly, pathParts, pathIsFolder, 0)) return true;
      continue;
    }
    // At any depth, below the root's empty first component.
    for (std::size_t from = 1; from < pathParts.size(); ++from) {
      if (matchesAt(patternParts, folderOnly, pathParts, pathIsFolder, from)) return true;
    }
  }
  return false;
}

Selection listedEntries(const EntryTable& table, std::u16string_view path) {
  if (!path.empty()) return selectEntries(table, path, false);
  Selection selection;
  for (std::size_t i = 0; i < table.size(); ++i) selection.entries.push_back(i);
  selection.matched = true;
  return selection;
}

}  // namespace tarvolix
