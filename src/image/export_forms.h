// Text forms for the exports: UTF-8 from the image's UTF-16, telling a name that is not
// valid UTF-16, and FILETIME stamps as ISO 8601 UTC to the 100 ns they hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "image/format.h"

namespace tarvolix {

// Appends the UTF-8 form of the code point `c` (at most U+10FFFF) to `out`.
void appendUtf8(std::string& out, char32_t c);

// Calls `each` with every code point of `text` in turn: a surrogate pair is one; a unit that is
// half of no pair is U+FFFD and clears `valid`.
template <typename Each>
void forEachCodePoint(std::u16string_view text, bool& valid, Each each) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      each(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
           (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      each(U'\uFFFD');
      valid = false;
    } else {
      each(static_cast<char32_t>(unit));
    }
  }
}

// UTF-8 of `text`; a unit that is half of no surrogate pair becomes U+FFFD and clears `valid`.
std::string utf8Of(std::u16string_view text, bool& valid);

// "2024-05-02T09:30:37.1234567Z"; none for a stamp past the year 9999.
std::optional<std::string> isoUtcOf(FileTime stamp);

}  // namespace tarvolix
