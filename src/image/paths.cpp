// Path helpers over UTF-16 device paths: ASCII-only case-insensitive comparison and the
// parent-folder arithmetic.
#include "image/paths.h"

namespace tarvolix {

namespace {

char16_t foldAscii(char16_t unit) {
  // Only A-Z move, by 0x20, so 0x41 becomes 0x61. Letters outside ASCII keep their value, so two
  // cases of an accented letter compare as different.
  return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 0x20) : unit;
}

}  // namespace

std::u16string foldedAscii(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& unit : folded) unit = foldAscii(unit);
  return folded;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  return prefixEqualsNoCase(a, b, a.size());
}

bool prefixEqualsNoCase(std::u16string_view a, std::u16string_view b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    bool aEnded = i >= a.size();
    bool bEnded = i >= b.size();
    // Reaching an end decides the result at once. With n = 5, "ab" and "AB" both end at index 2
    // and match, while "ab" and "abc" do not.
    if (aEnded || bEnded) return aEnded && bEnded;
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  }
  return true;
}

std::size_t parentPathLength(std::u16string_view path) {
  std::size_t length = path.size();
  if (length > 0 && path[length - 1] == u'\\') --length;
  while (length > 0 && path[length - 1] != u'\\') --length;
  return length;
}

std::u16string_view lastComponent(std::u16string_view path) {
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  return path.substr(parentPathLength(path));
}

void stripLastComponent(std::u16string& path) {
  path.resize(parentPathLength(path));
}

}  // namespace tarvolix
