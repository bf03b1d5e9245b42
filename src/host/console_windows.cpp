// The console on Windows: whether standard output and standard error are consoles.
#include "host/host.h"
#include "host/windows_host.h"

namespace tarvolix::host {

bool standardOutputIsTerminal() {
  // A console answers GetConsoleMode; the NUL device, which the C runtime calls a terminal,
  // does not.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace tarvolix::host
