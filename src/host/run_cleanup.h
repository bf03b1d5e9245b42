// The new file a run is still writing, recorded so that a run ended from outside (a signal,
// a console event) removes it. run_cleanup_posix.cpp, run_cleanup_windows.cpp keep the record
// and the cleanup.
#pragma once

#include <cstdint>

#include "host/local_name.h"

namespace tarvolix::host {

// Holds back an ending of the run from outside while it lives, so that creating and recording
// a new file, moving it into place or removing it is never cut in two; an ending that came
// meanwhile takes effect once the last hold is gone. Holds nest.
class EndingHeld {
 public:
  EndingHeld();
  ~EndingHeld();
  EndingHeld(const EndingHeld&) = delete;
  EndingHeld& operator=(const EndingHeld&) = delete;
};

// Records the one new file of the run (a run writes one at a time), installing the cleanup on
// first use: its name inside `folder` where the host resolves names in an open folder (a
// descriptor, or the current folder's), else its whole name. Call it under a hold, right
// after the file was created. False, and nothing recorded, for a name too long to keep.
bool recordUnfinishedFile(std::intptr_t folder, const NativeName& name);
// Forgets the record once the file was moved into place or removed; under a hold.
void forgetUnfinishedFile();

// For the tests: ends the process the way an interrupt from the user does, through the same
// cleanup (on a thread of its own where the host runs its cleanup on one).
[[noreturn]] void endRunAsInterrupted();

}  // namespace tarvolix::host
