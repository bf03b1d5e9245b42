// The documents the exports render from the model, built in memory: --json's JSON for
// scripts and --reg's registry file for regedit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/entry_table.h"
#include "image/registry_model.h"

namespace tarvolix {

// What --json tells about the image itself.
struct ImageFacts {
  std::u16string name;     // the image file's name
  std::uint64_t size = 0;  // of the file, in bytes
  std::optional<std::uint64_t> cutAt;
  bool registryWhole = true;  // the registry was read to its end without a fault
};

// One JSON document (UTF-8, ending with a line feed): the image's facts, the entries of
// `table` at `listed`, the registry and the database names.
std::string jsonDocument(const EntryTable& table, const std::vector<std::size_t>& listed,
                         const Registry& registry, const ImageFacts& facts);

// The registry as a regedit 5.00 file: UTF-16LE with its byte order mark, CR LF line ends.
std::string regFile(const Registry& registry);

}  // namespace tarvolix
