// The environment of a run on POSIX systems: the command line rebuilt from argv, options
// that begin with a hyphen only, and environment variables through the C library.
#include <stdlib.h>

#include <cstdlib>

#include "host/environment.h"

namespace tarvolix::host {

std::string rawCommandLine(int argc, char** argv) {
  return commandLineFromArguments(argc, argv);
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

void setEnvironmentVariable(const char* name, const char* value) {
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

}  // namespace tarvolix::host
