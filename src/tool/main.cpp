// The tarvolix executable: hands the raw command line to the run and prints what it left.
// Standard output goes out in pieces as the run goes, then the message on standard error.
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "host/console.h"
#include "host/environment.h"
#include "host/message_language.h"
#include "host/narrow_text.h"
#include "tool/messages.h"
#include "tool/run.h"

namespace {

using namespace tarvolix;

// The out-of-memory message in the locale's text, made while there is memory for it, so that
// saying it later needs none. Empty until the locale's text is known.
std::string outOfMemoryText;

[[noreturn]] void endForWantOfMemory() {
  host::writeStandardError(outOfMemoryText.empty() ? messages::outOfMemoryAtStart()
                                                   : std::string_view(outOfMemoryText));
  std::_Exit(messages::kOutOfMemoryStatus);
}

// Memory can run out where no handler waits, even for the exception that would report it
// (the runtime then has no exception at all): that ends the run with the message, not an abort.
[[noreturn]] void onTerminate() {
  if (std::exception_ptr pending = std::current_exception()) {
    try {
      std::rethrow_exception(pending);
    } catch (const std::bad_alloc&) {
      endForWantOfMemory();
    } catch (...) {
    }
    std::abort();
  }
  endForWantOfMemory();
}

int runMain(int argc, char** argv) {
  host::NarrowTextFailure failure;
  if (!host::startNarrowText(failure)) {
    Stop stop = messages::narrowTextUnavailable(failure.codeset, failure.error);
    host::writeStandardError(messages::textOf(stop));
    return stop.status;
  }
  host::startMessageLanguage(argc > 0 ? argv[0] : nullptr);
  // Made in the form standard error has without --utf-8 (on Windows UTF-8 for a console, which
  // the run keeps), so that a console can read it at any point of the run.
  host::chooseShownText(false);
  outOfMemoryText = messages::textOf(messages::stop(MessageId::outOfMemory));
  RunOutput output;
  output.toTerminal = host::standardOutputIsTerminal();
  output.standardOutput.write = [](std::string_view piece, bool bytes) {
    return (bytes ? host::writeStandardOutputBytes(piece) : host::writeStandardOutput(piece))
        .errorNumber();
  };
  int status = runToolOnHostLine(host::rawCommandLine(argc, argv), output);
  output.standardOutput.flush();
  // A listing that could not be written whole (a full disk, a closed pipe) is no success.
  if (int error = output.standardOutput.error) {
    Stop stop = messages::stop(MessageId::standardOutputError, {}, error);
    output.standardError += messages::textOf(stop);
    if (status >= 0 && status < stop.status) status = stop.status;
  }
  host::writeStandardError(output.standardError);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(onTerminate);
  try {
    return runMain(argc, argv);
  } catch (const std::bad_alloc&) {
    endForWantOfMemory();
  }
}
