// The path helpers: ASCII-only case folding, prefix comparison and parent-folder arithmetic.
#include <gtest/gtest.h>

#include "image/paths.h"

namespace tarvolix {

namespace {

TEST(PathHelpers, CompareFoldingOnlyAsciiLetters) {
  struct Case {
    std::u16string a, b;
    bool equal;
  };
  const Case cases[] = {
      {u"\\Docs\\A.txt", u"\\docs\\a.TXT", true},
      {u"\\Docs\\", u"\\Docs", false},
      {u"\\\u00C4", u"\\\u00E4", false},  // only A to Z fold
      {u"\\[", u"\\{", false},            // 0x5B and 0x7B differ by 0x20 but are not letters
      {u"", u"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equalsNoCase(c.a, c.b), c.equal) << std::string(c.a.begin(), c.a.end());
  }
}

TEST(PathHelpers, PrefixComparison) {
  EXPECT_TRUE(prefixEqualsNoCase(u"\\Docs\\a.txt", u"\\DOCS\\b.txt", 6));
  EXPECT_FALSE(prefixEqualsNoCase(u"\\Docs\\a.txt", u"\\DOCS\\b.txt", 7));
  EXPECT_TRUE(prefixEqualsNoCase(u"\\ab", u"\\AB", 10));  // both end together
  EXPECT_FALSE(prefixEqualsNoCase(u"\\a", u"\\ab", 10));  // one ends first
  EXPECT_FALSE(prefixEqualsNoCase(u"\\Docsx.txt", u"\\Docs\\", 6));
  EXPECT_TRUE(prefixEqualsNoCase(u"anything", u"else", 0));
}

TEST(PathHelpers, ParentPrefixLastComponentAndStripping) {
  struct Case {
    std::u16string path;
    std::size_t prefix;
    std::u16string last;
    std::u16string stripped;
  };
  const Case cases[] = {
      {u"\\A\\f.txt", 3, u"f.txt", u"\\A\\"},
      {u"\\A\\B\\", 3, u"B", u"\\A\\"},
      {u"\\A\\", 1, u"A", u"\\"},
      // A folder of an empty name: what its last backslash leaves is no name.
      {u"\\A\\\\", 3, u"A\\", u"\\A\\"},
      {u"\\", 0, u"", u""},
      {u"", 0, u"", u""},
      {u"name", 0, u"name", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parentPathLength(c.path), c.prefix);
    EXPECT_EQ(lastComponent(c.path), c.last);
    std::u16string path = c.path;
    stripLastComponent(path);
    EXPECT_EQ(path, c.stripped);
  }
}

}  // namespace

}  // namespace tarvolix
