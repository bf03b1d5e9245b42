// Paths on Windows: the one builder of the \\?\ and \\?\UNC\ forms the wide file services
// take, the final path a name leads to, and which file a path leads to (volume and index).
#include <cerrno>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/local_tree.h"
#include "host/paths.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The absolute form of a wide name by the Win32 rules (separators, "." and "..", device names
// such as CON), given the \\?\ or \\?\UNC\ prefix unless it is a device or has one already:
// the one place where these forms are built.
Status longPathOf(const std::wstring& wide, std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return lastWin32Error();
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the size needed, terminator included
  }
  if (startsWith(full, L"\\\\.\\") || startsWith(full, L"\\\\?\\")) {
    path = full;  // a device, or a name in the \\?\ form
  } else if (startsWith(full, L"\\\\")) {
    path = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    path = L"\\\\?\\" + full;
  }
  return 0;
}

}  // namespace

std::wstring fileSystemPath(const LocalName& name) {
  const std::wstring& wide = name.native();
  if (startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) return wide;
  std::wstring path;
  // A name with no absolute form is passed on: the file service refuses it with its own reason.
  return longPathOf(wide, path).ok() ? path : wide;
}

Status fullPathOf(const LocalName& name, std::wstring& path) {
  return longPathOf(name.native(), path);
}

Status childPath(const LocalFolder& folder, std::u16string_view name, std::wstring& path) {
  if (!windowsCanHoldName(name)) return EINVAL;
  path = asWide(folder.path);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  path += asWide(name);
  return 0;
}

// Whether the Win32 rules would make a name reach another file than the one it names: they
// drop the dots and spaces that end a name or a folder in it, so that "x." opens "x". The
// folders "." and ".." stay, and a name in the \\?\ form is never altered.
bool win32AltersName(const LocalName& name) {
  const std::wstring& wide = name.native();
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
bool finalPathOfOpened(HANDLE handle, const std::wstring& name, std::wstring& path) {
  if (finalPathOf(handle, path)) return true;
  DWORD error = GetLastError();
  if (finalPathOnNamesDrive(handle, name, path)) return true;
  SetLastError(error);
  return false;
}

Status resolveTarget(const std::wstring& path, std::wstring& target) {
  HANDLE handle = openWaiting(path, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  Status error = finalPathOfOpened(handle, path, target) ? Status() : lastWin32Error();
  CloseHandle(handle);
  return error;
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

bool leadsToFile(const LocalName& name, const FileIdentity& identity) {
  std::wstring path = fileSystemPath(name);
  return pathLeadsTo(path, identity, true) || pathLeadsTo(path, identity, false);
}

}  // namespace tarvolix::host
