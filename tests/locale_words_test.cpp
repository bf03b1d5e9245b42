// Filling in the subjects of a translated text: in order, by place where a translation moves
// them, with percent signs and malformed placeholders kept, and names kept byte for byte.
#include "tool/locale_words.h"
#include "host/console.h"

#include <gtest/gtest.h>

namespace tarvolix {

namespace {

TEST(LocaleWords, SubjectsFillThePlaceholdersInOrderOrByPlace) {
  struct Case {
    const char* text;
    std::vector<std::string_view> subjects;
    std::string expected;
  };
  const Case cases[] = {
      {"%s: no such file", {"\\a.txt"}, "\\a.txt: no such file"},
      {"%s, %s: alike", {"A", "a"}, "A, a: alike"},
      {"%2$s before %1$s", {"one", "two"}, "two before one"},
      {"100%% of %s", {"it"}, "100% of it"},
      {"%s and %s", {"only"}, "only and %s"},       // a subject missing stays a placeholder
      {"%9$s, %0$s, %d", {"x"}, "%9$s, %0$s, %d"},  // none of these names a subject
      {"ends in %", {}, "ends in %"},
      {"%s", {std::string_view("\x82\xa0\\%s", 4)}, std::string("\x82\xa0\\%s", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(localeWords(c.text, c.subjects, host::StandardStream::error), c.expected);
  }
}

}  // namespace

}  // namespace tarvolix
