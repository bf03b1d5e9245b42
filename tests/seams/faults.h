// Failures of the host's file operations to order, for the tests: armed per operation, each
// firing once, through the host's fault seam (host/faults.h).
#pragma once

#include <functional>

#include "host/faults.h"

namespace tarvolix::host {

// Makes `operation` fail once with `error` after `successfulCalls` further calls of it have
// gone through. Arming an operation again replaces what was armed for it.
void injectFailure(FileOperation operation, int successfulCalls, int error);
// Runs `action` once, when `operation` is next consulted, before the call goes on: a test
// changes there what the call is about to work on, as another process could at that moment.
void runAtOperation(FileOperation operation, std::function<void()> action);
// Disarms every operation, and drops every action not yet run.
void clearInjectedFailures();

}  // namespace tarvolix::host
