// Host services that the C++ standard library provides alike on every platform: the C
// library's error texts.
#include <cstring>

#include "host/host.h"

namespace tarvolix::host {

std::string errorText(int error) {
  return std::strerror(error);
}

}  // namespace tarvolix::host
