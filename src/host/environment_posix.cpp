// The environment of a run on POSIX systems: the command line rebuilt from argv, options
// that begin with a hyphen only, and environment variables through the C library.
#include <stdlib.h>

#include <cstdlib>

#include "host/host.h"

namespace tarvolix::host {

std::string rawCommandLine(int argc, char** argv) {
  return commandLineFromArguments(argc, argv);
}

std::string narrowFromNative(const NativeName& text) {
  return text;
}

std::u16string wideFromNative(const NativeName& text) {
  return narrowToWide(text);
}

NativeName nativeFromNarrow(std::string_view narrow) {
  return std::string(narrow);
}

NativeName nativeFromWide(std::u16string_view wide) {
  return wideToNarrow(wide);
}

bool slashBeginsOption() {
  return false;
}

std::optional<std::string> environmentVariable(const char* name) {
  const char* found = std::getenv(name);
  if (found == nullptr) return std::nullopt;
  return std::string(found);
}

std::optional<LocalName> environmentLocalName(const char* name) {
  std::optional<std::string> value = environmentVariable(name);
  if (!value) return std::nullopt;
  return LocalName::fromNative(std::move(*value));
}

std::string shownLocalName(const LocalName& name, StandardStream) {
  return name.native();
}

std::size_t longestLocalName() {
  return 259;
}

void setEnvironmentVariable(const char* name, const char* value) {
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

}  // namespace tarvolix::host
