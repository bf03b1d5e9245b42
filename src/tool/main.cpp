// The tarvolix executable: hands the raw command line to the run and prints what it left.
// Standard output goes out in pieces as the run goes, then the message on standard error.
#include "host/host.h"
#include "tool/messages.h"
#include "tool/run.h"

int main(int argc, char** argv) {
  using namespace tarvolix;
  host::NarrowTextFailure failure;
  if (!host::startNarrowText(failure)) {
    Stop stop = messages::narrowTextUnavailable(failure.codeset, failure.error);
    host::writeStandardError(stop.message);
    return stop.status;
  }
  RunOutput output;
  output.toTerminal = host::standardOutputIsTerminal();
  output.standardOutput.write = host::writeStandardOutput;
  int status = runTool(host::rawCommandLine(argc, argv), output);
  output.standardOutput.flush();
  // A listing that could not be written whole (a full disk, a closed pipe) is no success.
  if (int error = output.standardOutput.error) {
    Stop stop = messages::standardOutputError(error);
    output.standardError += stop.message;
    if (status >= 0 && status < stop.status) status = stop.status;
  }
  host::writeStandardError(output.standardError);
  return status;
}
