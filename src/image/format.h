// The image format's fixed numbers: header layout, record codes of the decoded stream, the
// registry's value types and the limits of the table, of paths and of the registry's texts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvolix {

// The code that opens each record of the decoded stream.
enum class RecordCode : std::int32_t {
  start = 1,
  folder = 0x100,
  file = 0x101,
  up = -1,
  registryKey = 0x200,
  registrySubkey = 0x201,
  registryValue = 0x202,
  database = 0x300,
  table = 0x301,
};

constexpr std::size_t kHeaderSize = 784;
constexpr std::size_t kSignatureOffset = 4;
// Paths and names are held in 260-unit buffers on the device: 259 units and a terminator.
constexpr std::size_t kMaxPathUnits = 259;
// A table may hold this many entries; an image with more is refused.
constexpr std::size_t kMaxEntries = 1001;

// Key paths, names and the paths built of them in the registry are held in 4,096-unit
// buffers on the device, terminator included.
constexpr std::size_t kMaxRegistryUnits = 4095;
// A table record of the registry holds this many bytes after its name.
constexpr std::size_t kTableRecordBytes = 16;

// The registry value types whose data has a form of its own: text, text with variables to
// expand, a list of texts (all UTF-16) and a 32-bit number.
constexpr std::uint32_t kTextValue = 1;
constexpr std::uint32_t kExpandableTextValue = 2;
constexpr std::uint32_t kNumberValue = 4;
constexpr std::uint32_t kTextListValue = 7;

using FileTime = std::uint64_t;  // 100 ns intervals since 1601-01-01 UTC

}  // namespace tarvolix
