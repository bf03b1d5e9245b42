// The language of the messages on Windows: the Windows tool's own words where the ANSI code
// page is 932, else the user's language (LANGUAGE, then the user's interface language) through
// the catalogs the executable carries, English where it carries none.
#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

#include "host/built_in_catalogs.h"
#include "host/environment.h"
#include "host/message_catalog.h"
#include "host/message_language.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

MessageCatalog& chosenCatalog() {
  static MessageCatalog catalog;
  return catalog;
}

// The catalog of a language as LANGUAGE or the system names it ("ja", "ja_JP", "ja-JP"); none
// for English, the messages' own language, or a language without one.
const BuiltInCatalog* catalogFor(std::string_view language) {
  std::string_view base = language.substr(0, language.find_first_of("_-.@"));
  for (const BuiltInCatalog& catalog : builtInCatalogs()) {
    if (catalog.language == base) return &catalog;
  }
  return nullptr;
}

// The language the user chose: the first of LANGUAGE's list (as gettext reads it on POSIX)
// that the tool speaks, else the user's interface language.
std::string chosenLanguage() {
  std::optional<std::string> list = environmentVariable("LANGUAGE");
  std::string_view rest = list ? std::string_view(*list) : std::string_view();
  while (!rest.empty()) {
    std::string_view one = rest.substr(0, rest.find(':'));
    rest.remove_prefix(std::min(rest.size(), one.size() + 1));
    std::string_view base = one.substr(0, one.find_first_of("_-.@"));
    if (base == "en" || base == "C" || catalogFor(one) != nullptr) return std::string(one);
  }
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                       LOCALE_NAME_MAX_LENGTH, 0) > 0) {
    return std::string(name, name + wcslen(name));
  }
  return "en";
}

}  // namespace

void startMessageLanguage(const char*) {
  if (!messagesFollowLocale()) return;
  const BuiltInCatalog* catalog = catalogFor(chosenLanguage());
  if (catalog != nullptr) chosenCatalog() = MessageCatalog(catalog->bytes);
}

bool messagesFollowLocale() {
  return GetACP() != 932;
}

const char* translated(const char* english) {
  std::string_view found = chosenCatalog().find(english);
  // The catalog's texts end with the NUL msgfmt writes after each.
  return found.empty() ? english : found.data();
}

}  // namespace tarvolix::host
