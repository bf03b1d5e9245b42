// What the consoles of every platform share: how the tool's text is shown in each standard
// stream, narrow text and the messages' own bytes or UTF-8 throughout, as chosen per run.
#include "host/console.h"
#include "host/narrow_text.h"

namespace tarvolix::host {

namespace {

bool utf8Shown[2] = {false, false};

int indexOf(StandardStream stream) {
  return stream == StandardStream::error ? 1 : 0;
}

}  // namespace

void setShownTextUtf8(StandardStream stream, bool utf8) {
  utf8Shown[indexOf(stream)] = utf8;
}

bool shownTextIsUtf8(StandardStream stream) {
  return utf8Shown[indexOf(stream)];
}

std::string shownFromWide(std::u16string_view text, StandardStream stream) {
  return shownTextIsUtf8(stream) ? utf8FromUtf16(text) : wideToNarrow(text);
}

std::string messageFromUtf8(std::string_view utf8, StandardStream stream) {
  return shownTextIsUtf8(stream) ? std::string(utf8) : messageBytesFromUtf8(utf8);
}

}  // namespace tarvolix::host
