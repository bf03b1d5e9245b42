// The environment of a run: its raw command line and environment variables, and whether '/'
// begins an option. environment_posix.cpp, environment_windows.cpp; environment.cpp for both.
#pragma once

#include <optional>
#include <string>

#include "host/local_name.h"

namespace tarvolix::host {

// The process's raw command line in the form names reach the file services. On Windows this
// is the UTF-16 line the process was started with; elsewhere a narrow one rebuilt from argv
// so that the tool's own tokenizer yields each argument as exactly one token.
NativeName rawCommandLine(int argc, char** argv);
// A raw command line that the tokenizer splits back into exactly these arguments (quotes
// inside an argument are dropped).
std::string commandLineFromArguments(int argc, char** argv);

// Whether a token that begins with '/' is an option, as on Windows (/t, /?); where '/' begins
// every absolute file name (POSIX), only a hyphen begins an option.
bool slashBeginsOption();

// The value of an environment variable; none when it is not set. As narrow text, or as the
// local name it gives (on Windows read in UTF-16, so that it is exact).
std::optional<std::string> environmentVariable(const char* name);
std::optional<LocalName> environmentLocalName(const char* name);
// Sets an environment variable of this process, or removes it when `value` is null.
void setEnvironmentVariable(const char* name, const char* value);

}  // namespace tarvolix::host
