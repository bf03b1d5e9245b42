// The console on POSIX systems: whether standard output and standard error are terminals, and
// the standard streams, written as they are (a terminal shows the locale's encoding).
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/console.h"

namespace tarvolix::host {

bool standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

bool standardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) != 0;
}

std::string shownLocalName(const LocalName& name, StandardStream) {
  return name.native();
}

void chooseShownText(bool utf8) {
  setShownTextUtf8(StandardStream::output, utf8);
  setShownTextUtf8(StandardStream::error, utf8);
}

Status writeStandardOutput(std::string_view bytes) {
  errno = 0;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  if (std::fflush(stdout) == 0 && written) return 0;
  return errno != 0 ? errno : EIO;
}

Status writeStandardOutputBytes(std::string_view bytes) {
  return writeStandardOutput(bytes);
}

void writeStandardError(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tarvolix::host
