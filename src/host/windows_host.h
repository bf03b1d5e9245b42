// What the Windows host files share among themselves: <windows.h> included the same lean way,
// error numbers for Win32 codes, UTF-16 text as the wide calls take it, paths and file
// identities, the wait for another process's hold, and the edit lock's record.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "host/files.h"
#include "host/image_lock.h"

namespace tarvolix::host {

struct LocalFolder;
struct LocalFileInfo;

// The status of a failed Win32 call (a GetLastError() code): the error number the C runtime
// would set, or another process's hold on the file.
Status statusFromWin32(unsigned long error);

// The status of the Win32 call that has just failed.
inline Status lastWin32Error() {
  return statusFromWin32(GetLastError());
}

// UTF-16 text as a wide string (wchar_t is 16 bits wide on Windows).
inline std::wstring asWide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

// The longest path the wide file services take, in UTF-16 units with the terminator.
inline constexpr DWORD kLongestPath = 32768;
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Waiting out another process's hold. Virus scanners, the search indexer and sync tools open
// a file for a moment without sharing it; a call that meets such a hold is tried again for
// about two seconds before the file is reported as in use.
inline constexpr ULONGLONG kInUseWaitMilliseconds = 2000;
inline constexpr DWORD kInUsePauseMilliseconds = 50;

// Whether a Win32 error is another process's hold on the file.
bool isInUseError(DWORD error);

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
                   DWORD flags);
// MoveFileExW over whatever has the name, written through, waiting out a hold.
bool moveOver(const std::wstring& from, const std::wstring& to);

// 0 when an open handle is a file on a disk; else the error that refuses it.
Status regularFileError(HANDLE handle);
// Makes `handle` the file's C runtime descriptor (opened with `flags`), or closes it.
Status descriptorFor(HANDLE handle, int flags, File& file);
// The handle under a file's descriptor.
HANDLE handleOf(const File& file);

// The path the wide file services get for a local name (UTF-16 as given; one made from narrow
// text was converted exactly from the ANSI code page), made absolute by the Win32 rules
// (separators, "." and "..", device names such as CON) and given the \\?\ prefix, so that nothing
// on the way converts it again or cuts it at 260 characters. A name already in the \\?\ or
// \\.\ form is taken as it is, and one with no absolute form as it is given.
std::wstring fileSystemPath(const LocalName& name);
// The same for a name given on the command line that is to be joined to; an error for a name
// with no absolute form.
Status fullPathOf(const LocalName& name, std::wstring& path);
// The full path of `name` inside `folder`; EINVAL when Windows cannot hold the name.
Status childPath(const LocalFolder& folder, std::u16string_view name, std::wstring& path);
// Whether the Win32 rules would make a name reach another file than the one it names: they
// drop the dots and spaces that end a name or a folder in it, so that "x." opens "x".
bool win32AltersName(const LocalName& name);
// The folder part of a path, up to and including its last backslash.
std::wstring folderOf(const std::wstring& path);
// The final path of the file open as `handle`, which was opened by the full path `name`;
// false, with the last error set, when it cannot be told.
bool finalPathOfOpened(HANDLE handle, const std::wstring& name, std::wstring& path);
// The path of the file a name finally leads to, symbolic links followed; an error when it
// cannot be told, so that a link is never taken for its target.
Status resolveTarget(const std::wstring& path, std::wstring& target);

// The attributes that an image entry and a local file share.
inline constexpr DWORD kSharedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                           FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// What the local thing at a full path is; `flags` may hold FILE_FLAG_OPEN_REPARSE_POINT.
Status inspectPath(const std::wstring& path, DWORD flags, LocalFileInfo& info);

// Which file an open handle is: its volume and its index on that volume.
bool fileIdentityOf(HANDLE handle, FileIdentity& identity);
// Whether the full path `path` leads to the file `identity` names; with `linkItself`, a
// symbolic link or junction there is not followed.
bool pathLeadsTo(const std::wstring& path, const FileIdentity& identity, bool linkItself);

// Whether the image's resolved name still leads to the image itself, and the name as given
// still leads to it.
bool imageStillNamed(const OpenedImage& image);

// Puts the closed new file `temporary` in the place of the existing file `target`, keeping the
// target's security, creation time, streams and attributes.
Status replaceKeepingMetadata(const std::wstring& temporary, const std::wstring& target);

// The lock of an image opened for editing, recorded for the console cleanup (which closes it
// should the console end the run), and closed with its record.
void recordLock(HANDLE lock);
void closeLock(HANDLE lock);

}  // namespace tarvolix::host
