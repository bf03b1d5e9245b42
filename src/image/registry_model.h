// The registry part of an image's tail as data: every key and subkey in stream order with its
// values, the tables, and the name of the first database, for the exports that render it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/format.h"
#include "image/image_error.h"
#include "image/registry_reader.h"

namespace tarvolix {

struct RegistryValue {
  std::u16string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

struct RegistryKey {
  std::u16string path;    // the names of the key and the keys it lies in, each with a backslash
  bool subkey = false;    // written as a subkey record
  std::u16string second;  // the record's second string
  std::vector<RegistryValue> values;
};

struct RegistryTable {
  std::u16string path;
  std::array<std::uint8_t, kTableRecordBytes> bytes = {};
};

struct Registry {
  std::vector<RegistryKey> keys;
  std::vector<RegistryValue> valuesOutsideKeys;  // values met while no key was open
  std::vector<RegistryTable> tables;
  std::optional<std::u16string> database;  // the first database's name, where the walk ends
  std::size_t valueCount = 0;
};

// The most value data held at once; a registry that holds more is refused as malformed.
constexpr std::uint64_t kMaxRegistryDataBytes = std::uint64_t{64} << 20;

// Reads the registry from `reader` into `registry`, up to the Up record that ends it or the
// first database record. On a malformed tail, what was read before the fault stays.
[[nodiscard]] std::optional<ImageError> readRegistry(RegistryReader& reader, Registry& registry);

}  // namespace tarvolix
