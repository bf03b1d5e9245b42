// The host's platform-free pieces of narrow text: UTF-8 written directly, the families of
// locale codesets, and where code page 932 through a C library must differ from Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace tarvolix::host {

// UTF-16 to UTF-8. A surrogate pair becomes one four-byte sequence; a lone surrogate is no
// character and so has no form: it becomes one '?', like any unit with no narrow form.
std::string utf8FromUtf16(std::u16string_view wide);
// UTF-8 to UTF-16. Every byte that does not begin a complete, shortest, well-formed sequence
// becomes one U+FFFD (this covers encoded surrogates and values above U+10FFFF).
std::u16string utf16FromUtf8(std::string_view utf8);

// Sets what shownTextIsUtf8() tells of a stream, for the host's own chooseShownText().
void setShownTextUtf8(StandardStream stream, bool utf8);

enum class CodesetFamily {
  utf8,         // UTF-8, and plain ASCII (the C and POSIX locales), which UTF-8 extends
  codePage932,  // Shift_JIS and its relatives: shown as code page 932, as on Windows
  other,        // any other codeset, converted by its own name
};
// The family of a codeset as nl_langinfo(CODESET) names it; case, '-', '_', '.' and ':' do
// not matter ("SJIS", "Shift_JIS", "windows-31j", "ANSI_X3.4-1968", "utf8").
CodesetFamily codesetFamily(std::string_view codeset);

// Code page 932 forms that Windows gives and the C library's CP932 table lacks: the single
// bytes 0x80, 0xA0 and 0xFD to 0xFF, which Windows reaches from U+0080 and U+F8F0 to U+F8F3.
std::optional<std::string_view> windowsOnlyCodePage932Form(char16_t unit);
// The unit Windows reads from a lone code page 932 byte the C library rejects (0x80).
std::optional<char16_t> windowsOnlyCodePage932Unit(unsigned char byte);

}  // namespace tarvolix::host
