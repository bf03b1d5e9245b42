// One run of the tool: parse the command line, choose and load the image, perform the one
// command, and save the image only when the command changed it.
#pragma once

#include <string>
#include <string_view>

#include "host/local_name.h"
#include "tool/text_format.h"

namespace tarvolix {

struct RunOutput {
  OutputText standardOutput;  // with a writer set, handed on as the run goes
  std::string standardError;
  bool toTerminal = false;  // standard output is a terminal: control characters are masked
};

// Returns the exit status; everything still to print is left in `output`. A run that finds
// no memory for what it needs ends with the out-of-memory message and status 2, leaving the
// image and the local files as they were.
int runTool(std::string_view rawCommandLine, RunOutput& output);
// The same for the line as the host has it (on Windows UTF-16, so every name is reached).
int runToolOnHostLine(const host::NativeName& rawCommandLine, RunOutput& output);

}  // namespace tarvolix
