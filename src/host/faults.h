// The seam through which tests make the host's file operations fail to order: every file
// operation asks the installed fault source, and the shipped tool installs none.
#pragma once

namespace tarvolix::host {

// folderSync: the flush of a replaced file's folder after the move; holdOpen: a walk's
// keeping of local files open until the save reads them (failed, none is kept); count: how
// many operations there are.
enum class FileOperation { write, sync, close, rename, folderSync, holdOpen, count };

// What a test puts in the way of the host's file operations (tests/seams/faults.cpp).
class FaultSource {
 public:
  virtual ~FaultSource() = default;
  // The error to fail this call of `operation` with, or 0 to go on as usual.
  virtual int failureFor(FileOperation operation) = 0;
};

// Installs the source that every file operation asks from now on; null for none.
void setFaultSource(FaultSource* source);

// Consulted by the host's file operations on every call: the installed source's answer, or 0
// where none is installed.
int injectedFailure(FileOperation operation);
// Whether a test installed a source: its failures count the operations in the order made, so
// that a run under it makes them one at a time.
bool faultsInjected();

}  // namespace tarvolix::host
