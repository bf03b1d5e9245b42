// Builds the table of the host's narrow text in both directions from its own conversions, so
// the same code shows the Windows build's table under wine and the POSIX build's natively.
#include "narrow_table.h"

#include <cstdio>

#include "host/narrow_text.h"

namespace tarvolix {

namespace {

std::string hexBytes(const std::string& bytes) {
  std::string text;
  char digits[3];
  for (char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(byte));
    text += digits;
  }
  return text;
}

std::string hexUnit(char16_t unit) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(unit));
  return digits;
}

// The one unit a byte sequence reads as, or U+FFFD when it is not exactly one character.
char16_t unitOf(const std::string& bytes) {
  std::u16string wide = host::narrowToWide(bytes);
  return wide.size() == 1 ? wide[0] : u'\uFFFD';
}

}  // namespace

std::string narrowTable() {
  std::string table;
  for (unsigned value = 0x80; value <= 0xFFFF; ++value) {
    if (value > 0xFF && (value & 0xFF) < 0x40) continue;  // no trail byte lies below 0x40
    std::string bytes;
    if (value > 0xFF) bytes += static_cast<char>(value >> 8);
    bytes += static_cast<char>(value & 0xFF);
    char16_t unit = unitOf(bytes);
    if (unit == u'\uFFFD') continue;
    table += hexBytes(bytes) + " " + hexUnit(unit);
    table += host::wideToNarrow(std::u16string(1, unit)) == bytes ? "\n" : " <\n";
  }
  for (unsigned value = 0x80; value <= 0xFFFF; ++value) {
    auto unit = static_cast<char16_t>(value);
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    std::string form = host::wideToNarrow(std::u16string(1, unit));
    if (form != "?" && unitOf(form) != unit) table += hexBytes(form) + " " + hexUnit(unit) + " >\n";
  }
  return table;
}

}  // namespace tarvolix
