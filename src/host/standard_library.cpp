// Host services that the C++ standard library provides alike on every platform: the
// standard streams (text mode where the host has one) and the C library's error texts.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host.h"

namespace tarvolix::host {

int writeStandardOutput(std::string_view bytes) {
  errno = 0;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  if (std::fflush(stdout) == 0 && written) return 0;
  return errno != 0 ? errno : EIO;
}

void writeStandardError(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

std::string errorText(int error) {
  if (error == kFileInUse) return "File in use by another process";
  return std::strerror(error);
}

}  // namespace tarvolix::host
