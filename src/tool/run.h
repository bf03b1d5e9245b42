// One run of the tool: parse the command line, choose and load the image, perform the one
// command, and save the image only when the command changed it.
#pragma once

#include <string>
#include <string_view>

namespace tarvolix {

struct RunOutput {
  std::string standardOutput;
  std::string standardError;
  bool toTerminal = false;  // standard output is a terminal: control characters are masked
};

// Returns the exit status; everything to print is left in `output`.
int runTool(std::string_view rawCommandLine, RunOutput& output);

}  // namespace tarvolix
