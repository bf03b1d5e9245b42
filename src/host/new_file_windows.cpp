// A file written into a local folder on Windows: made exclusively under a name of its own
// beside its name, recorded for the console cleanup, then given its stamps and attributes and
// moved to its name.
#include <fcntl.h>

#include <cerrno>
#include <cwchar>
#include <string>

#include "host/local_tree.h"
#include "host/unfinished_files.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

std::u16string asUtf16(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace

NewLocalFile::~NewLocalFile() {
  abandonLocalFile(*this);
}

int beginLocalFile(const LocalFolder& folder, std::u16string_view name, bool replace,
                   NewLocalFile& file) {
  std::wstring path;
  if (int error = childPath(folder, name, path)) return error;
  LocalFileInfo existing;
  int inspectError = inspectPath(path, FILE_FLAG_OPEN_REPARSE_POINT, existing);
  if (inspectError == 0) {
    if (existing.kind == LocalKind::folder) return EISDIR;
    if (!replace) return EEXIST;
  } else if (inspectError != ENOENT) {
    return inspectError;
  }

  std::u16string stem = name.size() <= 200 ? std::u16string(name) : u"tarvolix";
  static unsigned counter = GetTickCount();
  for (int tries = 0; tries < 100; ++tries) {
    wchar_t suffix[48];
    std::swprintf(suffix, 48, L".tarvolix-%lx-%x.tmp", GetCurrentProcessId(), counter++);
    std::u16string candidate = u"." + stem + asUtf16(suffix);
    std::wstring candidatePath;
    childPath(folder, candidate, candidatePath);
    abandonLocalFile(file);
    // Shared for deletion only and recorded as soon as it exists, so that the cleanup of a
    // run ended from the console can remove it while it is open.
    EndingHeld held;
    HANDLE handle = CreateFileW(candidatePath.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      if (int error = descriptorFor(handle, _O_WRONLY, file.file)) {
        DeleteFileW(candidatePath.c_str());
        return error;
      }
      recordUnfinishedFile(-1, candidatePath);
      file.folder = &folder;
      file.name = std::u16string(name);
      file.replace = replace;
      file.temporaryName = std::move(candidate);
      return 0;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return errnoFromWin32(error);
  }
  return EEXIST;
}

int commitLocalFile(NewLocalFile& file, const LocalStamps& stamps, std::uint32_t attributes) {
  FILETIME times[3];
  const FILETIME* given[3] = {};
  for (int i = 0; i < 3; ++i) {
    times[i] = FILETIME{static_cast<DWORD>(stamps[i]), static_cast<DWORD>(stamps[i] >> 32)};
    if (stamps[i] >> 63 == 0) given[i] = &times[i];
  }
  HANDLE handle = handleOf(file.file);
  if (!SetFileTime(handle, given[0], given[1], given[2])) return lastWin32Error();
  // An earlier file is only given up for one that is safely on the disk.
  if (file.replace) {
    if (int error = syncFile(file.file)) return error;
  }
  if (int error = closeFile(file.file)) return error;

  std::wstring temporary;
  std::wstring target;
  childPath(*file.folder, file.temporaryName, temporary);
  childPath(*file.folder, file.name, target);
  DWORD local = attributes & kSharedAttributes;
  EndingHeld held;  // an ending from the console waits for the move, which then stands
  if (!SetFileAttributesW(temporary.c_str(), local != 0 ? local : FILE_ATTRIBUTE_NORMAL)) {
    return lastWin32Error();
  }
  // A read-only file would refuse to be replaced; the user asked for it to be. Should the
  // move fail, the file keeps its bit.
  DWORD madeWritable = INVALID_FILE_ATTRIBUTES;
  if (file.replace) {
    DWORD old = GetFileAttributesW(target.c_str());
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0 &&
        SetFileAttributesW(target.c_str(), old & ~FILE_ATTRIBUTE_READONLY)) {
      madeWritable = old;
    }
  }
  if (!MoveFileExW(temporary.c_str(), target.c_str(),
                   file.replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    int error = lastWin32Error();
    if (madeWritable != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(target.c_str(), madeWritable);
    return error;
  }
  forgetUnfinishedFile();
  file.temporaryName.clear();
  return 0;
}

void abandonLocalFile(NewLocalFile& file) {
  if (file.file.isOpen()) closeFile(file.file);
  if (file.temporaryName.empty()) return;
  EndingHeld held;
  if (file.folder != nullptr) {
    std::wstring temporary;
    childPath(*file.folder, file.temporaryName, temporary);
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temporary.c_str());
  }
  forgetUnfinishedFile();
  file.temporaryName.clear();
}

}  // namespace tarvolix::host
