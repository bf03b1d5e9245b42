// The one UTF-8 encoder: code points from UTF-16, a pair as one, each lone surrogate given the
// caller's replacement and told; the host's narrow text and the exports each choose theirs.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include "host/narrow_text.h"
#include "image/export_forms.h"

namespace tarvolix {

namespace {

TEST(Utf8Encoder, EncodesEachCodePointAndReplacesEachLoneSurrogate) {
  struct Case {
    std::u16string text;
    std::string exports;  // U+FFFD for a lone surrogate
    std::string narrow;   // '?' for one
    bool whole;
  };
  const Case cases[] = {
      {u"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", true},
      {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},
      // A low half before a high one is no pair; a high one at the end has no partner.
      {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD", "??", false},
      {u"a\xD83D", "a\xEF\xBF\xBD", "a?", false},
      {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80", "?\xF0\x9F\x98\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exports);
    bool valid = true;
    EXPECT_EQ(utf8Of(c.text, valid), c.exports);
    EXPECT_EQ(valid, c.whole);
    EXPECT_EQ(host::utf8FromUtf16(c.text), c.narrow);
  }
}

}  // namespace

}  // namespace tarvolix
