// Builds the messages of early stops, converting the source's UTF-8 text to the bytes the
// tool prints: Shift_JIS on Windows, the locale's narrow text elsewhere.
#include "tool/stop.h"

#include <cstdarg>
#include <cstdio>

#include "host/host.h"

namespace tarvolix {

Stop stopWith(int status, std::string_view utf8Message) {
  return Stop{status, host::messageFromUtf8(utf8Message)};
}

Stop stopWithFormat(int status, const char* utf8Format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, utf8Format);
  std::vsnprintf(text, sizeof text, utf8Format, arguments);
  va_end(arguments);
  return stopWith(status, text);
}

}  // namespace tarvolix
