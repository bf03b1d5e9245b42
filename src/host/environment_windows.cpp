// The environment of a run on Windows: the process's own wide command line, options that may
// begin with '/', and environment variables through the wide calls.
#include <string>

#include "host/environment.h"
#include "host/narrow_text.h"
#include "host/windows_host.h"

namespace tarvolix::host {

// The command line is the wide one, so that every name reaches the file services exactly; the
// narrow environment is made from the wide one rather than taken from the system's narrow
// form, which puts a look-alike for a character with no exact form (e for \u00E9, a backslash
// for the yen sign) and so could name another file.
NativeName rawCommandLine(int, char**) {
  const wchar_t* line = GetCommandLineW();
  return line == nullptr ? NativeName() : NativeName(line);
}

bool slashBeginsOption() {
  return true;
}

std::optional<LocalName> environmentLocalName(const char* name) {
  std::wstring wideName = asWide(narrowToWide(name));
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return LocalName();  // set, but empty
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return LocalName::fromNative(std::move(buffer));
    }
    buffer.resize(length);  // the size needed, terminator included
  }
}

std::optional<std::string> environmentVariable(const char* name) {
  std::optional<LocalName> value = environmentLocalName(name);
  if (!value) return std::nullopt;
  return value->narrow();
}

void setEnvironmentVariable(const char* name, const char* value) {
  std::wstring wideName = asWide(narrowToWide(name));
  if (value == nullptr) {
    SetEnvironmentVariableW(wideName.c_str(), nullptr);
  } else {
    SetEnvironmentVariableW(wideName.c_str(), asWide(narrowToWide(value)).c_str());
  }
}

}  // namespace tarvolix::host
