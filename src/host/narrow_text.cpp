// UTF-8 in both directions without any library (the encoder is base/utf8.h's), the codeset
// families of locales, and the table that brings the C library's code page 932 in line with
// the Windows one.
#include "host/narrow_text.h"

#include <cstdint>

#include "base/utf8.h"

namespace tarvolix::host {

namespace {

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The code point of the well-formed sequence at the start of `bytes` and its length; a
// length of 0 when none begins there. The second byte's range excludes overlong forms,
// surrogates and values above U+10FFFF, as the Unicode table of well-formed sequences does.
std::uint32_t decodeOne(std::string_view bytes, std::size_t& length) {
  // Zero from the start, so that every early return reports failure. The first byte is read
  // without a check: `bytes` must not be empty.
  length = 0;
  auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(0);
  std::size_t size = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  std::uint32_t point = 0;
  if (lead < 0x80) {
    length = 1;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // C0 and C1 are left to the last branch, since they could only begin overlong forms of values
    // below 0x80.
    size = 2;
    point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    point = lead & 0x0F;
    // After E0 a second byte below A0 would encode a value under 0x800; after ED one above 9F
    // would encode a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size is compared first, so byte(1) is not read past the end of a truncated sequence.
  if (bytes.size() < size || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 1; i < size; ++i) {
    if (!isContinuation(byte(i))) return 0;
    point = point << 6 | (byte(i) & 0x3F);
  }
  length = size;
  return point;
}

// Folds ASCII letters only, whatever the locale: "ANSI_X3.4-1968" becomes "ANSIX341968".
std::string normalizedCodeset(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    if (c == '-' || c == '_' || c == '.' || c == ':') continue;
    name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return name;
}

}  // namespace

std::string utf8FromUtf16(std::u16string_view wide) {
  bool whole = true;
  return utf8Of(wide, U'?', whole);
}

std::u16string utf16FromUtf8(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: no sequence yields more units than it has bytes.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 0;
    std::uint32_t point = decodeOne(utf8.substr(i), length);
    if (length == 0) {
      out += u'\uFFFD';
      // Only one byte is skipped, so a good character after a broken lead survives: E3 41 becomes
      // U+FFFD and 'A'.
      ++i;
      continue;
    }
    if (point >= 0x10000) {
      // U+1F600 gives D83D DE00; the low ten bits are the same with or without 0x10000 subtracted.
      out += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    } else {
      out += static_cast<char16_t>(point);
    }
    i += length;
  }
  return out;
}

CodesetFamily codesetFamily(std::string_view codeset) {
  // Entries of both tables must be in normalizedCodeset's form, upper case without separators, or
  // they can never match.
  static const std::string_view kUtf8[] = {
      "UTF8",        "",  // no codeset named at all
      "ANSIX341968", "ASCII", "USASCII", "646", "ISO646US", "ISO646IRV1991",
  };
  static const std::string_view kCodePage932[] = {
      "SHIFTJIS", "SJIS",    "MSKANJI", "CSSHIFTJIS", "WINDOWS31J", "CSWINDOWS31J",
      "CP932",    "MS932",   "IBM943",  "IBM943C",    "PCK",        "SHIFTJISX0213",
      "SJISOPEN", "SJISWIN", "XSJIS",   "MSCP932",
  };
  std::string name = normalizedCodeset(codeset);
  for (std::string_view known : kUtf8) {
    if (name == known) return CodesetFamily::utf8;
  }
  for (std::string_view known : kCodePage932) {
    if (name == known) return CodesetFamily::codePage932;
  }
  return CodesetFamily::other;
}

// The views point at string literals, so they stay valid after the return. The POSIX codec asks
// here before iconv.
std::optional<std::string_view> windowsOnlyCodePage932Form(char16_t unit) {
  switch (unit) {
    case 0x0080:
      return "\x80";
    case 0xF8F0:
      return "\xA0";
    case 0xF8F1:
      return "\xFD";
    case 0xF8F2:
      return "\xFE";
    case 0xF8F3:
      return "\xFF";
    default:
      return std::nullopt;
  }
}

// Narrower than the other direction: A0 and FD to FF give nothing here and are left to the
// caller's converter.
std::optional<char16_t> windowsOnlyCodePage932Unit(unsigned char byte) {
  if (byte == 0x80) return u'\u0080';
  return std::nullopt;
}

}  // namespace tarvolix::host
