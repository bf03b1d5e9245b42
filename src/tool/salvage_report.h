// What --salvage writes and says: the entries found, placed in one tree under the names that
// tell what they are (whole, damaged, found in a folder whose record was lost), the counts,
// the exit status, and the report as lines for people or as JSON for scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/entry_table.h"
#include "image/salvage_reader.h"
#include "tool/shown_text.h"

namespace tarvolix {

struct PlannedEntry {
  RecordCode type = RecordCode::folder;
  std::u16string path;               // where it is written: absolute, under the root
  std::optional<std::size_t> found;  // the salvaged entry it is, unset for a folder made for it
  std::uint32_t attributes = 0;
  std::array<FileTime, 3> times = {};
  std::int32_t size = 0;  // the bytes written

  // The entry as the writers take it, its contents supplied under its salvaged index.
  Entry entryCopy() const;
};

struct SalvagePlan {
  std::vector<PlannedEntry> entries;   // in the order of a tree: each folder before its contents
  std::vector<std::size_t> damaged;    // salvaged indices of the damaged files written
  std::vector<std::size_t> notPlaced;  // salvaged indices left out (a path met twice, too long)
  std::vector<std::uint64_t> foundAt;  // the folders of unknown name, by where they were found
  std::size_t exactFiles = 0;
  std::uint64_t bytesLost = 0;     // of the image, in the stretches
  std::uint64_t bytesMissing = 0;  // of the damaged files whose size is known
  bool readable = false;           // anything was found
  bool tailLeftOut = false;        // a new image was written with an empty registry
  int status = 0;                  // 0 nothing damaged, 1 something lost, 2 nothing readable
};

// The folder of DIR that holds what was found at `offset` in a folder whose record was lost.
std::u16string foundAtName(std::uint64_t offset);
// A damaged file's name: its own with this added.
constexpr std::u16string_view kDamagedSuffix = u".damaged";

SalvagePlan planSalvage(const SalvageResult& result);
// The lines for people, on standard output: one per stretch, per damaged file and per folder
// of unknown name, then the summary.
std::string salvageReport(const SalvagePlan& plan, const SalvageResult& result,
                          Controls controls = Controls::kept);
// The same as one JSON document.
std::string salvageJson(const SalvagePlan& plan, const SalvageResult& result);

}  // namespace tarvolix
