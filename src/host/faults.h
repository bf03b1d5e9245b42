// The seam through which tests make the host's file operations fail to order. The shipped
// tool links no_faults.cpp, where nothing ever fails; the tests link faults.cpp instead.
#pragma once

#include <functional>

namespace tarvolix::host {

// folderSync: the flush of a replaced file's folder after the move.
enum class FileOperation { write, sync, close, rename, folderSync };

// Consulted by the host's file operations on every call: the error to fail this call with,
// or 0 to go on as usual.
int injectedFailure(FileOperation operation);

// Only in the tests' build (faults.cpp). Makes `operation` fail once with `error` after
// `successfulCalls` further calls of it have gone through. Arming an operation again
// replaces what was armed for it.
void injectFailure(FileOperation operation, int successfulCalls, int error);
// Runs `action` once, when `operation` is next consulted, before the call goes on: a test
// changes there what the call is about to work on, as another process could at that moment.
void runAtOperation(FileOperation operation, std::function<void()> action);
// Disarms every operation, and drops every action not yet run.
void clearInjectedFailures();

}  // namespace tarvolix::host
