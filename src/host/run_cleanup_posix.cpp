// The cleanup of a run ended by a signal on POSIX systems: the unfinished new file removed in
// the handler, and holds during which the handler only notes the signal for later.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host/posix_host.h"
#include "host/run_cleanup.h"

namespace tarvolix::host {

namespace {

// The unfinished new file, recorded so that a signal that ends the run can remove it: the
// folder it is in and its name there. Only async-signal-safe calls touch it in the handler.
volatile sig_atomic_t pendingRecorded = 0;
int pendingFolder = AT_FDCWD;
char pendingName[kLongestRecordedName];

// The holds in force, on every thread, and the first signal that came while one was: the
// handler only notes it then, and the last hold to go ends the run with it. Holds change no
// signal mask, so that a run writing many files pays no system call for them. Lock-free
// atomics, which a signal handler may use.
std::atomic<int> holdDepth{0};
std::atomic<int> heldSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void removePendingAndStop(int signalNumber) {
  if (holdDepth.load() > 0) {
    int none = 0;
    heldSignal.compare_exchange_strong(none, signalNumber);
    // The last hold may have gone meanwhile, before it could see the signal.
    if (holdDepth.load() > 0) return;
  }
  if (pendingRecorded) ::unlinkat(pendingFolder, pendingName, 0);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);  // delivered once the handler returns: the signal's usual end
}

// The signals sent from outside whose usual action ends the process and that can be caught;
// SIGPIPE keeps its action (it ends a listing whose reader went away).
constexpr int kCleanupSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

sigset_t cleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : kCleanupSignals) sigaddset(&set, signalNumber);
  return set;
}

// Installs the cleanup once: the signals that end a run remove its new file, and a file-size
// limit makes a write fail with EFBIG instead of ending the run. A signal this process was
// told to ignore stays ignored.
void installSignalCleanupOnce() {
  struct sigaction action {};
  action.sa_handler = removePendingAndStop;
  action.sa_mask = cleanupSignalSet();
  // A call that a signal held back interrupted goes on.
  action.sa_flags = SA_RESTART;
  for (int signalNumber : kCleanupSignals) {
    struct sigaction previous {};
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signalNumber, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

void installSignalCleanup() {
  static const bool installed = (installSignalCleanupOnce(), true);  // once, whichever thread
  (void)installed;
}

}  // namespace

EndingHeld::EndingHeld() {
  // The cleanup is in place before the first hold, so that a signal during it is held back.
  installSignalCleanup();
  holdDepth.fetch_add(1);  // sequentially consistent: the held step comes after
}

EndingHeld::~EndingHeld() {
  if (holdDepth.fetch_sub(1) == 1 && heldSignal.load() != 0) removePendingAndStop(heldSignal);
}

bool recordUnfinishedFile(std::intptr_t folder, const NativeName& name) {
  installSignalCleanup();
  if (name.size() >= sizeof pendingName) return false;
  std::memcpy(pendingName, name.c_str(), name.size() + 1);
  pendingFolder = static_cast<int>(folder);
  pendingRecorded = 1;
  return true;
}

void forgetUnfinishedFile() {
  pendingRecorded = 0;
}

void endRunAsInterrupted() {
  removePendingAndStop(SIGINT);
  std::abort();  // not reached: SIGINT was raised with its usual action
}

}  // namespace tarvolix::host
