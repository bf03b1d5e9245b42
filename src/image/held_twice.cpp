// Finds the entries a lookup never reaches: those whose path an earlier entry of their kind
// already has, compared as the lookups compare, with A-Z folded.
#include "image/held_twice.h"

#include <string>
#include <unordered_map>

#include "image/paths.h"

namespace tarvolix {

std::vector<HeldTwice> pathsHeldTwice(const EntryTable& table) {
  std::vector<HeldTwice> heldTwice;
  // The first entry of each folded path, a file's and a folder's apart: a file with an empty
  // name has its folder's path, and each is found by its own lookup.
  std::unordered_map<std::u16string, std::size_t> firsts;
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::u16string key = (table[i].isFile() ? u"f" : u"d") + foldedAscii(table[i].path);
    auto [found, isFirst] = firsts.try_emplace(std::move(key), i);
    if (!isFirst) heldTwice.push_back({found->second, i});
  }
  return heldTwice;
}

}  // namespace tarvolix
