// The console on POSIX systems: whether standard output and standard error are terminals.
#include <unistd.h>

#include "host/host.h"

namespace tarvolix::host {

bool standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

bool standardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) != 0;
}

}  // namespace tarvolix::host
