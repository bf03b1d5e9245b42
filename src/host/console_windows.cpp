// The console on Windows: whether standard output and standard error are consoles, and the
// standard streams, a console written in UTF-16 so that every name reads right whatever its
// code page, a file or pipe given the bytes exactly.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "host/console.h"
#include "host/narrow_text.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

constexpr UINT kShiftJisCodePage = 932;

// A console answers GetConsoleMode; the NUL device, which the C runtime calls a terminal,
// does not.
bool isConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Shown text as UTF-16, read in `codePage`.
std::wstring wideOfShown(std::string_view bytes, UINT codePage) {
  if (codePage == CP_UTF8) return asWide(utf16FromUtf8(bytes));
  int count = static_cast<int>(bytes.size() < INT_MAX ? bytes.size() : INT_MAX);
  int length = MultiByteToWideChar(codePage, 0, bytes.data(), count, nullptr, 0);
  if (length <= 0) return std::wstring(bytes.begin(), bytes.end());
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), count, wide.data(), length);
  return wide;
}

// Writes text to a console, piece by piece; false when the console takes no more.
bool writeConsole(DWORD which, std::string_view bytes, UINT codePage) {
  std::wstring wide = wideOfShown(bytes, codePage);
  HANDLE console = GetStdHandle(which);
  for (std::size_t done = 0; done < wide.size();) {
    DWORD piece = static_cast<DWORD>(wide.size() - done < 16384 ? wide.size() - done : 16384);
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + done, piece, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

UINT shownCodePage(StandardStream stream) {
  if (shownTextIsUtf8(stream)) return CP_UTF8;
  return stream == StandardStream::error && GetACP() == kShiftJisCodePage ? kShiftJisCodePage
                                                                          : CP_ACP;
}

}  // namespace

bool standardOutputIsTerminal() {
  return isConsole(STD_OUTPUT_HANDLE);
}

bool standardErrorIsTerminal() {
  return isConsole(STD_ERROR_HANDLE);
}

std::string shownLocalName(const LocalName& name, StandardStream stream) {
  return shownFromWide(name.wide(), stream);
}

// A console's text is UTF-8, which it shows in full; a redirected stream's the Windows tool's
// bytes, unless --utf-8 asks for UTF-8.
void chooseShownText(bool utf8) {
  setShownTextUtf8(StandardStream::output, utf8 || isConsole(STD_OUTPUT_HANDLE));
  setShownTextUtf8(StandardStream::error, utf8 || isConsole(STD_ERROR_HANDLE));
}

Status writeStandardOutput(std::string_view bytes) {
  if (isConsole(STD_OUTPUT_HANDLE)) {
    return writeConsole(STD_OUTPUT_HANDLE, bytes, shownCodePage(StandardStream::output))
               ? 0
               : lastWin32Error();
  }
  errno = 0;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  if (std::fflush(stdout) == 0 && written) return 0;
  return errno != 0 ? errno : EIO;
}

// Straight to the handle, after what the C runtime holds, so that its text mode adds no
// carriage returns.
Status writeStandardOutputBytes(std::string_view bytes) {
  if (std::fflush(stdout) != 0) return errno != 0 ? errno : EIO;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  for (std::size_t done = 0; done < bytes.size();) {
    DWORD piece =
        static_cast<DWORD>(bytes.size() - done < (1u << 20) ? bytes.size() - done : (1u << 20));
    DWORD written = 0;
    if (!WriteFile(output, bytes.data() + done, piece, &written, nullptr) || written == 0) {
      return lastWin32Error();
    }
    done += written;
  }
  return 0;
}

void writeStandardError(std::string_view bytes) {
  if (isConsole(STD_ERROR_HANDLE)) {
    writeConsole(STD_ERROR_HANDLE, bytes, shownCodePage(StandardStream::error));
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tarvolix::host
