// Text on its way to standard output, handed on in pieces as it grows, and printf-style
// formatting that appends to a std::string, for the listings and the tail dump.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tarvolix {

// What a run prints on standard output: collected in `text`, and handed to `write` in pieces
// when it has somewhere to go, so that no listing or dump is ever held whole.
struct OutputText {
  static constexpr std::size_t kPiece = 1 << 16;

  std::string text;
  // Returns 0 or the error that stopped the output; empty: everything stays in `text`.
  std::function<int(std::string_view piece, bool bytes)> write;
  int error = 0;  // the first error `write` gave; what follows it is dropped
  // What is written is a file's own bytes, not the tool's text (--cat): it goes out exactly,
  // without the line ends of a text-mode stream or a console's conversion.
  bool bytes = false;

  // Hands the text on once it has grown to a piece.
  void flushIfLarge() {
    if (write && text.size() >= kPiece) flush();
  }
  void flush() {
    if (!write) return;
    if (error == 0) error = write(text, bytes);
    text.clear();
  }
};

// Appends the text that `format` and the arguments give, however long it is.
void appendFormat(std::string& output, const char* format, ...);

}  // namespace tarvolix
