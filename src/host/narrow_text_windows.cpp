// Narrow text on Windows: the ANSI code page with no best fit, converted character by
// character where something has no form; the tool's own texts in it too ('?' where a
// character has no form), code page 932 for the Windows tool's words.
#include <climits>
#include <string>

#include "host/narrow_text.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

constexpr UINT kShiftJisCodePage = 932;

std::u16string wideFromCodePage(UINT codePage, DWORD flags, const char* bytes, int count) {
  if (count == 0) return {};
  int length = MultiByteToWideChar(codePage, flags, bytes, count, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, bytes, count, wide.data(), length);
  return std::u16string(wide.begin(), wide.end());
}

// Converts UTF-16 to a code page with '?' for what has no exact form; `lossy` tells whether
// any '?' was put in. (UTF-8 has a form for everything and takes neither flags nor a default.)
std::string narrowFromWide(UINT codePage, const wchar_t* wide, int count, bool& lossy) {
  lossy = false;
  if (count == 0) return {};
  bool utf8 = codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
  DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* defaultChar = utf8 ? nullptr : "?";
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultPointer = utf8 ? nullptr : &usedDefault;
  int length = WideCharToMultiByte(codePage, flags, wide, count, nullptr, 0, defaultChar,
                                   usedDefaultPointer);
  if (length <= 0) {
    lossy = true;
    return {};
  }
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, flags, wide, count, narrow.data(), length, defaultChar,
                      usedDefaultPointer);
  lossy = usedDefault != FALSE;
  return narrow;
}

bool isSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}

// The longest byte sequence that stands for one character in the ANSI code page.
int maxAnsiCharacterBytes() {
  static int bytes = [] {
    CPINFO info{};
    return GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 0 ? static_cast<int>(info.MaxCharSize)
                                                            : 2;
  }();
  return bytes;
}

}  // namespace

std::u16string narrowToWide(std::string_view narrow) {
  if (narrow.size() > INT_MAX) narrow = narrow.substr(0, INT_MAX);
  std::u16string wide = wideFromCodePage(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(),
                                         static_cast<int>(narrow.size()));
  if (!wide.empty() || narrow.empty()) return wide;

  // Something is not valid: take the characters one by one, each the shortest sequence that
  // converts, and put one replacement character for every byte that starts none.
  wide.reserve(narrow.size());
  const int longest = maxAnsiCharacterBytes();
  for (std::size_t i = 0; i < narrow.size();) {
    auto byte = static_cast<unsigned char>(narrow[i]);
    if (byte < 0x80) {
      wide += static_cast<char16_t>(byte);
      ++i;
      continue;
    }
    std::u16string piece;
    int length = 1;
    for (; length <= longest && i + length <= narrow.size(); ++length) {
      piece = wideFromCodePage(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data() + i, length);
      if (!piece.empty()) break;
    }
    if (piece.empty()) {
      wide += u'\uFFFD';
      ++i;
    } else {
      wide += piece;
      i += static_cast<std::size_t>(length);
    }
  }
  return wide;
}

std::string wideToNarrow(std::u16string_view wide) {
  // The system's UTF-8 conversion puts U+FFFD for a lone surrogate; narrow text has '?'.
  if (GetACP() == CP_UTF8) return utf8FromUtf16(wide);
  if (wide.size() > INT_MAX) wide = wide.substr(0, INT_MAX);
  std::wstring units = asWide(wide);
  bool lossy = false;
  std::string narrow = narrowFromWide(CP_ACP, units.data(), static_cast<int>(units.size()), lossy);
  if (!lossy) return narrow;

  // Something has no form: convert unit by unit so that each such unit is exactly one '?'.
  narrow.clear();
  narrow.reserve(units.size());
  for (wchar_t unit : units) {
    if (unit < 0x80) {
      narrow += static_cast<char>(unit);
    } else if (isSurrogate(static_cast<char16_t>(unit))) {
      narrow += '?';
    } else {
      std::string piece = narrowFromWide(CP_ACP, &unit, 1, lossy);
      narrow += lossy || piece.empty() ? std::string("?") : piece;
    }
  }
  return narrow;
}

std::string messageBytesFromUtf8(std::string_view utf8) {
  std::u16string wide = wideFromCodePage(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()));
  // In the user's language, the words take the code page the names beside them are in.
  if (GetACP() != kShiftJisCodePage) return wideToNarrow(wide);
  std::wstring units = asWide(wide);
  bool lossy = false;
  std::string bytes =
      narrowFromWide(kShiftJisCodePage, units.data(), static_cast<int>(units.size()), lossy);
  // Only the tool's own texts come here, and they all convert.
  return bytes.empty() && !utf8.empty() ? std::string(utf8) : bytes;
}

bool startNarrowText(NarrowTextFailure&) {
  return true;
}

bool narrowTextFollowsLocale() {
  return false;
}

bool useNarrowCodeset(std::string_view, NarrowTextFailure&) {
  return false;
}

std::string narrowCodeset() {
  return "CP" + std::to_string(GetACP());
}

}  // namespace tarvolix::host
