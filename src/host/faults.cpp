// The host's side of the fault seam: the source of failures a test installed, if any; the
// shipped tool installs none, so that no file operation is ever made to fail.
#include "host/faults.h"

namespace tarvolix::host {

namespace {

FaultSource* installed = nullptr;

}  // namespace

void setFaultSource(FaultSource* source) {
  installed = source;
}

bool faultsInjected() {
  return installed != nullptr;
}

int injectedFailure(FileOperation operation) {
  return installed == nullptr ? 0 : installed->failureFor(operation);
}

}  // namespace tarvolix::host
