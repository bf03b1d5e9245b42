// A helper of the Windows tests: starts a program with a command line of the test's choosing
// and exits with the program's status, since a Windows program reads its line unsplit.
//   tarvolix_launch PROGRAM --line LINE   runs PROGRAM with exactly LINE
//   tarvolix_launch PROGRAM ARG...        runs PROGRAM with each ARG as one token
//   tarvolix_launch --hold FILE MS PROGRAM ...   the same while FILE is held open, shared with
//                                          nobody, for MS milliseconds or until PROGRAM ends
//   tarvolix_launch --hold-shared FILE MS PROGRAM ...   the same, with reading and writing
//                                          shared (as a reader that keeps the file open does)
// Everything stays UTF-16 from this process's own line to the program's, so names with no form
// in the ANSI code page reach the program as they were typed.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

constexpr int kLaunchFailed = 125;

void makeInheritable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

// A line that the tool's tokenizer splits back into exactly these arguments: each one in
// double quotes, with the quotes it holds dropped and its final backslashes after the quotes.
std::wstring lineFromArguments(wchar_t** arguments, int count) {
  std::wstring line = L"\"tarvolix\"";
  for (int i = 0; i < count; ++i) {
    std::wstring_view argument(arguments[i]);
    std::size_t end = argument.find_last_not_of(L'\\') + 1;  // 0 when all are backslashes
    line += L" \"";
    for (wchar_t c : argument.substr(0, end)) {
      if (c != L'"') line += c;
    }
    line += L'"';
    line += argument.substr(end);
  }
  return line;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return kLaunchFailed;
  int first = 1;
  HANDLE held = INVALID_HANDLE_VALUE;
  DWORD holdMilliseconds = 0;
  bool holdShared = argc >= 5 && std::wcscmp(argv[1], L"--hold-shared") == 0;
  if (argc >= 5 && (holdShared || std::wcscmp(argv[1], L"--hold") == 0)) {
    DWORD share = holdShared ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    held = CreateFileW(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "tarvolix_launch: cannot hold the file (error %lu)\n", GetLastError());
      return kLaunchFailed;
    }
    holdMilliseconds = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
    first = 4;
  }
  if (argc < first + 1) {
    std::fprintf(
        stderr,
        "usage: tarvolix_launch [--hold[-shared] FILE MS] PROGRAM (--line LINE | ARG...)\n");
    return kLaunchFailed;
  }
  const wchar_t* program = argv[first];
  std::wstring line = argc == first + 3 && std::wcscmp(argv[first + 1], L"--line") == 0
                          ? std::wstring(argv[first + 2])
                          : lineFromArguments(argv + first + 1, argc - first - 1);

  makeInheritable(STD_INPUT_HANDLE);
  makeInheritable(STD_OUTPUT_HANDLE);
  makeInheritable(STD_ERROR_HANDLE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // Under wine on a loaded machine a start now and then fails with an internal error; a
  // missing program fails the same way every time, so only other errors are tried again.
  bool started = false;
  DWORD error = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &process) != 0;
    error = started ? 0 : GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) break;
  }
  if (!started) {
    std::fprintf(stderr, "tarvolix_launch: cannot start the program (error %lu)\n", error);
    return kLaunchFailed;
  }
  if (held != INVALID_HANDLE_VALUE) {
    WaitForSingleObject(process.hProcess, holdMilliseconds);
    CloseHandle(held);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = kLaunchFailed;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  LocalFree(argv);
  return static_cast<int>(status);
}
