// UTF-8 from UTF-16, the one encoder under the host and the image layer alike: the code points
// of UTF-16 text in turn, and the bytes of each in UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvolix {

// Appends the UTF-8 form of the code point `c` (at most U+10FFFF) to `out`.
inline void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Calls `each` with every code point of `text` in turn: a surrogate pair is one; a unit that is
// half of no pair is no character, and `each` gets `replacement` for it. False when there was
// such a unit.
template <typename Each>
bool forEachCodePoint(std::u16string_view text, char32_t replacement, Each each) {
  bool whole = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      each(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
           (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      each(replacement);
      whole = false;
    } else {
      each(static_cast<char32_t>(unit));
    }
  }
  return whole;
}

// UTF-8 of `text`, with `replacement` for each unit that is half of no surrogate pair;
// `whole` is cleared when there was one.
inline std::string utf8Of(std::u16string_view text, char32_t replacement, bool& whole) {
  std::string out;
  out.reserve(text.size());
  if (!forEachCodePoint(text, replacement, [&out](char32_t c) { appendUtf8(out, c); })) {
    whole = false;
  }
  return out;
}

}  // namespace tarvolix
