// The text of the records kept beside local files, shared by every host: lower-case
// hexadecimal digits of fixed length, read back only in exactly the form written.
#include "host/recorded_attributes.h"

#include <cstdio>

namespace tarvolix::host {

namespace {

// `digits` is only a minimum width, so the length stays fixed because callers pass 32-bit values
// with 8 and 64-bit values with 16. Sixteen digits and the terminator just fill `text`.
std::string hexadecimal(std::uint64_t value, int digits) {
  char text[17];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

std::string fileRecordText(const RecordedAttributes& recorded, std::uint32_t place) {
  return hexadecimal(recorded.attributes, 8) + ' ' + hexadecimal(recorded.creation, 16) + ' ' +
         hexadecimal(place, 8);
}

std::string folderRecordText(std::uint32_t place) {
  return hexadecimal(place, 8);
}

// The length is checked first, so with at most 16 digits the shifts lose no bits. "0000001f" gives
// 1, then 1 << 4 | 15 = 31.
std::optional<std::uint64_t> parseRecordDigits(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : text) {
    // Upper-case digits, signs and spaces all give -1 and refuse the whole text.
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    number = number << 4 | static_cast<std::uint64_t>(digit);
  }
  return number;
}

LocalRecord parseRecordText(std::string_view text) {
  LocalRecord record;
  if (text.size() == 8) {
    if (auto place = parseRecordDigits(text, 8)) record.place = static_cast<std::uint32_t>(*place);
    return record;
  }
  // 34 characters in all: the spaces fall at 8 and at 8 + 1 + 16 = 25, so the fields start at 0, 9
  // and 26.
  if (text.size() != 8 + 1 + 16 + 1 + 8 || text[8] != ' ' || text[25] != ' ') return record;
  auto attributes = parseRecordDigits(text.substr(0, 8), 8);
  auto creation = parseRecordDigits(text.substr(9, 16), 16);
  auto place = parseRecordDigits(text.substr(26, 8), 8);
  // One bad field drops all three, so a damaged record never yields a place without its
  // attributes.
  if (!attributes || !creation || !place) return record;
  record.attributes = RecordedAttributes{static_cast<std::uint32_t>(*attributes), *creation};
  record.place = static_cast<std::uint32_t>(*place);
  return record;
}

std::optional<RecordedAttributes> recordedAttributes(const File& file) {
  LocalRecord record;
  // A failed read and a file with nothing recorded look the same to the caller.
  if (readLocalRecord(file, record)) return std::nullopt;
  return record.attributes;
}

std::optional<std::uint32_t> recordedPlace(const LocalFolder& folder, std::u16string_view name) {
  LocalRecord record;
  if (readLocalRecord(folder, name, record)) return std::nullopt;
  return record.place;
}

}  // namespace tarvolix::host
