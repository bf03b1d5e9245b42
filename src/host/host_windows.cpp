// The host layer on Windows: the process's own command line, the ANSI code page, the system's
// local time rules, and files reached by their wide \\?\ paths, replaced with ReplaceFileW.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <tuple>
#include <vector>

#include "host/faults.h"
#include "host/host.h"
#include "host/last_error.h"
#include "host/opened_image.h"
#include "host/replacement_files.h"
#include "host/unfinished_files.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

constexpr UINT kShiftJisCodePage = 932;

}  // namespace

int errnoFromWin32(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
      return kFileInUse;  // only ever returned once the wait for the holder is over
    case ERROR_ACCESS_DENIED:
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

namespace {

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

// Waiting out another process's hold. Virus scanners, the search indexer and sync tools open
// a file for a moment without sharing it; a call that meets such a hold is tried again for
// about two seconds before the file is reported as in use.
constexpr ULONGLONG kInUseWaitMilliseconds = 2000;
constexpr DWORD kInUsePauseMilliseconds = 50;

bool isInUseError(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Calls `attempt` (true on success, else the last error set) until it succeeds, fails for
// another reason, or the wait is over; the last error stays that of the last attempt.
template <typename Attempt>
bool retryWhileInUse(Attempt attempt) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (attempt()) return true;
    DWORD error = GetLastError();
    if (!isInUseError(error) || GetTickCount64() - start >= kInUseWaitMilliseconds) {
      SetLastError(error);
      return false;
    }
    Sleep(kInUsePauseMilliseconds);
  }
}

// CreateFileW, waiting out a hold; INVALID_HANDLE_VALUE with the last error set on failure.
HANDLE openWaiting(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  retryWhileInUse([&] {
    handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  return handle;
}

// The longest path the wide file services take, in UTF-16 units with the terminator.
constexpr DWORD kLongestPath = 32768;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The path the wide file services get for a narrow name: converted exactly from the ANSI
// code page, made absolute by the Win32 rules (separators, "." and "..", device names such as
// CON) and given the \\?\ prefix, so that nothing on the way converts it again or cuts it at
// 260 characters. A name already in the \\?\ or \\.\ form is taken as it is.
std::wstring fileSystemPath(const std::string& name) {
  std::wstring wide = asWide(narrowToWide(name));
  if (startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) return wide;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return wide;  // the file service refuses it with its own reason
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the size needed, terminator included
  }
  if (startsWith(full, L"\\\\.\\") || startsWith(full, L"\\\\?\\")) return full;  // a device
  if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Whether the Win32 rules would make a name reach another file than the one it names: they
// drop the dots and spaces that end a name or a folder in it, so that "x." opens "x". The
// folders "." and ".." stay, and a name in the \\?\ form is never altered.
bool win32AltersName(const std::string& name) {
  std::wstring wide = asWide(narrowToWide(name));
  if (startsWith(wide, L"\\\\?\\")) return false;
  auto altered = [](std::wstring_view component) {
    return !component.empty() && (component.back() == L'.' || component.back() == L' ') &&
           component != L"." && component != L"..";
  };
  std::wstring_view rest(wide);
  for (std::size_t end; (end = rest.find_first_of(L"\\/")) != std::wstring_view::npos;) {
    if (altered(rest.substr(0, end))) return true;
    rest.remove_prefix(end + 1);
  }
  return altered(rest);
}

// The path an open file finally has, symbolic links followed, in the \\?\ form (or the
// \\?\Volume{...} form on a volume without a drive letter); false, with the last error set,
// when the system cannot tell.
bool finalPathOf(HANDLE handle, std::wstring& path) {
  // Room for the longest path there is: wine fails rather than tell the size needed.
  std::wstring buffer(kLongestPath, L'\0');
  for (DWORD volumeForm : {VOLUME_NAME_DOS, VOLUME_NAME_GUID}) {
    DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), kLongestPath,
                                             FILE_NAME_NORMALIZED | volumeForm);
    if (length > 0 && length < kLongestPath) {
      path = buffer.substr(0, length);
      return true;
    }
  }
  return false;
}

// The folder part of a path, up to and including its last backslash.
std::wstring folderOf(const std::wstring& path) {
  return path.substr(0, path.rfind(L'\\') + 1);
}

// Creates the new file of a replacement in `folder`, under a name no other file has: this
// process's id and a counter, tried until one is free. Nobody else may open it while it is
// written.
int createTemporaryFile(const std::wstring& folder, ReplacementFiles& replacement) {
  static unsigned counter = GetTickCount();
  for (int tries = 0; tries < 100; ++tries) {
    char name[48];
    std::snprintf(name, sizeof name, "tarvolix-%lx-%x.tmp", GetCurrentProcessId(), counter++);
    std::wstring candidate = folder + std::wstring(name, name + std::strlen(name));
    // Shared for deletion only, so that the cleanup of a run ended from the console can remove
    // it while it is open; recorded for that cleanup as soon as it exists.
    EndingHeld held;
    HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return errnoFromWin32(error);
    }
    int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
      int error = lastError();
      CloseHandle(handle);
      DeleteFileW(candidate.c_str());
      return error;
    }
    recordUnfinishedFile(-1, candidate);
    replacement.temporaryName = candidate;
    replacement.file.handle = descriptor;
    return 0;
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

// Which file an open handle is: its volume and its index on that volume.
bool fileIdentityOf(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return false;
  identity = {
      information.dwVolumeSerialNumber,
      static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
  return true;
}

// The final path of an open file where GetFinalPathNameByHandleW gives none (wine does not for
// one over 260 characters): its path on its volume, which the system resolves just the same,
// put on the drive of the name that was opened, and kept only when it opens that same file.
bool finalPathOnNamesDrive(HANDLE handle, const std::wstring& name, std::wstring& path) {
  // Only a name of the form \\?\X:\... tells its drive.
  if (name.size() < 7 || !startsWith(name, L"\\\\?\\") || name[5] != L':') return false;
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + kLongestPath * sizeof(wchar_t));
  auto* information = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, information,
                                    static_cast<DWORD>(buffer.size()))) {
    return false;
  }
  std::wstring candidate =
      name.substr(0, 6) +
      std::wstring(information->FileName, information->FileNameLength / sizeof(wchar_t));
  HANDLE reopened = CreateFileW(candidate.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (reopened == INVALID_HANDLE_VALUE) return false;
  FileIdentity opened;
  FileIdentity found;
  bool same = fileIdentityOf(handle, opened) && fileIdentityOf(reopened, found) && opened == found;
  CloseHandle(reopened);
  if (same) path = candidate;
  return same;
}

// The path of the file a name finally leads to, symbolic links followed; an error when it
// cannot be told, so that a link is never taken for its target.
int resolveTarget(const std::wstring& path, std::wstring& target) {
  HANDLE handle = openWaiting(path, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  int error = 0;
  if (!finalPathOf(handle, target)) {
    DWORD resolveError = GetLastError();
    if (!finalPathOnNamesDrive(handle, path, target)) error = errnoFromWin32(resolveError);
  }
  CloseHandle(handle);
  return error;
}

// Starts the replacement of an existing file: resolves its target, checks that the target can
// be opened for writing, so a read-only file stays protected, and creates the new file beside
// it.
int beginReplacingPath(const std::wstring& path, ReplacementFiles& replacement) {
  std::wstring target;
  if (int error = resolveTarget(path, target)) return error;
  HANDLE probe =
      openWaiting(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (probe == INVALID_HANDLE_VALUE) return lastWin32Error();
  CloseHandle(probe);
  replacement.targetName = target;
  return createTemporaryFile(folderOf(target), replacement);
}

// What a replaced file keeps of the file it replaces when the system cannot carry it over
// itself: the attributes that say how it is shown and indexed, and its access control list.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct KeptMetadata {
  DWORD attributes = 0;
  std::vector<unsigned char> security;  // a self-relative security descriptor; empty: none read
};

KeptMetadata keptMetadataOf(const std::wstring& path) {
  KeptMetadata kept;
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) kept.attributes = attributes & kKeptAttributes;
  DWORD needed = 0;
  GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  if (needed > 0) {
    kept.security.resize(needed);
    if (!GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, kept.security.data(), needed,
                          &needed)) {
      kept.security.clear();
    }
  }
  return kept;
}

// Whether ReplaceFileW failed because it cannot work here (the file system or redirector
// lacks it), or stopped halfway with the replaced file gone from its name, so that moving the
// new file into place is the way to finish.
bool replaceCannotWork(DWORD error, const std::wstring& target) {
  switch (error) {
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return true;
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      return GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
             GetLastError() == ERROR_FILE_NOT_FOUND;
    default:
      return false;
  }
}

// Whether ReplaceFileW can open both files as it needs to: the target with delete access,
// which fails while another process holds it without sharing deletion, and the new file with
// no sharing, which fails while a virus scanner reads it. Trying these opens first keeps the
// wait for a hold from calling ReplaceFileW again and again (wine's leaves a file behind each
// time it fails).
bool canReplace(const std::wstring& temporary, const std::wstring& target) {
  for (const auto& [path, access, share] :
       {std::tuple{&target, GENERIC_READ | DELETE | SYNCHRONIZE, kShareAll},
        std::tuple{&temporary, GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE, DWORD{0}}}) {
    HANDLE handle = CreateFileW(path->c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
  }
  return true;
}

bool moveOver(const std::wstring& from, const std::wstring& to) {
  return retryWhileInUse([&] {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  });
}

// Puts the closed new file in the place of `target`. ReplaceFileW keeps the target's identity:
// its security, creation time, streams and attributes. Where it cannot work, MoveFileExW does
// the move after the kept attributes and access control list were copied onto the new file.
// Either way the archive bit is set, since the contents changed.
int replaceKeepingMetadata(const std::wstring& temporary, const std::wstring& target) {
  KeptMetadata kept = keptMetadataOf(target);
  const DWORD attributes = kept.attributes | FILE_ATTRIBUTE_ARCHIVE;
  bool replaced = retryWhileInUse([&] {
    return canReplace(temporary, target) &&
           ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr) != FALSE;
  });
  if (replaced) {
    SetFileAttributesW(target.c_str(), attributes);  // cosmetic: a failure does not undo the save
    return 0;
  }
  DWORD error = GetLastError();
  if (!replaceCannotWork(error, target)) return errnoFromWin32(error);

  if (!kept.security.empty() &&
      !SetFileSecurityW(temporary.c_str(), DACL_SECURITY_INFORMATION,
                        reinterpret_cast<PSECURITY_DESCRIPTOR>(kept.security.data()))) {
    DWORD securityError = GetLastError();
    // While the target still stands it is left as it is rather than lose its access control
    // list; once ReplaceFileW has taken it from its name, the new file must go there anyway.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return errnoFromWin32(securityError);
    }
  }
  SetFileAttributesW(temporary.c_str(), attributes);
  return moveOver(temporary, target) ? 0 : lastWin32Error();
}

}  // namespace

// The narrow command line and environment are made from the wide ones here rather than taken
// from the system's narrow forms, which put a look-alike for a character with no exact form
// (e for \u00E9, a backslash for the yen sign) and so could name another file.
std::string rawCommandLine(int, char**) {
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return {};
  return wideToNarrow(std::u16string(line, line + std::wcslen(line)));
}

bool slashBeginsOption() {
  return true;
}

bool environmentVariable(const char* name, std::string& value) {
  std::wstring wideName = asWide(narrowToWide(name));
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value.clear();  // set, but empty
      return true;
    }
    if (length < buffer.size()) {
      value = wideToNarrow(std::u16string(buffer.begin(), buffer.begin() + length));
      return true;
    }
    buffer.resize(length);  // the size needed, terminator included
  }
}

void setEnvironmentVariable(const char* name, const char* value) {
  std::wstring wideName = asWide(narrowToWide(name));
  if (value == nullptr) {
    SetEnvironmentVariableW(wideName.c_str(), nullptr);
  } else {
    SetEnvironmentVariableW(wideName.c_str(), asWide(narrowToWide(value)).c_str());
  }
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

bool startNarrowText(NarrowTextFailure&) {
  return true;
}

bool narrowTextFollowsLocale() {
  return false;
}

bool useNarrowCodeset(std::string_view, NarrowTextFailure&) {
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

// Wraps an open handle in a C runtime descriptor for reading, or closes it.
static int descriptorForReading(HANDLE handle, File& file) {
  int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    int error = lastError();
    CloseHandle(handle);
    return error;
  }
  file.handle = descriptor;
  return 0;
}

int openForReading(const std::string& name, File& file) {
  HANDLE handle = openWaiting(fileSystemPath(name), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  return descriptorForReading(handle, file);
}

int openRegularFileForReading(const std::string& name, File& file) {
  if (win32AltersName(name)) return EINVAL;
  HANDLE handle =
      openWaiting(fileSystemPath(name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  if (int error = regularFileError(handle)) {
    CloseHandle(handle);
    return error;
  }
  return descriptorForReading(handle, file);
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

int rewindFile(File file) {
  return _lseeki64(static_cast<int>(file.handle), 0, SEEK_SET) == 0 ? 0 : lastError();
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

// ---------------------------------------------------------------------------------------------
// The cleanup when the console ends the run (Ctrl+C, Ctrl+Break, its window closed, logoff or
// shutdown): the system calls the handler on a thread of its own, so the record is kept under
// a critical section, which every step that creates, moves or removes a new file or the lock
// holds too.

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

// The lock of an image opened for editing, recorded for the cleanup; closed with its record.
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

}  // namespace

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

// ---------------------------------------------------------------------------------------------
// The image of a run, the lock between editing runs, and replacements.

namespace {

bool imageStillNamed(const OpenedImage& image) {
  return pathLeadsTo(image.resolvedName, image.identity, true) &&
         pathLeadsTo(fileSystemPath(image.name), image.identity, false);
}

// Opens the regular file at `path` for reading, shared with everyone, and takes its identity.
int openRegularImage(const std::wstring& path, OpenedImage& image) {
  HANDLE handle =
      openWaiting(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  int error = regularFileError(handle);
  if (error == EINVAL) error = kImageNotRegular;
  if (error == 0 && !fileIdentityOf(handle, image.identity)) error = lastWin32Error();
  if (error != 0) {
    CloseHandle(handle);
    return error;
  }
  return descriptorForReading(handle, image.file);
}

// The lock file beside an image: as much of the image's name as leaves room for the suffix
// within a name's 255 units (images whose names begin alike then share a lock, which only
// makes one wait).
std::wstring lockFileName(const std::wstring& resolvedName) {
  std::wstring folder = folderOf(resolvedName);
  return folder + resolvedName.substr(folder.size(), 200) + L".tarvolix-lock";
}

// The lock between editing runs: a file beside the image, opened exclusively and deleted when
// it is closed, which the system also does when the process ends in any way. A stale one left
// by a power loss is not open, so the next run takes it over. The image itself is not locked:
// the new image could not take its place while it is open.
int tryLock(const std::wstring& resolvedName, HANDLE& lock) {
  std::wstring name = lockFileName(resolvedName);
  lock = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (lock != INVALID_HANDLE_VALUE) return 0;
  DWORD error = GetLastError();
  if (isInUseError(error)) return static_cast<int>(kImageBusy);
  // The lock file of a run that is ending may still be on its way out: opening a file whose
  // deletion is pending is denied (or, under wine, may find no file), though creating one is
  // allowed. That is the other run's lock for a moment longer, not a folder that takes no files.
  if (error == ERROR_ACCESS_DENIED || error == ERROR_DELETE_PENDING ||
      error == ERROR_FILE_NOT_FOUND) {
    DWORD attributes = GetFileAttributesW(name.c_str());
    DWORD why = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
    if (error != ERROR_ACCESS_DENIED || why == ERROR_SUCCESS || why == ERROR_ACCESS_DENIED ||
        why == ERROR_DELETE_PENDING) {
      return static_cast<int>(kImageBusy);
    }
  }
  return errnoFromWin32(error);
}

}  // namespace

int openImageForReading(const std::string& name, OpenedImage& image) {
  restartImage(image, name);
  return openRegularImage(fileSystemPath(name), image);
}

int openImageForEditing(const std::string& name, OpenedImage& image, int waitMilliseconds) {
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(waitMilliseconds);
  // While the run holding the lock puts its new image in place, the name may lead nowhere for
  // a moment (wine's replacement renames in steps): that is the other run's edit, to be waited
  // for like its lock, not a missing image.
  auto beingReplaced = [&](int error) {
    if (error != ENOENT || GetTickCount64() >= deadline) return false;
    if (GetFileAttributesW(lockFileName(fileSystemPath(name)).c_str()) == INVALID_FILE_ATTRIBUTES) {
      return false;
    }
    Sleep(10);
    return true;
  };
  for (;;) {
    if (int error = openImageForReading(name, image)) {
      if (beingReplaced(error)) continue;
      return error;
    }
    closeImage(image);
    image.editing = true;
    if (int error = resolveTarget(fileSystemPath(name), image.resolvedName)) {
      if (beingReplaced(error)) continue;
      return error;
    }
    // Only an image that can be written is replaced, so only that one is locked.
    HANDLE probe = openWaiting(image.resolvedName, GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    if (probe != INVALID_HANDLE_VALUE) {
      CloseHandle(probe);
    } else if (GetLastError() == ERROR_ACCESS_DENIED) {
      image.writeError = EACCES;
    } else if (int error = lastWin32Error(); beingReplaced(error)) {
      continue;
    } else {
      return error;
    }
    if (image.writeError == 0) {
      // No handle of the image is held meanwhile, which would keep the run holding the lock
      // from putting its new image in place.
      HANDLE lock = INVALID_HANDLE_VALUE;
      int error = 0;
      while ((error = tryLock(image.resolvedName, lock)) == static_cast<int>(kImageBusy) &&
             GetTickCount64() < deadline) {
        Sleep(10);
      }
      // A folder where no file can be made: the image cannot be replaced there either.
      if (error == EACCES) image.writeError = error;
      if (error != 0 && error != EACCES) return error;
      if (lock != INVALID_HANDLE_VALUE) {
        recordLock(lock);
        image.lock = reinterpret_cast<std::intptr_t>(lock);
      }
    }
    if (int error = openRegularImage(image.resolvedName, image)) {
      closeImage(image);
      return error;
    }
    // The run that held the lock may have put a new image in place: lock and read that one.
    if (imageStillNamed(image)) return 0;
    closeImage(image);
    if (GetTickCount64() >= deadline) return kImageBusy;
  }
}

void closeImage(OpenedImage& image) {
  if (image.file.handle >= 0) _close(static_cast<int>(image.file.handle));
  if (image.lock >= 0) closeLock(reinterpret_cast<HANDLE>(image.lock));
  image.file.handle = -1;
  image.lock = -1;
}

std::optional<FileIdentity> lockFileIdentity(const OpenedImage& image) {
  FileIdentity identity;
  if (image.lock < 0 || !fileIdentityOf(reinterpret_cast<HANDLE>(image.lock), identity)) {
    return std::nullopt;
  }
  return identity;
}

bool pathLeadsTo(const std::wstring& path, const FileIdentity& identity, bool linkItself) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (linkItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE handle = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FileIdentity found;
  bool same = fileIdentityOf(handle, found) && found == identity;
  CloseHandle(handle);
  return same;
}

bool leadsToFile(const std::string& name, const FileIdentity& identity) {
  std::wstring path = fileSystemPath(name);
  return pathLeadsTo(path, identity, true) || pathLeadsTo(path, identity, false);
}

int beginReplacement(OpenedImage& image, ReplacementFiles& replacement) {
  if (image.writeError != 0) return image.writeError;
  replacement.image = &image;
  replacement.targetName = image.resolvedName;
  return createTemporaryFile(folderOf(image.resolvedName), replacement);
}

int beginCreateOrReplace(const std::string& name, ReplacementFiles& replacement) {
  if (win32AltersName(name)) return EINVAL;
  std::wstring path = fileSystemPath(name);
  // The name itself, a symbolic link there not followed: the commit replaces the link.
  HANDLE handle = openWaiting(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle != INVALID_HANDLE_VALUE) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    bool link = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
                (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    int error = link ? 0 : regularFileError(handle);
    CloseHandle(handle);
    if (error != 0) return error;
    if (!link) return beginReplacingPath(path, replacement);
    replacement.targetName = path;
    return createTemporaryFile(folderOf(path), replacement);
  }
  DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) return errnoFromWin32(error);
  replacement.targetName = path;
  return createTemporaryFile(folderOf(path), replacement);
}

int commitReplacement(ReplacementFiles& replacement) {
  if (int error = injectedFailure(FileOperation::rename)) return error;
  EndingHeld held;  // an ending from the console waits for the move, which then stands
  if (OpenedImage* image = replacement.image) {
    if (!imageStillNamed(*image)) return kImageReplaced;
    // The image has been read; an open file cannot be replaced here. The lock stays.
    if (image->file.handle >= 0) _close(static_cast<int>(image->file.handle));
    image->file.handle = -1;
  }
  const std::wstring& target = replacement.targetName;
  const std::wstring& temporary = replacement.temporaryName;
  int error = 0;
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link at a local name: the new file takes the link's place, the link's target is kept.
    if (!moveOver(temporary, target)) error = lastWin32Error();
  } else if (attributes != INVALID_FILE_ATTRIBUTES) {
    error = replaceKeepingMetadata(temporary, target);
  } else if (!moveOver(temporary, target)) {  // a new file: nothing to keep
    error = lastWin32Error();
  }
  if (error == 0) {
    forgetUnfinishedFile();
    replacement.temporaryName.clear();
  }
  return error;
}

int syncReplacementFolder(ReplacementFiles&) {
  // Windows has no flush of a folder: MoveFileExW writes its move through, and ReplaceFileW
  // leaves it to the file system.
  return injectedFailure(FileOperation::folderSync);
}

void abandonReplacement(ReplacementFiles& replacement) {
  if (replacement.file.handle >= 0) closeFile(replacement.file);
  if (replacement.temporaryName.empty()) return;
  EndingHeld held;
  DeleteFileW(replacement.temporaryName.c_str());
  forgetUnfinishedFile();
  replacement.temporaryName.clear();
}

}  // namespace tarvolix::host
