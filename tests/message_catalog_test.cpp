// Reading a compiled catalog from memory, as the Windows build reads the ones it carries: a
// text is found by its English, and a damaged catalog translates nothing instead of reading
// past its bytes.
#include "host/message_catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvolix {

namespace {

// The bytes of a .mo file holding `pairs` (originals in order), in either byte order.
std::string catalogOf(const std::vector<std::pair<std::string, std::string>>& pairs,
                      bool bigEndian = false) {
  std::string bytes;
  auto word = [&bytes, bigEndian](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      int shift = bigEndian ? 24 - 8 * i : 8 * i;
      bytes += static_cast<char>((value >> shift) & 0xFF);
    }
  };
  auto count = static_cast<std::uint32_t>(pairs.size());
  std::uint32_t originals = 28;
  std::uint32_t translations = originals + 8 * count;
  std::uint32_t text = translations + 8 * count;
  word(0x950412de);
  word(0);
  word(count);
  word(originals);
  word(translations);
  word(0);
  word(0);
  std::string strings;
  std::vector<std::uint32_t> table;
  for (bool translation : {false, true}) {
    for (const auto& [original, translated] : pairs) {
      const std::string& one = translation ? translated : original;
      table.push_back(static_cast<std::uint32_t>(one.size()));
      table.push_back(text + static_cast<std::uint32_t>(strings.size()));
      strings += one;
      strings += '\0';
    }
  }
  for (std::uint32_t value : table) word(value);
  return bytes + strings;
}

TEST(MessageCatalog, FindsATranslationByItsEnglishAndNothingElse) {
  std::string bytes =
      catalogOf({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                 {"%s: no such file in the image", "%s: イメージにそのファイルはありません"},
                 {"out of memory", "メモリが足りません"}});
  for (bool bigEndian : {false, true}) {
    if (bigEndian) bytes = catalogOf({{"out of memory", "メモリが足りません"}}, true);
    host::MessageCatalog catalog(bytes);
    EXPECT_EQ(catalog.find("out of memory"), "メモリが足りません") << bigEndian;
    EXPECT_EQ(catalog.find("out of"), "") << bigEndian;
    EXPECT_EQ(catalog.find("out of memory!"), "") << bigEndian;
    EXPECT_EQ(catalog.find(""), "") << "the header is no translation";
  }
  // The catalog reads the bytes it was given, which stay alive beside it.
  const std::string three = catalogOf({{"a", "1"}, {"b", "2"}, {"c", "3"}});
  host::MessageCatalog catalog(three);
  EXPECT_EQ(catalog.find("b"), "2");
  EXPECT_EQ(catalog.size(), 3u);
  // What msgfmt writes ends each text with a NUL, which a caller may rely on.
  EXPECT_EQ(catalog.find("c").data()[1], '\0');
}

TEST(MessageCatalog, ADamagedCatalogTranslatesNothing) {
  std::string whole = catalogOf({{"a", "1"}, {"b", "2"}});
  std::vector<std::string> damaged = {
      "", whole.substr(0, 27),                            // the header cut short
      whole.substr(0, whole.size() - 3),                  // the last text cut short
      std::string("\x12\x34\x56\x78") + whole.substr(4),  // not a catalog
  };
  std::string hugeCount = whole;
  hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = '\xFF';
  damaged.push_back(hugeCount);
  std::string outOfBounds = whole;
  outOfBounds[28 + 8 * 2 + 4] = '\xF0';  // the first translation's offset past the end
  outOfBounds[28 + 8 * 2 + 7] = '\x7F';
  damaged.push_back(outOfBounds);
  for (const std::string& bytes : damaged) {
    host::MessageCatalog catalog(bytes);
    EXPECT_EQ(catalog.find("a"), "") << bytes.size();
    EXPECT_EQ(catalog.find("b"), "") << bytes.size();
  }
}

}  // namespace

}  // namespace tarvolix
