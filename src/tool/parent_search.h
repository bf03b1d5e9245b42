// Finding the folder that is to hold a new entry, and the end of its run where the entry
// goes, for the commands that add files and folders.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "image/entry_table.h"
#include "image/stop.h"

struct ParentRun {
  std::optional<std::size_t> parent;  // the folder's index, when one was found
  std::size_t end = 0;                // the first index after the run (the insertion point)
};

// The first folder whose path begins with the first `prefixLength` units of `path`, and the
// end of the unbroken run of entries after it that begin with the same units. In a table in
// order this is the parent folder and everything it holds.
ParentRun findParentRun(const EntryTable& table, std::u16string_view path,
                        std::size_t prefixLength);

// The path of a new entry: the parent's stored letter case for the first `prefixLength`
// units, then `path` as typed.
std::u16string pathInParent(const Entry& parent, std::u16string_view path,
                            std::size_t prefixLength);

// Refuses to grow a table that already holds as many entries as an image may, so that every
// image written can be read again.
std::optional<Stop> checkRoomForEntry(const EntryTable& table);
