// Text forms for the exports: UTF-8 from the image's UTF-16, telling a name that is not
// valid UTF-16, and FILETIME stamps as ISO 8601 UTC to the 100 ns they hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "image/format.h"

namespace tarvolix {

// The exports' UTF-8 of `text`: a unit that is half of no surrogate pair becomes U+FFFD and
// clears `valid`.
inline std::string utf8Of(std::u16string_view text, bool& valid) {
  return utf8Of(text, U'\uFFFD', valid);
}

// "2024-05-02T09:30:37.1234567Z"; none for a stamp past the year 9999.
std::optional<std::string> isoUtcOf(FileTime stamp);

}  // namespace tarvolix
