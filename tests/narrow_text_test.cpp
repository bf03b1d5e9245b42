// Narrow text: UTF-8 written directly, the codeset families, the encodings a locale can ask
// for, and code page 932 held to the table the Windows build converts by.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/narrow_text.h"
#include "narrow_table.h"
#include "test_support.h"

namespace tarvolix {

namespace {

// Chooses narrow text for a codeset until the end of the scope.
struct NarrowCodesetScope {
  std::string previous = host::narrowCodeset();
  explicit NarrowCodesetScope(std::string_view codeset) {
    host::NarrowTextFailure failure;
    host::useNarrowCodeset(codeset, failure);
  }
  ~NarrowCodesetScope() {
    host::NarrowTextFailure failure;
    host::useNarrowCodeset(previous, failure);
  }
};

TEST(Utf8Text, WideToUtf8) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  };
  const Case cases[] = {
      {u"memo.txt", "memo.txt"},
      {u"\u00E9\u65E5\u8A18", "\xC3\xA9\xE6\x97\xA5\xE8\xA8\x98"},
      {u"\u07FF\u0800\uFFFF", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a pair is one character
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      // Lone surrogates have no form: one '?' each, wherever they stand.
      {u"a\xD83D"
       u"b",
       "a?b"},
      {u"\xDE00\xD83D", "??"},
      {u"x\xD83D", "x?"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::utf8FromUtf16(c.wide), c.utf8);
}

TEST(Utf8Text, Utf8ToWideReplacesEachOffendingByte) {
  struct Case {
    std::string utf8;
    std::u16string wide;
  };
  const Case cases[] = {
      {"\xE6\x97\xA5\xE8\xA8\x98.txt", u"\u65E5\u8A18.txt"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong slash
      {"\xED\xA0\xBD", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF5\x80", u"\uFFFD\uFFFD"},
      {"\xE6\x97z", u"\uFFFD\uFFFDz"},  // cut short
      {"a\xE6", u"a\uFFFD"},            // cut short at the end
      {"\x80\xBFx", u"\uFFFD\uFFFDx"},  // stray continuation bytes
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::utf16FromUtf8(c.utf8), c.wide) << c.utf8;
}

TEST(Utf8Text, EveryUnitRoundTrips) {
  for (unsigned value = 0; value <= 0xFFFF; ++value) {
    if (value >= 0xD800 && value <= 0xDFFF) continue;
    std::u16string unit(1, static_cast<char16_t>(value));
    ASSERT_EQ(host::utf16FromUtf8(host::utf8FromUtf16(unit)), unit) << value;
  }
}

TEST(Codesets, FamiliesByName) {
  struct Case {
    const char* codeset;
    host::CodesetFamily family;
  };
  const Case cases[] = {
      {"UTF-8", host::CodesetFamily::utf8},
      {"utf8", host::CodesetFamily::utf8},
      {"ANSI_X3.4-1968", host::CodesetFamily::utf8},
      {"US-ASCII", host::CodesetFamily::utf8},
      {"", host::CodesetFamily::utf8},
      {"SHIFT_JIS", host::CodesetFamily::codePage932},
      {"SJIS", host::CodesetFamily::codePage932},
      {"WINDOWS-31J", host::CodesetFamily::codePage932},
      {"cp932", host::CodesetFamily::codePage932},
      {"SHIFT_JISX0213", host::CodesetFamily::codePage932},
      {"EUC-JP", host::CodesetFamily::other},
      {"eucJP", host::CodesetFamily::other},
      {"ISO-8859-1", host::CodesetFamily::other},
      {"UTF-16", host::CodesetFamily::other},
  };
  for (const Case& c : cases) EXPECT_EQ(host::codesetFamily(c.codeset), c.family) << c.codeset;
}

// Every unit the Windows build can print and every sequence it reads, both ways, as recorded
// from it under wine; the POSIX build in a code page 932 locale must give the same table.
TEST(CodePage932, BothWaysAsTheWindowsBuild) {
  NarrowCodesetScope codePage932(host::narrowTextFollowsLocale() ? "WINDOWS-31J" : "");
  ASSERT_EQ(host::narrowCodeset(), "CP932");
  std::ifstream file(sourceFile("tests/data/code_page_932.txt"), std::ios::binary);
  ASSERT_TRUE(file) << "the recorded table is missing";
  std::string line;
  std::string recorded;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') recorded += line + "\n";
  }
  std::string table = narrowTable();
  if (table == recorded) return;
  // Show the first lines that differ, from both sides.
  std::istringstream ours(table);
  std::istringstream theirs(recorded);
  std::string mine;
  std::string windows;
  int shown = 0;
  while (shown < 10) {
    // One line from each side per pass; a side that has run out shows "(end)".
    bool haveMine = static_cast<bool>(std::getline(ours, mine));
    bool haveWindows = static_cast<bool>(std::getline(theirs, windows));
    if (!haveMine && !haveWindows) break;
    if (!haveMine) mine = "(end)";
    if (!haveWindows) windows = "(end)";
    if (mine != windows) {
      ADD_FAILURE() << "here: " << mine << "  Windows: " << windows;
      ++shown;
    }
  }
  FAIL() << "the tables differ";
}

// What each kind of locale makes of the same names, both ways.
TEST(NarrowText, FollowsTheLocalesCodeset) {
  if (!host::narrowTextFollowsLocale()) GTEST_SKIP() << "narrow text is the ANSI code page here";
  struct Case {
    const char* codeset;
    const char* chosen;
    std::u16string wide;
    std::string narrow;
  };
  const Case cases[] = {
      {"UTF-8", "UTF-8", u"\\\u65E5\u8A18\u00A5.txt", "\\\xE6\x97\xA5\xE8\xA8\x98\xC2\xA5.txt"},
      {"ANSI_X3.4-1968", "UTF-8", u"\u65E5\u8A18", "\xE6\x97\xA5\xE8\xA8\x98"},
      {"NO-SUCH-CODESET", "UTF-8", u"\u65E5\u8A18", "\xE6\x97\xA5\xE8\xA8\x98"},
      {"SJIS", "CP932", u"\\\u65E5\u8A18\u00A5\u203E\u2014", "\\\x93\xFA\x8B\x4C???"},
      {"EUC-JP", "EUC-JP", u"\\\u65E5\u8A18\u00A5\u203E\uFF71", "\\\xC6\xFC\xB5\xAD??\x8E\xB1"},
      {"EUC-JP", "EUC-JP", u"\u4E02", "\x8F\xB0\xA1"},  // three bytes (JIS X 0212)
  };
  for (const Case& c : cases) {
    NarrowCodesetScope scope(c.codeset);
    EXPECT_EQ(host::narrowCodeset(), c.chosen) << c.codeset;
    EXPECT_EQ(host::wideToNarrow(c.wide), c.narrow) << c.codeset;
    std::u16string back = c.wide;
    for (char16_t& unit : back) {
      if (host::wideToNarrow(std::u16string(1, unit)) == "?") unit = u'?';
    }
    EXPECT_EQ(host::narrowToWide(c.narrow), back) << c.codeset;
  }
}

TEST(NarrowText, InvalidBytesBecomeOneReplacementEach) {
  if (!host::narrowTextFollowsLocale()) GTEST_SKIP() << "narrow text is the ANSI code page here";
  struct Case {
    const char* codeset;
    std::string narrow;
    std::u16string wide;
  };
  const Case cases[] = {
      {"UTF-8", "a\x93\xFA", u"a\uFFFD\uFFFD"},
      {"EUC-JP", "\xC6z\xC6", u"\uFFFDz\uFFFD"},
      {"EUC-JP", "\x8F\xB0", u"\uFFFD\uFFFD"},
      {"WINDOWS-31J", "\x81\x20\x80", u"\uFFFD \u0080"},
  };
  for (const Case& c : cases) {
    NarrowCodesetScope scope(c.codeset);
    EXPECT_EQ(host::narrowToWide(c.narrow), c.wide) << c.codeset;
  }
}

// In every encoding: no unit but an ASCII one ever prints as an ASCII byte (above all, only
// U+005C becomes the backslash that separates a path), and every form reads back as its unit.
TEST(NarrowText, OnlyAsciiPrintsAsAsciiAndEveryFormReadsBack) {
  if (!host::narrowTextFollowsLocale()) GTEST_SKIP() << "narrow text is the ANSI code page here";
  for (const char* codeset : {"UTF-8", "WINDOWS-31J", "EUC-JP", "ISO-8859-1", "GB18030"}) {
    NarrowCodesetScope scope(codeset);
    for (unsigned value = 0x80; value <= 0xFFFF; ++value) {
      if (value >= 0xD800 && value <= 0xDFFF) continue;
      std::u16string unit(1, static_cast<char16_t>(value));
      std::string form = host::wideToNarrow(unit);
      ASSERT_FALSE(form.size() == 1 && static_cast<unsigned char>(form[0]) < 0x80 && form != "?")
          << codeset << " " << value;
      // (Windows writes U+F8F0 to U+F8F3 as single bytes it does not read back.)
      bool writtenOnly = codeset == std::string("WINDOWS-31J") &&
                         host::windowsOnlyCodePage932Form(unit[0]).has_value();
      if (form != "?" && !writtenOnly) {
        ASSERT_EQ(host::narrowToWide(form), unit) << codeset << " " << value;
      }
    }
  }
}

TEST(HostText, WideToNarrowIsCodePage932) {
  struct Case {
    std::u16string wide;
    std::string narrow;
  };
  const Case cases[] = {
      {u"memo.txt", "memo.txt"},
      {u"日記.txt", "\x93\xFA\x8B\x4C.txt"},
      {u"\uFF71", "\xB1"},    // half-width katakana is one byte
      {u"\u00C4x", "?x"},     // no Shift_JIS form
      {u"\U0001F600", "??"},  // a surrogate pair: one '?' per unit
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(host::wideToNarrow(c.wide), c.narrow);
}

TEST(HostText, NarrowToWideReplacesInvalidBytes) {
  struct Case {
    std::string narrow;
    std::u16string wide;
  };
  const Case cases[] = {
      {"\x93\xFA\x8B\x4C.txt", u"日記.txt"},
      {"\xB1", u"\uFF71"},
      {"a\x81", u"a\uFFFD"},       // a lead byte at the end
      {"\x81\x20z", u"\uFFFD z"},  // a lead byte without a valid trail byte
  };
  for (const Case& c : cases) EXPECT_EQ(host::narrowToWide(c.narrow), c.wide);
}

TEST(HostText, MessagesAreShiftJis) {
  EXPECT_EQ(host::messageBytesFromUtf8("EOFかエラーが発生\n"),
            "EOF\x82\xA9\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6\n");
}

}  // namespace

}  // namespace tarvolix
