// Masks control characters in names and registry strings for a terminal: ESC, BEL and the
// like (and their 8-bit forms) would move the cursor, set the title or fake a listing line,
// and the bidirectional controls would show a name's end in another order.
#include "tool/shown_text.h"

namespace tarvolix {

namespace {

bool isControl(char16_t unit) {
  return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || isBidirectionalControl(unit);
}

}  // namespace

bool isBidirectionalControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::u16string shownText(std::u16string_view text, Controls controls, std::u16string_view escaped) {
  std::u16string shown(text);
  if (controls == Controls::kept) return shown;
  for (char16_t& unit : shown) {
    if (isControl(unit) && escaped.find(unit) == std::u16string_view::npos) unit = u'?';
  }
  return shown;
}

}  // namespace tarvolix
