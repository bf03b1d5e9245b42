// Device paths: ASCII-only case-insensitive comparison and the parent-folder arithmetic that
// the reader, the writer and the table share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvolix {

// ASCII-only case folding, as the device compares paths.
bool equalsNoCase(std::u16string_view a, std::u16string_view b);
// `name` with A-Z folded to a-z, the form in which the device's lookups compare names.
std::u16string foldedAscii(std::u16string_view name);
// True when the first n units of a and b match, or both end together before that.
bool prefixEqualsNoCase(std::u16string_view a, std::u16string_view b, std::size_t n);
// Length of the parent folder's path, its final backslash included: \A\f.txt gives 3,
// \A\B\ gives 3, a single backslash gives 0.
std::size_t parentPathLength(std::u16string_view path);
// The last component, a folder's without its final backslash: \A\f.txt gives f.txt and
// \A\B\ gives B; a single backslash gives an empty name.
std::u16string_view lastComponent(std::u16string_view path);
// Drops the last component: \A\B\ becomes \A\, \A\ becomes \, \ becomes empty.
void stripLastComponent(std::u16string& path);

}  // namespace tarvolix
