// A finished new file put in its place on Windows: moved onto a local name (a read-only file
// there made writable to be replaced), or put in place of a file keeping its metadata, or of a
// link itself.
#include <cerrno>
#include <string>

#include "host/faults.h"
#include "host/image_lock.h"
#include "host/new_file_parts.h"
#include "host/run_cleanup.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

// Gives the new file of a local folder its attributes and moves it to its name, over what has
// the name only with replace. A read-only file would refuse to be replaced; the user asked for
// it to be. Should the move fail, the file keeps its bit.
Status moveToLocalName(const NewFileParts& parts) {
  const std::wstring& temporary = parts.temporaryName;
  const std::wstring& target = parts.targetName;
  DWORD local = parts.attributes & kSharedAttributes;
  if (!SetFileAttributesW(temporary.c_str(), local != 0 ? local : FILE_ATTRIBUTE_NORMAL)) {
    return lastWin32Error();
  }
  bool replace = parts.placing == NewFile::Placing::replace;
  DWORD madeWritable = INVALID_FILE_ATTRIBUTES;
  if (replace) {
    DWORD old = GetFileAttributesW(target.c_str());
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0 &&
        SetFileAttributesW(target.c_str(), old & ~FILE_ATTRIBUTE_READONLY)) {
      madeWritable = old;
    }
  }
  if (!MoveFileExW(temporary.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    Status error = lastWin32Error();
    if (madeWritable != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(target.c_str(), madeWritable);
    return error;
  }
  return 0;
}

// Puts the new file in place of whatever has the name: a link itself (its target is kept),
// a file keeping its metadata, or nothing.
Status replaceKeeping(const NewFileParts& parts) {
  const std::wstring& target = parts.targetName;
  const std::wstring& temporary = parts.temporaryName;
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return replaceKeepingMetadata(temporary, target);
  }
  return moveOver(temporary, target) ? 0 : lastWin32Error();
}

}  // namespace

Status placeNewFile(NewFileParts& parts) {
  if (int error = injectedFailure(FileOperation::rename)) return error;
  EndingHeld held;  // an ending from the console waits for the move, which then stands
  if (OpenedImage* image = parts.image) {
    if (!imageStillNamed(*image)) return Status(StatusKind::imageReplaced);
    // The image has been read; an open file cannot be replaced here. The lock stays.
    image->file.reset();
  }
  Status error = parts.placing == NewFile::Placing::replaceKeeping ? replaceKeeping(parts)
                                                                   : moveToLocalName(parts);
  if (error) return error;
  forgetUnfinishedFile();
  parts.temporaryName.clear();
  return 0;
}

Status syncNewFileFolder(NewFileParts&) {
  // Windows has no flush of a folder: MoveFileExW writes its move through, and ReplaceFileW
  // leaves it to the file system.
  return injectedFailure(FileOperation::folderSync);
}

}  // namespace tarvolix::host
