// Paths an image holds twice, letter case aside: the device's lookups reach only the first
// entry of such a path, and each later one is named together with that first one.
#pragma once

#include <cstddef>
#include <vector>

#include "image/entry_table.h"

namespace tarvolix {

// A later entry whose path, A-Z folded, an earlier entry of the same kind (file or folder)
// already has: every lookup of that path finds `first`, never `later`.
struct HeldTwice {
  std::size_t first = 0;
  std::size_t later = 0;
};

// Every later entry of a path held twice, in table order.
std::vector<HeldTwice> pathsHeldTwice(const EntryTable& table);

}  // namespace tarvolix
