// The mount through FUSE 3: each system call the kernel passes on becomes one request to the
// mount service, answered one at a time in this process, which stays in the foreground.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "host/console.h"
#include "host/last_error.h"
#include "host/mount/cache_warming.h"
#include "host/mount/fuse.h"

// After fuse.h, which chooses the FUSE version.
#include <fuse_lowlevel.h>

namespace tarvolix::host {

Served& served() {
  return *static_cast<Served*>(fuse_get_context()->private_data);
}

MountService& service() {
  return *served().service;
}

int systemError(MountError error) {
  switch (error) {
    case MountError::none:
      return 0;
    case MountError::notFound:
      return -ENOENT;
    case MountError::exists:
      return -EEXIST;
    case MountError::notEmpty:
      return -ENOTEMPTY;
    case MountError::noSpace:
      return -ENOSPC;
    case MountError::nameTooLong:
      return -ENAMETOOLONG;
    case MountError::invalid:
      return -EINVAL;
    case MountError::tooBig:
      return -EFBIG;
    case MountError::notFolder:
      return -ENOTDIR;
    case MountError::isFolder:
      return -EISDIR;
    case MountError::readOnly:
      return -EROFS;
    case MountError::noAttribute:
      return -ENODATA;
    case MountError::range:
      return -ERANGE;
    case MountError::notSupported:
      return -ENOTSUP;
    case MountError::io:
      return -EIO;
  }
  return -EIO;
}

namespace {

void* doInit(fuse_conn_info* connection, fuse_config* config) {
  Served& state = served();
  // Reads of a MiB at a time: fewer requests for a program that reads a file through.
  connection->max_readahead = 1 << 20;
  // A writable mount removes an open file at once instead of hiding it under another name.
  config->hard_remove = 1;
  config->kernel_cache = state.writable ? 0 : 1;
  state.opensNothing = !state.writable && (connection->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
  if (state.writable) {
    // Two names equal under the image's folding are one entry, which the kernel would cache
    // as two: every lookup comes here instead.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
  } else {
    config->entry_timeout = 3600;
    config->attr_timeout = 3600;
  }
  return &state;
}

std::int64_t nowNanoseconds() {
  timespec now = {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// How long the loop stays awake after a request. A program waiting on each answer asks again
// within microseconds, and a copy of many files within a few hundred between two files; found
// asleep, the loop is woken only after tens of microseconds (a virtual machine's idle
// processor more), which for such a copy, or for random reads, is most of their time. Awake,
// it spends the while on the idle work, or yields the processor to anything else that runs.
constexpr std::int64_t kAwakeNanoseconds = 1000000;

// The signals that ask the mount to end (Ctrl+C, SIGTERM, SIGHUP): each counted, and a byte
// written to a pipe that the loop waits on beside the device, so that none is missed while
// the loop goes to sleep.
volatile sig_atomic_t endRequests = 0;
int endPipe[2] = {-1, -1};

void noteEndRequest(int) {
  int saved = errno;
  endRequests = endRequests + 1;
  if (endPipe[1] >= 0) (void)!::write(endPipe[1], "", 1);
  errno = saved;
}

class EndSignals {
 public:
  EndSignals() {
    endRequests = 0;
    if (::pipe(endPipe) != 0) {
      endPipe[0] = endPipe[1] = -1;
    } else {
      for (int end : endPipe) ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
      for (int end : endPipe) ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action = {};
    action.sa_handler = noteEndRequest;
    ::sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal ends the wait on the device at once.
    for (std::size_t i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previousPipe_);
  }
  ~EndSignals() {
    for (std::size_t i = 0; i < 3; ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
    ::sigaction(SIGPIPE, &previousPipe_, nullptr);
    for (int& end : endPipe) {
      if (end >= 0) ::close(end);
      end = -1;
    }
  }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[3] = {};
  struct sigaction previousPipe_ = {};
};

// libfuse's own loop, but one that does not go to sleep at once when no request waits, and
// that ends when a signal asks it to only once the service agrees (a file open for writing
// makes it wait for that file, or for a further signal).
// Returns 0 when the folder was unmounted or the process asked to end, else the error.
int serveRequests(fuse_session* session, MountService& service, CacheWarmer* warmer) {
  int device = fuse_session_fd(session);
  // Where the device cannot be made non-blocking, every read waits: the loop serves as
  // libfuse's does, without staying awake.
  int flags = ::fcntl(device, F_GETFL);
  if (flags >= 0) (void)::fcntl(device, F_SETFL, flags | O_NONBLOCK);
  fuse_buf buffer = {};
  std::int64_t lastRequest = nowNanoseconds();
  bool idleWork = false;
  int result = 0;
  sig_atomic_t endsSeen = 0;
  while (!fuse_session_exited(session)) {
    if (endRequests != endsSeen) {
      bool again = endsSeen > 0;
      endsSeen = endRequests;
      if (service.askedToEnd(again)) break;
    }
    int got = fuse_session_receive_buf(session, &buffer);
    if (got > 0) {
      if (warmer != nullptr && (buffer.flags & FUSE_BUF_IS_FD) == 0)
        warmer->noteRequest(buffer.mem, static_cast<std::size_t>(got));
      fuse_session_process_buf(session, &buffer);
      lastRequest = nowNanoseconds();
      idleWork = true;
      // Waiting to end: the request may have closed the last file open for writing.
      if (endsSeen > 0 && service.mayEnd()) break;
      continue;
    }
    if (got == -EINTR) continue;
    if (got != -EAGAIN) {
      // 0: the folder was unmounted (libfuse ended the session).
      result = -got;
      break;
    }
    if (warmer != nullptr && warmer->step()) {
      lastRequest = nowNanoseconds();
    } else if (idleWork) {
      idleWork = service.idle();
    } else if (nowNanoseconds() - lastRequest < kAwakeNanoseconds) {
      ::sched_yield();
    } else {
      pollfd wait[2] = {{device, POLLIN, 0}, {endPipe[0], POLLIN, 0}};
      // EINTR, or a byte from a signal: the loop looks whether it is to end.
      if (::poll(wait, endPipe[0] >= 0 ? 2 : 1, -1) > 0 && (wait[1].revents & POLLIN) != 0) {
        char drained[16];
        while (::read(endPipe[0], drained, sizeof drained) > 0) {
        }
      }
    }
  }
  if (warmer != nullptr) {
    // The thread's last store may wait on a page that a read in the queue holds.
    warmer->stop();
    while (warmer->storing()) {
      pollfd wait = {device, POLLIN, 0};
      if (::poll(&wait, 1, 1) > 0 && fuse_session_receive_buf(session, &buffer) > 0)
        fuse_session_process_buf(session, &buffer);
    }
  }
  std::free(buffer.mem);
  fuse_session_reset(session);
  return result;
}

fuse_operations operations() {
  fuse_operations ops = {};
  addEntryOperations(ops);
  addAttributeOperations(ops);
  ops.init = doInit;
  return ops;
}

// What libfuse says while the folder is mounted, held back: where the true reason is known
// (the device cannot be opened) it is said once, by the tool; else libfuse's words follow.
std::string heldLog;

void holdLog(fuse_log_level, const char* format, va_list arguments) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, arguments);
  heldLog += line;
}

}  // namespace

bool mountAvailable() {
  return true;
}

Status serveMount(const MountOptions& options, MountService& service, std::string* device) {
  struct stat folder;
  if (::stat(options.folder.c_str(), &folder) != 0) return lastError();
  if (!S_ISDIR(folder.st_mode)) return ENOTDIR;
  Served state;
  state.service = &service;
  state.writable = options.writable;
  state.owner = ::getuid();
  state.group = ::getgid();
  std::timespec_get(&state.started, TIME_UTC);

  std::string mountOptions = "fsname=tarvolix,subtype=tarvolix,default_permissions";
  if (!options.writable) mountOptions += ",ro";
  char program[] = "tarvolix";
  char dashO[] = "-o";
  char* argv[] = {program, dashO, mountOptions.data(), nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, argv);
  fuse_operations ops = operations();
  fuse* session = fuse_new(&args, &ops, sizeof ops, &state);
  // fuse_new may have taken a copy of the arguments to add to them.
  fuse_opt_free_args(&args);
  if (session == nullptr) return EINVAL;
  heldLog.clear();
  fuse_set_log_func(holdLog);
  int mounted = fuse_mount(session, options.folder.c_str());
  fuse_set_log_func(nullptr);
  if (mounted != 0) {
    fuse_destroy(session);
    // A device that cannot be opened is the reason, whatever libfuse tried; else libfuse's
    // words say why, and what stays is that the mount was not permitted.
    int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0 && device != nullptr) {
      Status reason = lastError();
      *device = "/dev/fuse";
      return reason;
    }
    if (fd >= 0) ::close(fd);
    writeStandardError(heldLog);
    return EPERM;
  }
  writeStandardError(options.announce);
  fuse_session* channel = fuse_get_session(session);
  // Ctrl+C, SIGTERM and SIGHUP end the loop once the service agrees; the folder is unmounted
  // below either way.
  EndSignals signals;
  // A writable mount keeps no kernel cache to warm.
  std::unique_ptr<CacheWarmer> warmer =
      options.writable ? nullptr : startCacheWarming(channel, service);
  int result = serveRequests(channel, service, warmer.get());
  warmer.reset();
  fuse_unmount(session);
  fuse_destroy(session);
  (void)result;  // a failing device ends the mount as an unmount does
  return 0;
}

}  // namespace tarvolix::host
