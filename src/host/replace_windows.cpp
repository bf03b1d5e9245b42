// Replacing a file on Windows: the new file made beside its target's final path under a name
// of this process, then put in its place keeping the target's metadata, or moved over a link.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/faults.h"
#include "host/host.h"
#include "host/last_error.h"
#include "host/replacement_files.h"
#include "host/unfinished_files.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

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
    replacement.file = File(descriptor);
    return 0;
  }
  return EEXIST;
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

}  // namespace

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
    image->file.reset();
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
  if (replacement.file.isOpen()) closeFile(replacement.file);
  if (replacement.temporaryName.empty()) return;
  EndingHeld held;
  DeleteFileW(replacement.temporaryName.c_str());
  forgetUnfinishedFile();
  replacement.temporaryName.clear();
}

}  // namespace tarvolix::host
