// Narrow text, what stands for the system's ANSI code page, and UTF-8 written directly, the
// families of locale codesets and where code page 932 through a C library must differ from
// Windows. narrow_text_posix.cpp, narrow_text_windows.cpp; narrow_text.cpp for both.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvolix::host {

// Narrow text is what stands for the system's ANSI code page. On Windows it is the ANSI code
// page. On POSIX systems it follows the locale's codeset: UTF-8 as it is (also for plain
// ASCII, the C locale), code page 932 for the Shift_JIS family (so that byte 0x5C is always
// the backslash and the bytes are those of Windows), any other codeset through iconv, and
// UTF-8 for a codeset that iconv does not know. A UTF-16 unit with no narrow form becomes
// '?' (no unit but U+005C ever becomes the single byte 0x5C); a byte sequence that is not
// valid narrow text becomes U+FFFD per offending byte. Neither conversion ever fails.
std::u16string narrowToWide(std::string_view narrow);
std::string wideToNarrow(std::u16string_view wide);

// Takes the locale from the environment (LC_ALL, LC_CTYPE, LANG) and chooses narrow text to
// match it. The tool calls this first; the conversions call it themselves if nothing has.
// False, with what failed in `failure`, when the locale asks for code page 932 and no
// converter for it can be opened; narrow text is then UTF-8.
struct NarrowTextFailure {
  std::string codeset;  // as the locale names it
  int error = 0;        // errno of the last converter that would not open
};
bool startNarrowText(NarrowTextFailure& failure);
// True where narrow text follows the locale, false where it is the ANSI code page.
bool narrowTextFollowsLocale();
// Chooses narrow text for a codeset named as nl_langinfo(CODESET) names it, whatever the
// locale is; as startNarrowText otherwise. Where narrow text does not follow the locale, it
// changes nothing and returns false.
bool useNarrowCodeset(std::string_view codeset, NarrowTextFailure& failure);
// The encoding narrow text is in now, as iconv names it ("UTF-8", "CP932", "EUC-JP"), or the
// ANSI code page ("CP932").
std::string narrowCodeset();

// Converts the tool's own message text (UTF-8 in the source) to the bytes it prints where text
// is not UTF-8: code page 932 on Windows, narrow text elsewhere.
std::string messageBytesFromUtf8(std::string_view utf8);

// UTF-16 to UTF-8. A surrogate pair becomes one four-byte sequence; a lone surrogate is no
// character and so has no form: it becomes one '?', like any unit with no narrow form.
std::string utf8FromUtf16(std::u16string_view wide);
// UTF-8 to UTF-16. Every byte that does not begin a complete, shortest, well-formed sequence
// becomes one U+FFFD (this covers encoded surrogates and values above U+10FFFF).
std::u16string utf16FromUtf8(std::string_view utf8);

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
