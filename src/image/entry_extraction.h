// The plan of a run of entries written out as a tree of folders and files: the folder of the
// run each goes into, its name there, which no name can stand for, and what the run holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "image/entry_table.h"

namespace tarvolix {

// Stands for the folder the run is written into, which no entry of the run stands for.
inline constexpr std::size_t kFolderWrittenInto = std::numeric_limits<std::size_t>::max();

struct EntryToWrite {
  const Entry* entry = nullptr;
  // The planned entry (an index into ExtractionPlan::entries) of the folder it goes into, or
  // kFolderWrittenInto. What a folder holds follows it; when the folder is not written, all
  // that it holds is left out with it.
  std::size_t folder = kFolderWrittenInto;
  // Its name in that folder: its path's last component (empty for a file whose path ends in a
  // backslash, which is named by its folder's path).
  std::u16string_view name;
  // False when its path names no place in the tree: no folder of the run ends where its parent
  // part does, or the name holds a backslash (as a folder's empty name leaves one).
  bool named = true;
};

struct ExtractionPlan {
  // In run order, less the entries that stand for the folder written into.
  std::vector<EntryToWrite> entries;
  std::size_t skippedLength = 0;  // the units of each path that stand for that folder
  // The run's files and the bytes they hold, for the progress of the writing.
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// `entries` is a folder's run in table order, or one file; each one's place below the folder
// written into is its path after the first `skippedLength` units.
ExtractionPlan planExtraction(std::span<const Entry* const> entries, std::size_t skippedLength);

// What it means when the folder written takes `entry` and `first`, an entry written there
// before it, for one local file or folder; that the two are one is the local file system's
// decision (whether it folds letter case, and which names it takes for others).
enum class LocalClash {
  oneFolder,      // one folder held twice: written into as one with the first
  heldTwice,      // one path held twice: `entry` is not written, the first stays as written
  sameLocalName,  // two names the local folder takes for one: `entry` is not written
};
LocalClash clashOf(const Entry& entry, const Entry& first);

}  // namespace tarvolix
