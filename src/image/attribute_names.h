// File attribute bits by name: the letters attrib uses for the four a user sets (r h s a),
// and a name for every bit the Windows file attributes define.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolix {

// A change written as attrib writes it: bits to set and bits to clear.
struct AttributeChange {
  std::uint32_t set = 0;
  std::uint32_t clear = 0;

  std::uint32_t appliedTo(std::uint32_t attributes) const { return (attributes & ~clear) | set; }
  // Whether a letter is both set and cleared, which no change can do.
  bool contradicts() const { return (set & clear) != 0; }
};

// Tokens such as "+r", "-h", "+SA": a sign, then one or more of the letters r, h, s, a (any
// case); a token may hold several, separated by spaces ("+h -r"). Empty when any token is not
// of that form, or is blank.
std::optional<AttributeChange> parseAttributeLetters(std::span<const std::string> tokens);

// The four letters r h s a of the bits that are set, '-' for each that is not: "r--a".
std::string attributeLetters(std::uint32_t attributes);

// The names of the bits that are set, lowest first ("readonly", "hidden", ...); a bit with
// no name appears as "0x" and its hexadecimal value.
std::vector<std::string> attributeNames(std::uint32_t attributes);

}  // namespace tarvolix
