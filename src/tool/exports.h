// The documents the exports write from the model and the registry walk, as they go: --json's
// JSON for scripts (the .reg file of --reg is reg_export.h's).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/entry_table.h"
#include "image/image_error.h"
#include "image/registry_walk.h"
#include "tool/text_format.h"

namespace tarvolix {

// What --json tells about the image itself.
struct ImageFacts {
  std::u16string name;     // the image file's name
  std::uint64_t size = 0;  // of the file, in bytes
  std::optional<std::uint64_t> cutAt;
};

// Walks the registry the document tells of, handing each record to the visitor.
using RegistryWalk = std::function<std::optional<ImageError>(RegistryVisitor& visitor)>;

// Writes one JSON document (UTF-8, ending with a line feed) to `output`: the image's facts,
// the entries of `table` at `listed`, the registry's records as `walk` hands them on, and the
// database names. Returns the registry's fault, after which the document is still complete.
[[nodiscard]] std::optional<ImageError> writeJsonDocument(const EntryTable& table,
                                                          const std::vector<std::size_t>& listed,
                                                          const ImageFacts& facts,
                                                          const RegistryWalk& walk,
                                                          OutputText& output);

}  // namespace tarvolix
