// The names Windows cannot give a file or folder, which extracting and adding both refuse.
#include <gtest/gtest.h>

#include <string>

#include "host/local_tree.h"

namespace tarvolix {

namespace {

std::string shown(std::u16string_view name) {
  std::string text;
  for (char16_t unit : name) {
    if (unit >= 0x20 && unit < 0x7F) {
      text += static_cast<char>(unit);
    } else {
      text += "\\u" + std::to_string(unit);
    }
  }
  return text;
}

TEST(WindowsNames, RefusesWhatWindowsCannotHoldAsNamed) {
  struct Case {
    std::u16string name;
    bool held;
  };
  // The limit is 255 UTF-16 units. A device name is refused in any case and with any extension,
  // judged by what precedes the first dot with trailing spaces dropped: "CON .txt" and
  // "Nul.tar.gz" fail, while "COM10", "prn_" and " CON" merely resemble one. The name with an
  // embedded zero is built with its length, since a plain literal would end at that zero.
  const Case cases[] = {
      {u"memo.txt", true},
      {u"日記 2024.txt", true},
      {u".git", true},
      {u"Ünïcödé", true},
      {u"COM10", true},
      {u"CONSOLE", true},
      {u"CONIN", true},
      {u"prn_", true},
      {u"LPT\u2074", true},  // only the superscript 1, 2 and 3 name ports
      {u" CON", true},
      {std::u16string(255, u'a'), true},
      {std::u16string(256, u'a'), false},
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"...", false},
      {u"trail.", false},
      {u"trailing ", false},
      {u"a/b", false},
      {u"a\\b", false},
      {std::u16string(u"a\0b", 3), false},
      {u"a.txt:evil", false},
      {u"what?", false},
      {u"a*", false},
      {u"<a>", false},
      {u"\"q\"", false},
      {u"a|b", false},
      {u"tab\there", false},
      {u"esc\x1B", false},
      {u"CON", false},
      {u"CON .txt", false},
      {u"con.txt", false},
      {u"nul", false},
      {u"Nul.tar.gz", false},
      {u"aux", false},
      {u"PRN.", false},
      {u"CONIN$", false},
      {u"conout$.log", false},
      {u"COM0", false},
      {u"COM1", false},
      {u"com9.txt", false},
      {u"LPT0", false},
      {u"lpt9.log", false},
      {u"COM\u00B9", false},
      {u"lpt\u00B2.txt", false},
      {u"LPT\u00B3", false},
  };
  // The name goes through shown() because a char16_t string cannot be streamed into the message
  // directly.
  for (const Case& c : cases) EXPECT_EQ(host::windowsCanHoldName(c.name), c.held) << shown(c.name);
}

}  // namespace

}  // namespace tarvolix
