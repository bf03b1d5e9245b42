// Writes JSON values one after another with the commas, line ends and indentation between
// them, and escapes text into JSON strings.
#include "tool/json_writer.h"

#include "base/utf8.h"
#include "tool/shown_text.h"

namespace tarvolix {

namespace {

bool escapedAsUnit(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         isBidirectionalControl(c);
}

void appendUnitEscape(std::string& out, char32_t c) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[c >> shift & 15];
}

}  // namespace

std::string jsonEscaped(std::u16string_view text, bool& valid) {
  std::string out;
  out.reserve(text.size());
  bool whole = forEachCodePoint(text, U'\uFFFD', [&out](char32_t c) {
    switch (c) {
      case '"':
        out += "\\\"";
        return;
      case '\\':
        out += "\\\\";
        return;
      case '\b':
        out += "\\b";
        return;
      case '\f':
        out += "\\f";
        return;
      case '\n':
        out += "\\n";
        return;
      case '\r':
        out += "\\r";
        return;
      case '\t':
        out += "\\t";
        return;
      default:
        if (escapedAsUnit(c)) {
          appendUnitEscape(out, c);
        } else {
          appendUtf8(out, c);
        }
    }
  });
  if (!whole) valid = false;
  return out;
}

void JsonWriter::newLine() {
  output_.text += '\n';
  output_.text.append(2 * counts_.size(), ' ');
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) output_.text += ',';
  newLine();
}

void JsonWriter::key(std::string_view name) {
  beforeValue();
  output_.text += '"';
  output_.text += name;
  output_.text += "\": ";
  afterKey_ = true;
}

void JsonWriter::put(std::string_view literal) {
  beforeValue();
  output_.text += literal;
}

void JsonWriter::open(char bracket) {
  beforeValue();
  output_.text += bracket;
  counts_.push_back(0);
}

void JsonWriter::close(char bracket) {
  bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (!empty) newLine();
  output_.text += bracket;
}

void JsonWriter::text(std::u16string_view text, bool& valid) {
  beginString();
  output_.text += jsonEscaped(text, valid);
  endString();
}

void JsonWriter::ascii(std::string_view text) {
  beginString();
  output_.text += text;
  endString();
}

void JsonWriter::beginString() {
  beforeValue();
  output_.text += '"';
}

void JsonWriter::number(std::uint64_t value) {
  put(std::to_string(value));
}

}  // namespace tarvolix
