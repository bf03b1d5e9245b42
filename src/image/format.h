// The image format's fixed numbers: header layout, record codes of the decoded stream and the
// limits of the table and of paths.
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

using FileTime = std::uint64_t;  // 100 ns intervals since 1601-01-01 UTC

}  // namespace tarvolix
