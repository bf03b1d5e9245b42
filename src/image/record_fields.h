// The fields records are made of, read from their bytes: little-endian numbers, and names as
// a unit count followed by the high byte of every unit, then the low byte of every unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvolix {

inline std::uint16_t u16At(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t u32At(const std::uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::uint64_t u64At(const std::uint8_t* bytes) {
  return u32At(bytes) | static_cast<std::uint64_t>(u32At(bytes + 4)) << 32;
}

// A name's count: negative counts are malformed.
inline std::int16_t nameCountAt(const std::uint8_t* bytes) {
  return static_cast<std::int16_t>(u16At(bytes));
}

// The name of `units` units from its two planes, the `2 * units` bytes at `planes`.
inline void nameFromPlanes(const std::uint8_t* planes, std::size_t units, std::u16string& name) {
  name.resize(units);
  for (std::size_t i = 0; i < units; ++i) {
    name[i] = static_cast<char16_t>(planes[i] << 8 | planes[units + i]);
  }
}

}  // namespace tarvolix
