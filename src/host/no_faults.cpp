// The shipped tool's side of the fault seam: no file operation is ever made to fail. A test
// build links faults.cpp ahead of the host library, so this definition is not pulled in.
#include "host/faults.h"

namespace tarvolix::host {

int injectedFailure(FileOperation) {
  return 0;
}

}  // namespace tarvolix::host
