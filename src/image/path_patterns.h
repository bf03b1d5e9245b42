// Wildcard patterns over device paths: `*` and `?` matched per component with A-Z folded as
// the device's lookups fold, the entries a path or pattern selects, and exclusion patterns.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/entry_table.h"

namespace tarvolix {

// Whether `path` holds a `*` or a `?`.
bool hasWildcards(std::u16string_view path);
// Whether one name matches one pattern component: `*` any run of units, `?` one character.
bool nameMatches(std::u16string_view pattern, std::u16string_view name);
// Whether the path of an entry matches a whole-path pattern, component by component. A
// pattern that ends with a backslash matches folders only.
bool pathMatches(std::u16string_view pattern, std::u16string_view path);

struct Selection {
  // In table order: every matched entry with everything in it, and, with `withFolders`, the
  // folders between `baseLength` and each match, so that they can be recreated.
  std::vector<std::size_t> entries;
  // The units of the paths that stand for the place the selection is taken from: a matched
  // file's folder, a matched folder's parent (the root's contents: the root itself), or the
  // folders before the first component with a wildcard.
  std::size_t baseLength = 0;
  bool matched = false;  // the path or pattern named something
};

// The entries `path` names: a literal path names the first file of that path (unless it ends
// with a backslash), else the first folder, with everything in it; a pattern names every
// entry it matches, each with everything in it.
Selection selectEntries(const EntryTable& table, std::u16string_view path, bool withFolders);
// What a listing shows: every entry when `path` is empty, else what `path` names (none, and not
// matched, when it names nothing).
Selection listedEntries(const EntryTable& table, std::u16string_view path);

// Whether `path` (a folder's ending with a backslash) is left out by one of `patterns`. A
// pattern that begins with a backslash is matched from the root, any other at any depth; a
// match takes everything below it along.
bool isExcluded(std::span<const std::u16string> patterns, std::u16string_view path);

}  // namespace tarvolix
