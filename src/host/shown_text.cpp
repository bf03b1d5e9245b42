// How the tool's text is shown: narrow text and the messages' own bytes, or UTF-8 throughout,
// as chosen once at the start of a run.
#include "host/host.h"
#include "host/narrow_text.h"

namespace tarvolix::host {

namespace {

bool utf8Shown = false;

}  // namespace

void setShownTextUtf8(bool utf8) {
  utf8Shown = utf8;
}

bool shownTextIsUtf8() {
  return utf8Shown;
}

std::string shownFromWide(std::u16string_view text) {
  return utf8Shown ? utf8FromUtf16(text) : wideToNarrow(text);
}

}  // namespace tarvolix::host
