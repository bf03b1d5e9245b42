// Files on Windows: C runtime descriptors over handles opened by wide path, a hold by another
// process waited out for a moment, and Win32 errors as error numbers.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>

#include "host/faults.h"
#include "host/files.h"
#include "host/last_error.h"
#include "host/windows_host.h"

namespace tarvolix::host {

// Call this only after a call has failed: any code not listed, zero included, falls to the default
// and becomes EIO, so the result is never "done".
Status statusFromWin32(unsigned long error) {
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
      return Status(StatusKind::fileInUse);  // only once the wait for the holder is over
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
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the pipe's reader has closed it
      return EPIPE;
    default:
      return EIO;
  }
}

// These are the same three codes that statusFromWin32 reports as fileInUse; a code added to one
// list belongs in the other too.
bool isInUseError(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// On failure this returns INVALID_HANDLE_VALUE and leaves the reason in the thread's last error,
// so callers must read it before making another Win32 call.
HANDLE openWaiting(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  retryWhileInUse([&] {
    handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  return handle;
}

// The handle stays the caller's to close, whatever the result. The type is asked first because
// file attributes mean something only for a disk file.
Status regularFileError(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return EINVAL;  // a device, console or pipe
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return lastWin32Error();
  return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : 0;
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy, and
// write-through holds the return until the move has reached the disk.
bool moveOver(const std::wstring& from, const std::wstring& to) {
  return retryWhileInUse([&] {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  });
}

void File::reset() {
  if (handle_ >= 0) _close(static_cast<int>(handle_));
  // Clearing the handle keeps a second reset, or the destructor, from closing a descriptor number
  // the runtime may have given out again.
  handle_ = -1;
}

// Takes over the handle in every case: on success the descriptor owns it, and on failure it is
// closed here, so callers must not close it themselves.
Status descriptorFor(HANDLE handle, int flags, File& file) {
  int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
  if (descriptor < 0) {
    // Saved first, since CloseHandle could change the error.
    int error = lastError();
    CloseHandle(handle);
    return error;
  }
  file = File(descriptor);
  return 0;
}

// The handle is only borrowed: the descriptor still owns it, and closing it directly would leave
// the File with a dead descriptor.
HANDLE handleOf(const File& file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(file.handle())));
}

Status openForReading(const LocalName& name, File& file) {
  HANDLE handle = openWaiting(fileSystemPath(name), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  return descriptorFor(handle, _O_RDONLY, file);
}

Status openRegularFileForReading(const LocalName& name, File& file) {
  if (win32AltersName(name)) return EINVAL;
  // Backup semantics let a folder be opened at all, so that regularFileError can answer EISDIR;
  // without them the open would fail as access denied.
  HANDLE handle =
      openWaiting(fileSystemPath(name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  if (Status error = regularFileError(handle)) {
    CloseHandle(handle);
    return error;
  }
  return descriptorFor(handle, _O_RDONLY, file);
}

void beginWriteback(const File&, std::uint64_t, std::uint64_t) {
  // Windows writes a file's cached data out on its own schedule; FlushFileBuffers waits for it.
}

Status readFile(const File& file, std::uint8_t* buffer, std::size_t capacity, std::size_t& got) {
  // _read takes no count above INT_MAX, so a larger buffer may be only partly filled before the
  // end of the file; only a count of 0 marks the end.
  auto count = static_cast<unsigned int>(capacity < INT_MAX ? capacity : INT_MAX);
  int read = _read(static_cast<int>(file.handle()), buffer, count);
  if (read < 0) return lastError();
  got = static_cast<std::size_t>(read);
  return 0;
}

Status readFileAt(const File& file, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                  std::size_t& got) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(file.handle())));
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  // The offset goes with the call: a handle shared by threads reads each its own place.
  OVERLAPPED at{};
  // The 64-bit offset travels as two halves: 0x180000000 (6 GiB) gives Offset 0x80000000 and
  // OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD count = static_cast<DWORD>(capacity < (DWORD{1} << 30) ? capacity : DWORD{1} << 30);
  DWORD read = 0;
  got = 0;
  // A read starting at or past the end fails with ERROR_HANDLE_EOF, which is reported as done with
  // `got` 0, as readFile does.
  if (!ReadFile(handle, into, count, &read, &at)) {
    return GetLastError() == ERROR_HANDLE_EOF ? Status(0) : Status(EIO);
  }
  got = read;
  return 0;
}

Status fileSize(const File& file, std::uint64_t& size) {
  __int64 length = _filelengthi64(static_cast<int>(file.handle()));
  if (length < 0) return lastError();
  size = static_cast<std::uint64_t>(length);
  return 0;
}

Status rewindFile(const File& file) {
  return _lseeki64(static_cast<int>(file.handle()), 0, SEEK_SET) == 0 ? 0 : lastError();
}

Status seekFile(const File& file, std::uint64_t offset) {
  // A larger offset would turn negative in the signed cast below.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return EINVAL;
  auto to = static_cast<__int64>(offset);
  return _lseeki64(static_cast<int>(file.handle()), to, SEEK_SET) == to ? 0 : lastError();
}

Status writeFile(const File& file, const std::uint8_t* bytes, std::size_t count) {
  if (int error = injectedFailure(FileOperation::write)) return error;
  while (count > 0) {
    // For 5 GiB the pieces are 2147483647, 2147483647 and 1073741826 bytes.
    auto piece = static_cast<unsigned int>(count < INT_MAX ? count : INT_MAX);
    int written = _write(static_cast<int>(file.handle()), bytes, piece);
    if (written < 0) return lastError();
    // No progress counts as a full disk; otherwise the loop would never end.
    if (written == 0) return ENOSPC;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

Status syncFile(const File& file) {
  if (int error = injectedFailure(FileOperation::sync)) return error;
  return _commit(static_cast<int>(file.handle())) == 0 ? 0 : lastError();
}

Status closeFile(File& file) {
  // release() empties the File first, so its destructor does not close the descriptor again even
  // when this close fails. The real close also comes before the injected failure, which therefore
  // leaks nothing.
  int result = _close(static_cast<int>(file.release())) == 0 ? 0 : lastError();
  if (int error = injectedFailure(FileOperation::close)) return error;
  return result;
}

}  // namespace tarvolix::host
