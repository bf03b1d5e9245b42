// Translating an English text through the catalogs and filling in its subjects: the template
// is converted to narrow text first, so that names already in narrow text stay byte for byte.
#include "tool/locale_words.h"

#include <vector>

#include "host/console.h"
#include "host/message_language.h"
#include "host/narrow_text.h"

namespace tarvolix {

std::string localeWords(const char* text, std::initializer_list<std::string_view> subjects,
                        host::StandardStream stream) {
  return localeWords(text, std::vector<std::string_view>(subjects), stream);
}

std::string localeWords(const char* text, const std::vector<std::string_view>& subjects,
                        host::StandardStream stream) {
  return filledIn(host::messageFromUtf8(host::translated(text), stream), subjects);
}

std::string filledIn(std::string_view words, const std::vector<std::string_view>& given) {
  std::string result;
  std::size_t next = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != '%' || i + 1 == words.size()) {
      result += words[i];
      continue;
    }
    // The placeholders are ASCII, which every narrow encoding the tool speaks keeps as is.
    std::size_t end = i + 1;
    std::size_t place = next;
    while (end < words.size() && words[end] >= '0' && words[end] <= '9') ++end;
    if (end > i + 1 && end <= i + 3 && end < words.size() && words[end] == '$') {
      place =
          static_cast<std::size_t>(std::stoul(std::string(words.substr(i + 1, end - i - 1)))) - 1;
      ++end;
    } else {
      end = i + 1;
      ++next;
    }
    if (end == words.size()) {
      result.append(words.substr(i));
      break;
    }
    if (words[end] == '%' && end == i + 1) {
      result += '%';
      --next;
    } else if (words[end] == 's' && place < given.size()) {
      result += given[place];
    } else {
      result.append(words.substr(i, end - i + 1));
    }
    i = end;
  }
  return result;
}

std::string localeMessage(const char* text, std::initializer_list<std::string_view> subjects) {
  return "tarvolix: " + localeWords(text, subjects, host::StandardStream::error) + "\n";
}

}  // namespace tarvolix
