// The attribute letters and names, and the parsing of attrib-style changes.
#include "image/attribute_names.h"

#include <cstdio>

namespace tarvolix {

namespace {

// Pairs a lowercase letter with its bit. The order of the table is also the column order that
// attributeLetters prints.
struct Letter {
  char letter;
  std::uint32_t bit;
};
constexpr Letter kLetters[] = {{'r', 0x01}, {'h', 0x02}, {'s', 0x04}, {'a', 0x20}};

// The Windows names of the attribute bits, by bit number.
constexpr const char* kNames[] = {
    "readonly",
    "hidden",
    "system",
    "0x8",
    "directory",
    "archive",
    "device",
    "normal",
    "temporary",
    "sparse",
    "reparse",
    "compressed",
    "offline",
    "notIndexed",
    "encrypted",
    "integrity",
    "virtual",
    "noScrubData",
    "recallOnOpen",
    "pinned",
    "unpinned",
    "0x200000",
    "recallOnDataAccess",
};

}  // namespace

std::optional<AttributeChange> parseAttributeLetters(std::span<const std::string> tokens) {
  AttributeChange change;
  if (tokens.empty()) return std::nullopt;
  for (const std::string& token : tokens) {
    if (token.find_first_not_of(' ') == std::string::npos) return std::nullopt;
    // Changes written in one word ("+h -r") are separated by spaces.
    std::string_view rest = token;
    for (;;) {
      std::size_t begin = rest.find_first_not_of(' ');
      if (begin == std::string_view::npos) break;
      rest.remove_prefix(begin);
      std::string_view word = rest.substr(0, rest.find(' '));
      rest.remove_prefix(word.size());
      if (word.size() < 2 || (word[0] != '+' && word[0] != '-')) return std::nullopt;
      for (char unit : word.substr(1)) {
        auto lower = static_cast<char>(unit | 0x20);
        const Letter* found = nullptr;
        for (const Letter& letter : kLetters) {
          if (letter.letter == lower) found = &letter;
        }
        if (found == nullptr) return std::nullopt;
        (word[0] == '+' ? change.set : change.clear) |= found->bit;
      }
    }
  }
  return change;
}

std::string attributeLetters(std::uint32_t attributes) {
  std::string letters;
  for (const Letter& letter : kLetters) letters += (attributes & letter.bit) ? letter.letter : '-';
  return letters;
}

std::vector<std::string> attributeNames(std::uint32_t attributes) {
  std::vector<std::string> names;
  for (unsigned bit = 0; bit < 32; ++bit) {
    std::uint32_t value = std::uint32_t{1} << bit;
    if ((attributes & value) == 0) continue;
    // The table is indexed by bit number, so its unnamed bits 3 and 21 hold their hexadecimal text
    // to keep later names in place. Bits from 23 up are formatted here, bit 23 as "0x800000".
    if (bit < std::size(kNames)) {
      names.emplace_back(kNames[bit]);
    } else {
      char text[16];
      std::snprintf(text, sizeof text, "0x%x", value);
      names.emplace_back(text);
    }
  }
  return names;
}

}  // namespace tarvolix
