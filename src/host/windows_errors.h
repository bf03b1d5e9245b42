// What the Windows host files share among themselves: the C library's error number for a
// Win32 error code. Only files of the Windows host include this.
#pragma once

namespace tarvolix::host {

// The error number the C runtime would set for a failed Win32 call (a GetLastError() code).
int errnoFromWin32(unsigned long error);

}  // namespace tarvolix::host
