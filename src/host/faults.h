// Failures of the host's file operations made to order, so tests can show what a failing
// write, sync, close or rename does to the image. Nothing is armed unless a test arms it.
#pragma once

namespace host {

enum class FileOperation { write, sync, close, rename };

// Makes `operation` fail once with `error` after `successfulCalls` further calls of it have
// gone through. Arming an operation again replaces what was armed for it.
void injectFailure(FileOperation operation, int successfulCalls, int error);
// Disarms every operation.
void clearInjectedFailures();
// Consulted by the host's file operations on every call: the error to fail this call with,
// or 0 to go on as usual.
int injectedFailure(FileOperation operation);

}  // namespace host
