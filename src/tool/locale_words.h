// The tool's English texts in the locale's language: marked where they stand for the
// catalogs in po/, translated through the host's catalogs when printed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/console.h"

namespace tarvolix {

// Marks an English text for the message catalogs; po/make_template.sh collects every text
// written as english("...").
constexpr const char* english(const char* text) {
  return text;
}

// `text` in the locale's language, as `stream` shows narrow text, with each %s replaced by the
// next of `subjects` and each %N$s by the Nth (a translation may put them in another order); %%
// is a percent sign. The subjects are made for that stream already and are kept as they are.
std::string localeWords(const char* text, const std::vector<std::string_view>& subjects,
                        host::StandardStream stream);
std::string localeWords(const char* text, std::initializer_list<std::string_view> subjects,
                        host::StandardStream stream);

// `words` (narrow text already) with each %s and %N$s replaced as localeWords() replaces them.
std::string filledIn(std::string_view words, const std::vector<std::string_view>& subjects);

// A whole message in the form of the system's tools, on standard error: "tarvolix: ",
// localeWords(), a line feed.
std::string localeMessage(const char* text, std::initializer_list<std::string_view> subjects = {});

}  // namespace tarvolix
