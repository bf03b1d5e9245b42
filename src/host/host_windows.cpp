// The host layer on Windows: the process's own command line, the ANSI code page, the system's
// local time rules, files through the C runtime, and the image replaced with MoveFileEx.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/faults.h"
#include "host/host.h"
#include "host/replacement_files.h"

namespace tarvolix::host {

namespace {

constexpr UINT kShiftJisCodePage = 932;

// The error number the C runtime would set for a failed Win32 call.
int errnoFromWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

int lastError() {
  return errno != 0 ? errno : EIO;
}

int lastWin32Error() {
  return errnoFromWin32(GetLastError());
}

std::u16string wideFromCodePage(UINT codePage, DWORD flags, const char* bytes, int count) {
  if (count == 0) return {};
  int length = MultiByteToWideChar(codePage, flags, bytes, count, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, bytes, count, wide.data(), length);
  return std::u16string(wide.begin(), wide.end());
}

// Converts UTF-16 to a code page with '?' for what has no exact form; `lossy` tells whether
// any '?' was put in. (UTF-8 has a form for everything and takes neither flags nor a default.)
std::string narrowFromWide(UINT codePage, const wchar_t* wide, int count, bool& lossy) {
  lossy = false;
  if (count == 0) return {};
  bool utf8 = codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
  DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* defaultChar = utf8 ? nullptr : "?";
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultPointer = utf8 ? nullptr : &usedDefault;
  int length = WideCharToMultiByte(codePage, flags, wide, count, nullptr, 0, defaultChar,
                                   usedDefaultPointer);
  if (length <= 0) {
    lossy = true;
    return {};
  }
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, flags, wide, count, narrow.data(), length, defaultChar,
                      usedDefaultPointer);
  lossy = usedDefault != FALSE;
  return narrow;
}

std::wstring asWide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

bool isSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}

// The longest byte sequence that stands for one character in the ANSI code page.
int maxAnsiCharacterBytes() {
  static int bytes = [] {
    CPINFO info{};
    return GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 0 ? static_cast<int>(info.MaxCharSize)
                                                            : 2;
  }();
  return bytes;
}

// A file name with the Win32 long-path prefix removed, so that it reads like the name given.
std::wstring withoutLongPathPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

// The file a name finally leads to, symbolic links followed; the name itself when that path
// cannot be found or has no form in the ANSI code page.
std::string finalPathOf(const std::string& name) {
  HANDLE handle =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return name;
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(handle);
  if (length == 0 || length >= path.size()) return name;
  path = withoutLongPathPrefix(path.substr(0, length));
  bool lossy = false;
  std::string narrow = narrowFromWide(CP_ACP, path.data(), static_cast<int>(path.size()), lossy);
  return lossy || narrow.empty() ? name : narrow;
}

// The folder part of a narrow name, up to and including its last separator (a drive colon
// counts); the trail bytes of double-byte characters are never taken for separators.
std::string folderOf(const std::string& name) {
  std::size_t folderLength = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto byte = static_cast<unsigned char>(name[i]);
    if (IsDBCSLeadByteEx(CP_ACP, byte) && i + 1 < name.size()) {
      ++i;
    } else if (byte == '\\' || byte == '/' || byte == ':') {
      folderLength = i + 1;
    }
  }
  return name.substr(0, folderLength);
}

// Creates the new file of a replacement in `folder`, under a name no other file has: this
// process's id and a counter, tried until one is free.
int createTemporaryFile(const std::string& folder, ReplacementFiles& replacement) {
  static unsigned counter = GetTickCount();
  for (int tries = 0; tries < 100; ++tries) {
    char name[48];
    std::snprintf(name, sizeof name, "tarvolix-%lx-%x.tmp", GetCurrentProcessId(), counter++);
    std::string candidate = folder + name;
    int descriptor =
        _open(candidate.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
              _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) {
      replacement.temporaryName = candidate;
      replacement.file.handle = descriptor;
      return 0;
    }
    if (errno != EEXIST) return lastError();
  }
  return EEXIST;
}

// 0 when an open handle is a file on a disk; else the error that refuses it.
int regularFileError(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return EINVAL;  // a device, console or pipe
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return lastWin32Error();
  return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : 0;
}

}  // namespace

std::string rawCommandLine(int, char**) {
  const char* line = GetCommandLineA();
  return line != nullptr ? line : "";
}

bool environmentVariable(const char* name, std::string& value) {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value.clear();  // set, but empty
      return true;
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      value = buffer;
      return true;
    }
    buffer.resize(length);  // the size needed, terminator included
  }
}

void setEnvironmentVariable(const char* name, const char* value) {
  SetEnvironmentVariableA(name, value);
}

std::u16string narrowToWide(std::string_view narrow) {
  if (narrow.size() > INT_MAX) narrow = narrow.substr(0, INT_MAX);
  std::u16string wide = wideFromCodePage(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(),
                                         static_cast<int>(narrow.size()));
  if (!wide.empty() || narrow.empty()) return wide;

  // Something is not valid: take the characters one by one, each the shortest sequence that
  // converts, and put one replacement character for every byte that starts none.
  wide.reserve(narrow.size());
  const int longest = maxAnsiCharacterBytes();
  for (std::size_t i = 0; i < narrow.size();) {
    auto byte = static_cast<unsigned char>(narrow[i]);
    if (byte < 0x80) {
      wide += static_cast<char16_t>(byte);
      ++i;
      continue;
    }
    std::u16string piece;
    int length = 1;
    for (; length <= longest && i + length <= narrow.size(); ++length) {
      piece = wideFromCodePage(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data() + i, length);
      if (!piece.empty()) break;
    }
    if (piece.empty()) {
      wide += u'\uFFFD';
      ++i;
    } else {
      wide += piece;
      i += static_cast<std::size_t>(length);
    }
  }
  return wide;
}

std::string wideToNarrow(std::u16string_view wide) {
  if (wide.size() > INT_MAX) wide = wide.substr(0, INT_MAX);
  std::wstring units = asWide(wide);
  bool lossy = false;
  std::string narrow = narrowFromWide(CP_ACP, units.data(), static_cast<int>(units.size()), lossy);
  if (!lossy) return narrow;

  // Something has no form: convert unit by unit so that each such unit is exactly one '?'.
  narrow.clear();
  narrow.reserve(units.size());
  for (wchar_t unit : units) {
    if (unit < 0x80) {
      narrow += static_cast<char>(unit);
    } else if (isSurrogate(static_cast<char16_t>(unit))) {
      narrow += '?';
    } else {
      std::string piece = narrowFromWide(CP_ACP, &unit, 1, lossy);
      narrow += lossy || piece.empty() ? std::string("?") : piece;
    }
  }
  return narrow;
}

std::string messageFromUtf8(std::string_view utf8) {
  std::u16string wide = wideFromCodePage(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()));
  std::wstring units = asWide(wide);
  bool lossy = false;
  std::string bytes =
      narrowFromWide(kShiftJisCodePage, units.data(), static_cast<int>(units.size()), lossy);
  // Only the tool's own texts come here, and they all convert.
  return bytes.empty() && !utf8.empty() ? std::string(utf8) : bytes;
}

bool startNarrowText(std::string&) {
  return true;
}

bool narrowTextFollowsLocale() {
  return false;
}

bool useNarrowCodeset(std::string_view, std::string&) {
  return false;
}

std::string narrowCodeset() {
  return "CP" + std::to_string(GetACP());
}

bool standardOutputIsTerminal() {
  // A console answers GetConsoleMode; the NUL device, which the C runtime calls a terminal,
  // does not.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::uint64_t currentFileTime() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

bool fileTimeToLocalCalendar(std::uint64_t fileTime, CalendarTime& local) {
  FILETIME universal{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  FILETIME localTime{};
  SYSTEMTIME fields{};
  if (!FileTimeToLocalFileTime(&universal, &localTime) ||
      !FileTimeToSystemTime(&localTime, &fields)) {
    return false;
  }
  local = CalendarTime{fields.wYear, fields.wMonth,  fields.wDay,
                       fields.wHour, fields.wMinute, fields.wSecond};
  return true;
}

int openForReading(const std::string& name, File& file) {
  int descriptor = _open(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (descriptor < 0) return lastError();
  file.handle = descriptor;
  return 0;
}

int openRegularFileForReading(const std::string& name, File& file) {
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  if (int error = regularFileError(handle)) {
    CloseHandle(handle);
    return error;
  }
  int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return lastError();
  }
  file.handle = descriptor;
  return 0;
}

int readFile(File file, std::uint8_t* buffer, std::size_t capacity, std::size_t& got) {
  auto count = static_cast<unsigned int>(capacity < INT_MAX ? capacity : INT_MAX);
  int read = _read(static_cast<int>(file.handle), buffer, count);
  if (read < 0) return lastError();
  got = static_cast<std::size_t>(read);
  return 0;
}

int fileSize(File file, std::uint64_t& size) {
  __int64 length = _filelengthi64(static_cast<int>(file.handle));
  if (length < 0) return lastError();
  size = static_cast<std::uint64_t>(length);
  return 0;
}

int writeFile(File file, const std::uint8_t* bytes, std::size_t count) {
  if (int error = injectedFailure(FileOperation::write)) return error;
  while (count > 0) {
    auto piece = static_cast<unsigned int>(count < INT_MAX ? count : INT_MAX);
    int written = _write(static_cast<int>(file.handle), bytes, piece);
    if (written < 0) return lastError();
    if (written == 0) return ENOSPC;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

int syncFile(File file) {
  if (int error = injectedFailure(FileOperation::sync)) return error;
  return _commit(static_cast<int>(file.handle)) == 0 ? 0 : lastError();
}

int closeFile(File& file) {
  int result = _close(static_cast<int>(file.handle)) == 0 ? 0 : lastError();
  file.handle = -1;
  if (int error = injectedFailure(FileOperation::close)) return error;
  return result;
}

int beginReplacement(const std::string& name, ReplacementFiles& replacement) {
  // Replace the file a symbolic link points to, not the link.
  replacement.targetName = finalPathOf(name);

  int probe = _open(replacement.targetName.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (probe < 0) return lastError();
  _close(probe);

  return createTemporaryFile(folderOf(replacement.targetName), replacement);
}

int beginCreateOrReplace(const std::string& name, ReplacementFiles& replacement) {
  HANDLE handle = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    int error = regularFileError(handle);
    CloseHandle(handle);
    return error != 0 ? error : beginReplacement(name, replacement);
  }
  DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) return errnoFromWin32(error);
  replacement.targetName = name;
  return createTemporaryFile(folderOf(name), replacement);
}

int commitReplacement(ReplacementFiles& replacement) {
  if (int error = injectedFailure(FileOperation::rename)) return error;
  // The new image shows as the old one did (hidden, system, archive); this is cosmetic, so a
  // failure to set it does not stop the save.
  DWORD attributes = GetFileAttributesA(replacement.targetName.c_str());
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKept) != 0) {
    SetFileAttributesA(replacement.temporaryName.c_str(), attributes & kKept);
  }
  if (!MoveFileExA(replacement.temporaryName.c_str(), replacement.targetName.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastWin32Error();
  }
  replacement.temporaryName.clear();
  return 0;
}

void abandonReplacement(ReplacementFiles& replacement) {
  if (replacement.file.handle >= 0) closeFile(replacement.file);
  if (!replacement.temporaryName.empty()) DeleteFileA(replacement.temporaryName.c_str());
  replacement.temporaryName.clear();
}

}  // namespace tarvolix::host
