// What a replaced file keeps of the file it replaces on Windows: ReplaceFileW carries its
// identity over; where it cannot work, its attributes and ACL are copied before a move.
#include <string>
#include <tuple>
#include <vector>

#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

// What a replaced file keeps of the file it replaces when the system cannot carry it over
// itself: every attribute a program may set (how it is shown, indexed, stored and kept by a
// sync tool), and its access control list. Read-only does not apply: the target was writable.
constexpr DWORD kPinned = 0x80000;     // FILE_ATTRIBUTE_PINNED, which mingw-w64 lacks
constexpr DWORD kUnpinned = 0x100000;  // FILE_ATTRIBUTE_UNPINNED
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                  FILE_ATTRIBUTE_TEMPORARY | kPinned | kUnpinned |
                                  FILE_ATTRIBUTE_ARCHIVE;

// Sets the archive bit of the file at `path` and the `kept` attributes its former file had
// (where the system's replacement did not carry them over), its other attributes as they are.
void markChanged(const std::wstring& path, DWORD kept) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
      (~basic.FileAttributes & (kept | FILE_ATTRIBUTE_ARCHIVE)) != 0) {
    // Times of zero are left as they are.
    FILE_BASIC_INFO changed{};
    changed.FileAttributes = basic.FileAttributes | kept | FILE_ATTRIBUTE_ARCHIVE;
    SetFileInformationByHandle(handle, FileBasicInfo, &changed, sizeof changed);
  }
  CloseHandle(handle);
}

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

}  // namespace

// Puts the closed new file in the place of `target`. ReplaceFileW keeps the target's identity:
// its security, creation time, streams and attributes. Where it cannot work, MoveFileExW does
// the move after the kept attributes and access control list were copied onto the new file.
// Either way the archive bit is set, since the contents changed.
Status replaceKeepingMetadata(const std::wstring& temporary, const std::wstring& target) {
  KeptMetadata kept = keptMetadataOf(target);
  const DWORD attributes = kept.attributes | FILE_ATTRIBUTE_ARCHIVE;
  bool replaced = retryWhileInUse([&] {
    return canReplace(temporary, target) &&
           ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr) != FALSE;
  });
  if (replaced) {
    markChanged(target, kept.attributes);  // cosmetic: a failure does not undo the save
    return 0;
  }
  DWORD error = GetLastError();
  if (!replaceCannotWork(error, target)) return statusFromWin32(error);

  if (!kept.security.empty() &&
      !SetFileSecurityW(temporary.c_str(), DACL_SECURITY_INFORMATION,
                        reinterpret_cast<PSECURITY_DESCRIPTOR>(kept.security.data()))) {
    DWORD securityError = GetLastError();
    // While the target still stands it is left as it is rather than lose its access control
    // list; once ReplaceFileW has taken it from its name, the new file must go there anyway.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return statusFromWin32(securityError);
    }
  }
  SetFileAttributesW(temporary.c_str(), attributes);
  return moveOver(temporary, target) ? 0 : lastWin32Error();
}

}  // namespace tarvolix::host
