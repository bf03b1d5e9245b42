// The cleanup when the console ends the run on Windows (Ctrl+C, Ctrl+Break, its window
// closed, logoff or shutdown): the unfinished new file removed and the edit lock let go.
#include <cwchar>

#include "host/run_cleanup.h"
#include "host/windows_host.h"

namespace tarvolix::host {

// The system calls the handler on a thread of its own, so the record is kept under a critical
// section, which every step that creates, moves or removes a new file or the lock holds too.

namespace {

CRITICAL_SECTION& endingGuard() {
  static CRITICAL_SECTION* guard = [] {
    auto* section = new CRITICAL_SECTION;
    InitializeCriticalSection(section);
    return section;
  }();
  return *guard;
}

// Under the guard: the unfinished new file's whole name, and the lock file's handle.
wchar_t unfinishedName[kLongestPath];
bool unfinishedRecorded = false;
HANDLE heldLock = INVALID_HANDLE_VALUE;

// Waits for a step the run is in to finish, removes the new file, closes the lock (whose file
// goes with its handle), and keeps the guard: the run can then start no further step, and
// cannot move a new image into place without the lock, before the system's own handler,
// called next, ends the process with the usual status of its event.
BOOL WINAPI removeUnfinishedAndStop(DWORD) {
  EnterCriticalSection(&endingGuard());
  if (unfinishedRecorded) {
    SetFileAttributesW(unfinishedName, FILE_ATTRIBUTE_NORMAL);  // a read-only file stays
    DeleteFileW(unfinishedName);  // gone when the last handle closes, at the latest at the end
  }
  if (heldLock != INVALID_HANDLE_VALUE) CloseHandle(heldLock);
  unfinishedRecorded = false;
  heldLock = INVALID_HANDLE_VALUE;
  return FALSE;
}

void installConsoleCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(removeUnfinishedAndStop, TRUE);
}

DWORD WINAPI interruptThread(LPVOID) {
  return removeUnfinishedAndStop(CTRL_C_EVENT);
}

}  // namespace

void recordLock(HANDLE lock) {
  EndingHeld held;
  installConsoleCleanup();
  heldLock = lock;
}

void closeLock(HANDLE lock) {
  EndingHeld held;
  CloseHandle(lock);
  if (heldLock == lock) heldLock = INVALID_HANDLE_VALUE;
}

EndingHeld::EndingHeld() {
  EnterCriticalSection(&endingGuard());
}

EndingHeld::~EndingHeld() {
  LeaveCriticalSection(&endingGuard());
}

bool recordUnfinishedFile(std::intptr_t, const NativeName& name) {
  EndingHeld held;
  installConsoleCleanup();
  if (name.size() >= kLongestPath) return false;
  std::wmemcpy(unfinishedName, name.c_str(), name.size() + 1);
  unfinishedRecorded = true;
  return true;
}

void forgetUnfinishedFile() {
  EndingHeld held;
  unfinishedRecorded = false;
}

void endRunAsInterrupted() {
  // As the system does: the handler on a thread of its own, then, as it declines the event,
  // the default handler's end of the process.
  HANDLE thread = CreateThread(nullptr, 0, interruptThread, nullptr, 0, nullptr);
  if (thread != nullptr) WaitForSingleObject(thread, INFINITE);
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace tarvolix::host
