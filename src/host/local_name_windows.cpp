// Local names on Windows: UTF-16 exactly, narrow text through the ANSI code page, up to what
// the wide file functions take.
#include <string>

#include "host/local_name.h"
#include "host/narrow_text.h"
#include "host/windows_host.h"

namespace tarvolix::host {

std::string narrowFromNative(const NativeName& text) {
  return wideToNarrow(std::u16string(text.begin(), text.end()));
}

std::u16string wideFromNative(const NativeName& text) {
  return std::u16string(text.begin(), text.end());
}

NativeName nativeFromNarrow(std::string_view narrow) {
  return asWide(narrowToWide(narrow));
}

NativeName nativeFromWide(std::u16string_view wide) {
  return asWide(wide);
}

std::size_t longestLocalName() {
  return kLongestPath - 1;
}

}  // namespace tarvolix::host
