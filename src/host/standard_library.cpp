// Host services that the C++ standard library provides alike on every platform: the
// standard streams (text mode where the host has one) and the C library's error texts.
#include <cstdio>
#include <cstring>

#include "host/host.h"

namespace tarvolix::host {

void writeStandardOutput(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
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
