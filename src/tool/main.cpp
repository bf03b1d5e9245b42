// The tarvolix executable: hands the raw command line to the run and prints what it left.
// Standard output goes out in pieces as the run goes, then the message on standard error.
#include "host/host.h"
#include "tool/run.h"

int main(int argc, char** argv) {
  using namespace tarvolix;
  std::string problem;
  if (!host::startNarrowText(problem)) {
    host::writeStandardError(problem);
    return 2;
  }
  RunOutput output;
  output.toTerminal = host::standardOutputIsTerminal();
  output.standardOutput.write = host::writeStandardOutput;
  int status = runTool(host::rawCommandLine(argc, argv), output);
  output.standardOutput.flush();
  host::writeStandardError(output.standardError);
  return status;
}
