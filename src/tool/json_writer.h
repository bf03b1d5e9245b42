// A JSON document written as it goes, indented as nlohmann-json indents, into text that is
// handed on in pieces: no tree of the document is ever held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tool/text_format.h"

namespace tarvolix {

class JsonWriter {
 public:
  explicit JsonWriter(OutputText& output) : output_(output) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  // The name of the next member of the open object (plain ASCII).
  void key(std::string_view name);

  // A string of UTF-16 text, as UTF-8 with the controls escaped (see jsonEscaped()). A unit
  // that is half of no surrogate pair becomes U+FFFD and clears `valid`.
  void text(std::u16string_view text, bool& valid);
  // A string of plain ASCII that needs no escape.
  void ascii(std::string_view text);
  // A string written in parts (plain ASCII, as hex digits are).
  void beginString();
  void stringPart(std::string_view ascii) { output_.text += ascii; }
  void endString() { output_.text += '"'; }

  void number(std::uint64_t value);
  void boolean(bool value) { put(value ? "true" : "false"); }
  void null() { put("null"); }

  // Hands the text on once it has grown to a piece.
  void flushIfLarge() { output_.flushIfLarge(); }

 private:
  void beforeValue();
  void put(std::string_view literal);
  void open(char bracket);
  void close(char bracket);
  void newLine();

  OutputText& output_;
  std::vector<std::size_t> counts_;  // the members so far of each open object or array
  bool afterKey_ = false;
};

// `text` as the inside of a JSON string in UTF-8: quotes and backslashes escaped, and as \u
// escapes every C0 and C1 control, DEL, the bidirectional controls and the line and paragraph
// separators, so that no terminal or script acts on them; a parser reads the same text.
std::string jsonEscaped(std::u16string_view text, bool& valid);

}  // namespace tarvolix
