// Local folder trees on Windows: the wide file functions on full \\?\ paths, so that names go
// to the file system as the image's UTF-16 holds them; reparse points are never followed.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <string>

#include "host/local_tree.h"
#include "host/unfinished_files.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

// The attributes that an image entry and a local file share.
constexpr DWORD kSharedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

std::u16string asUtf16(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

// The full path of `name` inside `folder`; EINVAL when Windows cannot hold the name.
int childPath(const LocalFolder& folder, std::u16string_view name, std::wstring& path) {
  if (!windowsLocalNameAllowed(name)) return EINVAL;
  path = asWide(folder.path);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  path += asWide(name);
  return 0;
}

// The \\?\ form of a name given on the command line, so that what is joined to it later
// goes to the file system unchanged and long paths work.
int fullPathOf(const std::string& name, std::wstring& path) {
  std::wstring wide = asWide(narrowToWide(name));
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return lastWin32Error();
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return lastWin32Error();
  full.resize(length);
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) {
    path = full;
  } else if (full.rfind(L"\\\\", 0) == 0) {
    path = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    path = L"\\\\?\\" + full;
  }
  return 0;
}

std::uint64_t fileTimeValue(const FILETIME& time) {
  return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

bool isLinkTag(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT);
}

LocalKind kindOf(DWORD attributes, bool link) {
  if (link) return LocalKind::link;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? LocalKind::folder : LocalKind::file;
}

// Whether an open handle is itself a symbolic link or a junction.
bool handleIsLink(HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return isLinkTag(tag.FileAttributes, tag.ReparseTag);
}

int inspectHandle(HANDLE handle, LocalFileInfo& info) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return lastWin32Error();
  info.kind =
      kindOf(information.dwFileAttributes, handleIsLink(handle, information.dwFileAttributes));
  info.size =
      static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
  info.stamps = {fileTimeValue(information.ftCreationTime),
                 fileTimeValue(information.ftLastAccessTime),
                 fileTimeValue(information.ftLastWriteTime)};
  info.attributes = information.dwFileAttributes & kSharedAttributes;
  return 0;
}

int inspectPath(const std::wstring& path, DWORD flags, LocalFileInfo& info) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  int error = inspectHandle(handle, info);
  CloseHandle(handle);
  return error;
}

// Opens a folder handle that keeps the folder from being renamed or removed while names
// are resolved in it. `flags` may hold FILE_FLAG_OPEN_REPARSE_POINT.
int openFolderHandle(const std::wstring& path, DWORD flags, LocalFolder& folder) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  LocalFileInfo info;
  int error = inspectHandle(handle, info);
  if (error == 0 && info.kind != LocalKind::folder) {
    error = info.kind == LocalKind::link ? ELOOP : ENOTDIR;
  }
  if (error != 0) {
    CloseHandle(handle);
    return error;
  }
  folder = LocalFolder();
  folder.handle = reinterpret_cast<std::intptr_t>(handle);
  folder.path = asUtf16(path);
  return 0;
}

// A C runtime descriptor that owns `handle`, for the host's common file calls.
int descriptorFor(HANDLE handle, int flags, File& file) {
  int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return EMFILE;
  }
  file.handle = descriptor;
  return 0;
}

HANDLE handleOf(File file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(file.handle)));
}

}  // namespace

LocalFolder::LocalFolder(LocalFolder&& other) noexcept
    : handle(other.handle), path(std::move(other.path)) {
  other.handle = -1;
}

LocalFolder& LocalFolder::operator=(LocalFolder&& other) noexcept {
  if (this != &other) {
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = other.handle;
    path = std::move(other.path);
    other.handle = -1;
  }
  return *this;
}

LocalFolder::~LocalFolder() {
  if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool localNameAllowed(std::u16string_view name) {
  return windowsLocalNameAllowed(name);
}

bool localLastComponent(const std::string& name, std::u16string& component) {
  // In UTF-16 no unit of a double-byte character can pass for a separator.
  std::u16string wide = narrowToWide(name);
  component.clear();
  std::size_t end = wide.find_last_not_of(u"\\/");
  if (end == std::u16string::npos) return true;
  std::size_t start = wide.find_last_of(u"\\/:", end);
  start = start == std::u16string::npos ? 0 : start + 1;
  component = wide.substr(start, end + 1 - start);
  return true;
}

std::string joinLocalName(const std::string& folder, std::u16string_view name) {
  std::u16string joined = narrowToWide(folder);
  if (!joined.empty() && joined.back() != u'\\' && joined.back() != u'/' && joined.back() != u':') {
    joined += u'\\';
  }
  return wideToNarrow(joined + std::u16string(name));
}

int openLocalFolder(const std::string& name, LocalFolder& folder) {
  std::wstring path;
  if (int error = fullPathOf(name, path)) return error;
  return openFolderHandle(path, 0, folder);
}

int openLocalSubfolder(const LocalFolder& parent, std::u16string_view name, LocalFolder& folder) {
  std::wstring path;
  if (int error = childPath(parent, name, path)) return error;
  return openFolderHandle(path, FILE_FLAG_OPEN_REPARSE_POINT, folder);
}

int openOrCreateLocalSubfolder(const LocalFolder& parent, std::u16string_view name,
                               LocalFolder& folder, bool& created) {
  std::wstring path;
  if (int error = childPath(parent, name, path)) return error;
  created = CreateDirectoryW(path.c_str(), nullptr) != 0;
  if (!created && GetLastError() != ERROR_ALREADY_EXISTS) return lastWin32Error();
  return openFolderHandle(path, FILE_FLAG_OPEN_REPARSE_POINT, folder);
}

int listLocalFolder(const LocalFolder& folder, std::vector<LocalEntry>& entries) {
  std::wstring pattern = asWide(folder.path);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  entries.clear();
  if (search == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : lastWin32Error();
  }
  int error = 0;
  do {
    std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    LocalEntry entry;
    entry.name = asUtf16(name);
    entry.kind =
        kindOf(found.dwFileAttributes, isLinkTag(found.dwFileAttributes, found.dwReserved0));
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  if (GetLastError() != ERROR_NO_MORE_FILES) error = lastWin32Error();
  FindClose(search);
  return error;
}

int inspectLocalPath(const std::string& name, LocalFileInfo& info) {
  std::wstring path;
  if (int error = fullPathOf(name, path)) return error;
  return inspectPath(path, 0, info);
}

bool localEntryIs(const LocalFolder& folder, std::u16string_view name,
                  const FileIdentity& identity) {
  std::wstring path;
  return childPath(folder, name, path) == 0 && pathLeadsTo(path, identity, true);
}

int inspectLocalEntry(const LocalFolder& folder, std::u16string_view name, LocalFileInfo& info) {
  std::wstring path;
  if (int error = childPath(folder, name, path)) return error;
  return inspectPath(path, FILE_FLAG_OPEN_REPARSE_POINT, info);
}

int openLocalFileForReading(const LocalFolder& folder, std::u16string_view name, File& file) {
  std::wstring path;
  if (int error = childPath(folder, name, path)) return error;
  HANDLE handle = CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  LocalFileInfo info;
  int error = inspectHandle(handle, info);
  if (error == 0 && info.kind != LocalKind::file) {
    error = info.kind == LocalKind::folder ? EISDIR : ELOOP;
  }
  if (error == 0 && GetFileType(handle) != FILE_TYPE_DISK) error = EINVAL;
  if (error != 0) {
    CloseHandle(handle);
    return error;
  }
  return descriptorFor(handle, _O_RDONLY, file);
}

int inspectOpenFile(File file, LocalFileInfo& info) {
  return inspectHandle(handleOf(file), info);
}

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
  if (file.file.handle >= 0) closeFile(file.file);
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

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::uint64_t monotonicMilliseconds() {
  return GetTickCount64();
}

}  // namespace tarvolix::host
