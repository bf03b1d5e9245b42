// The image of a run on Windows: opened once by its name, and for editing resolved to its
// final path and locked against other editing runs through a lock file beside it.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/image_lock_parts.h"
#include "host/windows_host.h"
// <windows.h> (through windows_host.h) before <winioctl.h>, which needs its types.

#include <winioctl.h>

namespace tarvolix::host {

bool imageStillNamed(const OpenedImage& image) {
  return pathLeadsTo(image.resolvedName, image.identity, true) &&
         pathLeadsTo(fileSystemPath(image.name), image.identity, false);
}

namespace {

// Opens the regular file at `path` for reading, shared with everyone, and takes its identity.
Status openRegularImage(const std::wstring& path, OpenedImage& image) {
  HANDLE handle =
      openWaiting(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  Status error = regularFileError(handle);
  if (error.is(EINVAL)) error = Status(StatusKind::notRegular);
  if (error.ok() && !fileIdentityOf(handle, image.identity)) error = lastWin32Error();
  if (error) {
    CloseHandle(handle);
    return error;
  }
  return descriptorFor(handle, _O_RDONLY, image.file);
}

// The lock file beside an image: as much of the image's name as leaves room for the suffix
// within a name's 255 units (images whose names begin alike then share a lock, which only
// makes one wait).
std::wstring lockFileName(const std::wstring& resolvedName) {
  std::wstring folder = folderOf(resolvedName);
  return folder + resolvedName.substr(folder.size(), 200) + L".tarvolix-lock";
}

// A name in the \\?\ form without that prefix, so that the Win32 rules may resolve ".." in it.
std::wstring withoutLongPrefix(const std::wstring& path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  return path.starts_with(L"\\\\?\\") ? path.substr(4) : path;
}

// The name that the symbolic link at `path` stands for (the link's own contents, whether or
// not its target is there), made full from the link's folder where it is relative; false where
// `path` is no symbolic link.
bool symbolicLinkTarget(const std::wstring& path, std::wstring& target) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  bool read = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                              static_cast<DWORD>(data.size()), &got, nullptr) != 0;
  CloseHandle(handle);
  // A symbolic link's reparse data: its tag, length and two reserved bytes; the offset and
  // length of its substitute name and of its print name; its flags; then the names.
  constexpr std::size_t kNames = 20;
  if (!read || got < kNames) return false;
  auto field = [&](std::size_t at, auto& value) {
    std::memcpy(&value, data.data() + at, sizeof value);
  };
  ULONG tag = 0;
  USHORT offset = 0;
  USHORT length = 0;
  ULONG flags = 0;
  field(0, tag);
  field(8, offset);
  field(10, length);
  field(16, flags);
  if (tag != IO_REPARSE_TAG_SYMLINK || length % 2 != 0 || kNames + offset + length > got) {
    return false;
  }
  std::wstring name(length / 2, L'\0');
  std::memcpy(name.data(), data.data() + kNames + offset, length);
  constexpr ULONG kRelative = 1;  // SYMLINK_FLAG_RELATIVE
  if ((flags & kRelative) != 0) {
    return fullPathOf(LocalName::fromNative(withoutLongPrefix(folderOf(path)) + name), target).ok();
  }
  if (name.starts_with(L"\\??\\")) name[1] = L'\\';  // \??\C:\... is the Win32 \\?\C:\...
  target = std::move(name);
  return true;
}

// The image file that `path` leads to, beside which its lock is: the final path of the file it
// opens, or, while it opens none (another run putting its new image in place, so that a link's
// target is gone for that moment), the target that each symbolic link on the way names.
std::wstring lockedImagePath(const std::wstring& path) {
  constexpr int kMostLinks = 63;  // as many as Windows follows in one name
  std::wstring current = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    std::wstring final;
    if (resolveTarget(current, final).ok()) return final;
    std::wstring target;
    if (!symbolicLinkTarget(current, target)) break;
    current = std::move(target);
  }
  return current;
}

// Whether the file open as `lock` may be taken over as a lock that a run ended by a power loss
// left behind: an empty regular file of one name, the name itself (no reparse point, and
// under wine, where a Unix symbolic link shows as the file it leads to, no other final path).
// Anything else at the lock's name was not made by a run and is neither used nor deleted.
bool isLeftoverLock(HANDLE lock, const std::wstring& name) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(lock, &information)) return false;
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                              FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_OFFLINE;
  if ((information.dwFileAttributes & kNotPlain) != 0 || information.nFileSizeHigh != 0 ||
      information.nFileSizeLow != 0 || information.nNumberOfLinks != 1 ||
      GetFileType(lock) != FILE_TYPE_DISK) {
    return false;
  }
  std::wstring final;
  return finalPathOfOpened(lock, name, final) &&
         CompareStringOrdinal(final.c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The lock between editing runs: a file beside the image, created exclusively by this run and
// deleted when it is closed, which the system also does when the process ends in any way. A
// lock left by a power loss is an empty file that no run holds open, which the next run takes
// over and marks for deletion the same way. Whatever else has the name (a link, a folder, a
// file with contents) is refused, never followed or deleted. The image itself is not locked:
// the new image could not take its place while it is open.
Status tryLock(const std::wstring& resolvedName, HANDLE& lock) {
  std::wstring name = lockFileName(resolvedName);
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
  lock = CreateFileW(
      name.c_str(), kAccess, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (lock != INVALID_HANDLE_VALUE) return 0;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
    lock = CreateFileW(name.c_str(), kAccess, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
      FILE_DISPOSITION_INFO deletion{TRUE};
      if (isLeftoverLock(lock, name) &&
          SetFileInformationByHandle(lock, FileDispositionInfo, &deletion, sizeof deletion)) {
        return 0;
      }
      CloseHandle(lock);
      lock = INVALID_HANDLE_VALUE;
      return Status(StatusKind::lockNameTaken);
    }
    error = GetLastError();
  }
  if (isInUseError(error)) return Status(StatusKind::imageBusy);
  // The lock file of a run that is ending may still be on its way out: opening a file whose
  // deletion is pending is denied (or, under wine, may find no file), though creating one is
  // allowed. That is the other run's lock for a moment longer, not a folder that takes no files.
  if (error == ERROR_ACCESS_DENIED || error == ERROR_DELETE_PENDING ||
      error == ERROR_FILE_NOT_FOUND) {
    DWORD attributes = GetFileAttributesW(name.c_str());
    DWORD why = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
    if (error != ERROR_ACCESS_DENIED || why == ERROR_SUCCESS || why == ERROR_ACCESS_DENIED ||
        why == ERROR_DELETE_PENDING) {
      return Status(StatusKind::imageBusy);
    }
  }
  return statusFromWin32(error);
}

}  // namespace

Status openImageForReading(const LocalName& name, OpenedImage& image) {
  restartImage(image, name);
  return openRegularImage(fileSystemPath(name), image);
}

Status openImageForEditing(const LocalName& name, OpenedImage& image, int waitMilliseconds) {
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(waitMilliseconds);
  // While the run holding the lock puts its new image in place, the name may lead nowhere for
  // a moment (wine's replacement renames in steps): that is the other run's edit, to be waited
  // for like its lock, not a missing image.
  auto beingReplaced = [&](const Status& error) {
    if (!error.is(ENOENT) || GetTickCount64() >= deadline) return false;
    std::wstring lock = lockFileName(lockedImagePath(fileSystemPath(name)));
    if (GetFileAttributesW(lock.c_str()) == INVALID_FILE_ATTRIBUTES) {
      return false;
    }
    Sleep(10);
    return true;
  };
  for (;;) {
    if (Status error = openImageForReading(name, image)) {
      if (beingReplaced(error)) continue;
      return error;
    }
    closeImage(image);
    image.editing = true;
    if (Status error = resolveTarget(fileSystemPath(name), image.resolvedName)) {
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
    } else if (Status error = lastWin32Error(); beingReplaced(error)) {
      continue;
    } else {
      return error;
    }
    if (image.writeError.ok()) {
      // No handle of the image is held meanwhile, which would keep the run holding the lock
      // from putting its new image in place.
      HANDLE lock = INVALID_HANDLE_VALUE;
      Status error;
      while ((error = tryLock(image.resolvedName, lock)).kind() == StatusKind::imageBusy &&
             GetTickCount64() < deadline) {
        Sleep(10);
      }
      // A folder where no file can be made: the image cannot be replaced there either.
      if (error.is(EACCES)) image.writeError = error;
      if (error && !error.is(EACCES)) return error;
      if (lock != INVALID_HANDLE_VALUE) {
        recordLock(lock);
        image.hold->lock = reinterpret_cast<std::intptr_t>(lock);
      }
    }
    if (Status error = openRegularImage(image.resolvedName, image)) {
      closeImage(image);
      return error;
    }
    // The run that held the lock may have put a new image in place: lock and read that one.
    if (imageStillNamed(image)) return 0;
    closeImage(image);
    if (GetTickCount64() >= deadline) return Status(StatusKind::imageBusy);
  }
}

void closeImage(OpenedImage& image) {
  image.file.reset();
  if (image.hold->lock >= 0) closeLock(reinterpret_cast<HANDLE>(image.hold->lock));
  image.hold->lock = -1;
}

std::optional<LocalName> imageLockFileName(const LocalName& name) {
  return LocalName::fromNative(lockFileName(lockedImagePath(fileSystemPath(name))));
}

std::optional<FileIdentity> lockFileIdentity(const OpenedImage& image) {
  FileIdentity identity;
  if (image.hold->lock < 0 ||
      !fileIdentityOf(reinterpret_cast<HANDLE>(image.hold->lock), identity)) {
    return std::nullopt;
  }
  return identity;
}

}  // namespace tarvolix::host
