// What the Windows host files share among themselves: <windows.h> included the same lean way,
// error numbers for Win32 codes, UTF-16 text as the wide calls take it, and file identities.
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

#include "host/host.h"

namespace tarvolix::host {

// The error number the C runtime would set for a failed Win32 call (a GetLastError() code).
int errnoFromWin32(unsigned long error);

// The error number for the Win32 call that has just failed.
inline int lastWin32Error() {
  return errnoFromWin32(GetLastError());
}

// UTF-16 text as a wide string (wchar_t is 16 bits wide on Windows).
inline std::wstring asWide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

// Whether the full path `path` leads to the file `identity` names; with `linkItself`, a
// symbolic link or junction there is not followed.
bool pathLeadsTo(const std::wstring& path, const FileIdentity& identity, bool linkItself);

}  // namespace tarvolix::host
