// Local names on POSIX systems: the bytes as they are, narrow text already, up to the
// device's 259-byte buffer.
#include "host/local_name.h"
#include "host/narrow_text.h"

namespace tarvolix::host {

std::string narrowFromNative(const NativeName& text) {
  return text;
}

std::u16string wideFromNative(const NativeName& text) {
  return narrowToWide(text);
}

NativeName nativeFromNarrow(std::string_view narrow) {
  return std::string(narrow);
}

NativeName nativeFromWide(std::u16string_view wide) {
  return wideToNarrow(wide);
}

std::size_t longestLocalName() {
  return 259;
}

}  // namespace tarvolix::host
