// Times a command from its start to an answer, the same way for a mounting command and for one
// that runs to its end: the nanoseconds until a listing of FOLDER's root returns its first
// entry (the mount ready; the command is then asked to end with SIGTERM and waited for, untimed),
// or with --exit, until the command ends. Its output goes to /dev/null.
// Usage: mount_start FOLDER COMMAND...   mount_start --exit COMMAND...   Prints the nanoseconds.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::uint64_t now() {
  timespec at;
  clock_gettime(CLOCK_MONOTONIC, &at);
  return static_cast<std::uint64_t>(at.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(at.tv_nsec);
}

pid_t launch(char** command) {
  pid_t child = fork();
  if (child == 0) {
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execvp(command[0], command);
    _exit(127);
  }
  return child;
}

// Whether FOLDER is mounted (another device than its parent) and its root lists an entry.
bool listsAnEntry(const std::string& folder, dev_t parentDevice) {
  struct stat status;
  if (stat(folder.c_str(), &status) != 0 || status.st_dev == parentDevice) return false;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      found = true;
      break;
    }
  }
  closedir(listing);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mount_start FOLDER COMMAND...   mount_start --exit COMMAND...\n");
    return 2;
  }
  std::string folder = argv[1];
  if (folder == "--exit") {
    std::uint64_t start = now();
    pid_t child = launch(argv + 2);
    int status = 0;
    waitpid(child, &status, 0);
    std::uint64_t took = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "mount_start: %s failed\n", argv[2]);
      return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(took));
    return 0;
  }
  struct stat parent;
  if (stat((folder + "/..").c_str(), &parent) != 0) {
    std::perror(folder.c_str());
    return 2;
  }
  // The system's table of mounts wakes a poll on it at every change: the folder is looked at
  // again as soon as anything was mounted, as waitpid wakes at once for a command's end.
  int mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  std::uint64_t start = now();
  pid_t child = launch(argv + 2);
  int status = 0;
  while (!listsAnEntry(folder, parent.st_dev)) {
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "mount_start: %s ended before %s listed an entry\n", argv[2],
                   folder.c_str());
      return 1;
    }
    if (now() - start > 60000000000u) {
      kill(child, SIGTERM);
      waitpid(child, &status, 0);
      std::fprintf(stderr, "mount_start: %s listed nothing in a minute\n", folder.c_str());
      return 1;
    }
    if (mounts >= 0) {
      // Also every millisecond, for a command that ended.
      pollfd change{mounts, POLLPRI, 0};
      poll(&change, 1, 1);
    } else {
      const timespec step{0, 50000};
      nanosleep(&step, nullptr);
    }
  }
  std::uint64_t took = now() - start;
  kill(child, SIGTERM);
  waitpid(child, &status, 0);
  std::printf("%llu\n", static_cast<unsigned long long>(took));
  return 0;
}
