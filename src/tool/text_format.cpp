// printf-style formatting into a growing std::string: measures the text first, then writes
// it in place after what the string already holds.
#include "tool/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace tarvolix {

void appendFormat(std::string& output, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list measuring;
  va_copy(measuring, arguments);
  int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length > 0) {
    std::size_t used = output.size();
    output.resize(used + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(output.data() + used, static_cast<std::size_t>(length) + 1, format, arguments);
    output.resize(used + static_cast<std::size_t>(length));
  }
  va_end(arguments);
}

}  // namespace tarvolix
