// A helper of the Windows tests: starts a program with a command line of the test's choosing
// and exits with the program's status, since a Windows program reads its line unsplit.
//   tarvolix_launch PROGRAM --line LINE   runs PROGRAM with exactly LINE
//   tarvolix_launch PROGRAM ARG...        runs PROGRAM with each ARG as one token
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

constexpr int kLaunchFailed = 125;

void makeInheritable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarvolix_launch PROGRAM (--line LINE | ARG...)\n");
    return kLaunchFailed;
  }
  std::string line;
  if (argc == 4 && std::strcmp(argv[2], "--line") == 0) {
    line = argv[3];
  } else {
    std::vector<char*> arguments(argv + 1, argv + argc);
    static char programName[] = "tarvolix";
    arguments[0] = programName;
    line = tarvolix::host::commandLineFromArguments(static_cast<int>(arguments.size()),
                                                    arguments.data());
  }

  makeInheritable(STD_INPUT_HANDLE);
  makeInheritable(STD_OUTPUT_HANDLE);
  makeInheritable(STD_ERROR_HANDLE);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(argv[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "tarvolix_launch: cannot start %s (error %lu)\n", argv[1], GetLastError());
    return kLaunchFailed;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = kLaunchFailed;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
