// The language of the messages on Windows: always the Windows tool's own words, so there is no
// catalog to look for.
#include "host/message_language.h"

namespace tarvolix::host {

void startMessageLanguage(const char*) {}

bool messagesFollowLocale() {
  return false;
}

const char* translated(const char* english) {
  return english;
}

}  // namespace tarvolix::host
