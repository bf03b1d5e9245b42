// New files on Windows: made exclusively beside their target's full path, under the target's
// name, this process's id and a counter, recorded for the console cleanup; then given their
// stamps, or removed.
#include <fcntl.h>

#include <cerrno>
#include <cwchar>
#include <string>
#include <vector>

#include "host/image_lock.h"
#include "host/local_tree.h"
#include "host/new_file_parts.h"
#include "host/run_cleanup.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

// Creates the new file beside `parts.targetName`: as much of the target's last name as leaves
// room for the suffix within a name's 255 units, then ".tarvolix-", the process and a counter,
// tried until the name is free. Shared for deletion only, so that the cleanup of a run ended
// from the console can remove it while it is open, and recorded as soon as it exists.
Status createNewFile(NewFileParts& parts, SECURITY_ATTRIBUTES* security = nullptr) {
  constexpr std::size_t kKeptNameUnits = 200;
  static unsigned counter = GetTickCount();
  const std::wstring folder = folderOf(parts.targetName);
  std::wstring stem = parts.targetName.substr(folder.size(), kKeptNameUnits);
  // A surrogate pair is kept whole or not at all.
  if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) stem.pop_back();
  for (int tries = 0; tries < 100; ++tries) {
    wchar_t suffix[48];
    std::swprintf(suffix, 48, L".tarvolix-%lx-%x.tmp", GetCurrentProcessId(), counter++);
    std::wstring candidate = folder + stem + suffix;
    EndingHeld held;
    HANDLE handle =
        CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, security, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return statusFromWin32(error);
    }
    if (Status error = descriptorFor(handle, _O_WRONLY, parts.file)) {
      DeleteFileW(candidate.c_str());
      return error;
    }
    recordUnfinishedFile(-1, candidate);
    parts.temporaryName = candidate;
    return 0;
  }
  return EEXIST;
}

// Begins the replacement of an existing regular file: resolves its target, checks that the
// target can be opened for writing, so a read-only file stays protected, and creates the new
// file beside it.
Status beginReplacingPath(const std::wstring& path, NewFileParts& parts) {
  std::wstring target;
  if (Status error = resolveTarget(path, target)) return error;
  HANDLE probe =
      openWaiting(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (probe == INVALID_HANDLE_VALUE) return lastWin32Error();
  CloseHandle(probe);
  parts.targetName = target;
  return createNewFile(parts);
}

}  // namespace

Status beginImageFile(OpenedImage& image, NewFileParts& parts) {
  if (image.writeError) return image.writeError;
  parts.image = &image;
  parts.targetName = image.resolvedName;
  // The new image has the image's access control list from the start, none of its folder's
  // added, so that while it is written no one reads it who may not read the image.
  DWORD needed = 0;
  GetFileSecurityW(image.resolvedName.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<unsigned char> descriptor(needed);
  SECURITY_ATTRIBUTES security{sizeof security, descriptor.data(), FALSE};
  if (needed > 0 &&
      GetFileSecurityW(image.resolvedName.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                       needed, &needed) &&
      SetSecurityDescriptorControl(descriptor.data(), SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return createNewFile(parts, &security);
  }
  return createNewFile(parts);
}

Status beginReplacingFile(const LocalName& name, NewFileParts& parts) {
  if (win32AltersName(name)) return EINVAL;
  std::wstring path = fileSystemPath(name);
  // The name itself, a symbolic link there not followed: the commit replaces the link.
  HANDLE handle = openWaiting(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle != INVALID_HANDLE_VALUE) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    bool link = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
                (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    Status error = link ? Status() : regularFileError(handle);
    CloseHandle(handle);
    if (error) return error;
    if (!link) return beginReplacingPath(path, parts);
  } else if (DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND) {
    return statusFromWin32(error);
  }
  parts.targetName = path;
  return createNewFile(parts);
}

Status beginFolderFile(const LocalFolder& folder, std::u16string_view name, NewFileParts& parts) {
  std::wstring path;
  if (Status error = childPath(folder, name, path)) return error;
  NewFile::Found found = parts.found;
  if (found == NewFile::Found::lookUp) {
    LocalFileInfo existing;
    Status inspectError = inspectPath(path, FILE_FLAG_OPEN_REPARSE_POINT, existing);
    if (inspectError.ok()) {
      found = existing.kind == LocalKind::folder ? NewFile::Found::folder : NewFile::Found::other;
    } else if (!inspectError.is(ENOENT)) {
      return inspectError;
    }
  }
  if (found == NewFile::Found::folder) return EISDIR;
  if (found == NewFile::Found::other && parts.placing == NewFile::Placing::noReplace) {
    return EEXIST;
  }
  parts.targetName = path;
  if (parts.unnamedOnly) return ENOTSUP;  // every new file here has a name of its own
  if (Status error = createNewFile(parts)) return error;
  if (!fileIdentityOf(handleOf(parts.file), parts.identity)) {
    Status error = lastWin32Error();
    abandonNewFile(parts);
    return error;
  }
  return 0;
}

Status stampNewFile(NewFileParts& parts) {
  FILETIME times[3];
  const FILETIME* given[3] = {};
  for (int i = 0; i < 3; ++i) {
    times[i] =
        FILETIME{static_cast<DWORD>(parts.stamps[i]), static_cast<DWORD>(parts.stamps[i] >> 32)};
    if (parts.stamps[i] >> 63 == 0) given[i] = &times[i];
  }
  // The attributes are set on the closed file, as it is put in place.
  return SetFileTime(handleOf(parts.file), given[0], given[1], given[2]) ? 0 : lastWin32Error();
}

void abandonNewFile(NewFileParts& parts) {
  parts.file.reset();  // nothing to report of a file given up
  if (parts.temporaryName.empty()) return;
  EndingHeld held;
  SetFileAttributesW(parts.temporaryName.c_str(), FILE_ATTRIBUTE_NORMAL);  // were it read-only
  DeleteFileW(parts.temporaryName.c_str());
  forgetUnfinishedFile();
  parts.temporaryName.clear();
}

}  // namespace tarvolix::host
