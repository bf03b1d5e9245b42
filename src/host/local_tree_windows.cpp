// Local folder trees on Windows: the wide file functions on full \\?\ paths, so that names go
// to the file system as the image's UTF-16 holds them; reparse points are never followed.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <string>

#include "host/faults.h"
#include "host/files.h"
#include "host/local_tree.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

// Copies unit for unit, since wchar_t holds one UTF-16 unit on Windows; an unpaired surrogate in a
// file name survives unchanged.
std::u16string asUtf16(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

// Joins the two halves into one count: a high part of 1 and a low part of 5 give 4294967301. The
// cast must come before the shift, because a DWORD has only 32 bits to shift.
std::uint64_t fileTimeValue(const FILETIME& time) {
  return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// A link is any reparse point that stands for another name: symbolic links, junctions, WSL's
// links and whatever else sets the name-surrogate bit. Other reparse points (deduplicated or
// compressed files, cloud placeholders) are files with their own contents.
bool isLinkTag(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag);
}

// The link test comes first because a junction or a symbolic link to a folder also has the
// directory attribute and would otherwise be taken for a folder to walk into.
LocalKind kindOf(DWORD attributes, bool link) {
  if (link) return LocalKind::link;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? LocalKind::folder : LocalKind::file;
}

// Whether an open handle is itself a link (a reparse point whose tag cannot be read counts).
bool handleIsLink(HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return isLinkTag(tag.FileAttributes, tag.ReparseTag);
}

// Describes what the handle was opened on, so whether a link or its target is seen was settled by
// the flags of that open. `info` is written only once the system has answered; on failure it keeps
// its former values.
Status inspectHandle(HANDLE handle, LocalFileInfo& info) {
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
  // The volume's serial number and the 64-bit file index together tell whether two opens reached
  // the same file, whatever names they used; openLocalFileEntry relies on this.
  info.identity = {
      information.dwVolumeSerialNumber,
      static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
  return 0;
}

}  // namespace

// With `flags` 0 a link is followed and its target described; with FILE_FLAG_OPEN_REPARSE_POINT
// the link itself is. Backup semantics are needed for folders, which CreateFileW does not open
// without them.
Status inspectPath(const std::wstring& path, DWORD flags, LocalFileInfo& info) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  // The status is made before CloseHandle, which may change the thread's last error.
  Status error = inspectHandle(handle, info);
  CloseHandle(handle);
  return error;
}

namespace {

// Opens a folder handle that keeps the folder from being renamed or removed while names
// are resolved in it. `flags` may hold FILE_FLAG_OPEN_REPARSE_POINT.
Status openFolderHandle(const std::wstring& path, DWORD flags, LocalFolder& folder) {
  // Leaving out FILE_SHARE_DELETE is what holds the folder in place: renaming or removing it needs
  // delete access, which the system refuses while this handle is open.
  HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  LocalFileInfo info;
  Status error = inspectHandle(handle, info);
  if (error.ok() && info.kind != LocalKind::folder) {
    error = info.kind == LocalKind::link ? ELOOP : ENOTDIR;
  }
  if (error) {
    CloseHandle(handle);
    return error;
  }
  // Assigning an empty folder closes the handle `folder` may have held. This happens only after
  // the checks have passed, so a failed open leaves the caller's folder as it was.
  folder = LocalFolder();
  folder.handle = reinterpret_cast<std::intptr_t>(handle);
  folder.path = asUtf16(path);
  return 0;
}

}  // namespace

LocalFolder::LocalFolder(LocalFolder&& other) noexcept
    : handle(other.handle), path(std::move(other.path)) {
  // -1 marks a folder that owns no handle. Without this both objects would close the same one.
  other.handle = -1;
}

LocalFolder& LocalFolder::operator=(LocalFolder&& other) noexcept {
  // Without this test, moving a folder onto itself would close its handle and then mark it as
  // empty.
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
  return windowsCanHoldName(name);
}

bool localFoldersAreWindowsFolders() {
  return true;
}

// Trailing separators are dropped first, so "C:\data\img\" gives "img": the last other unit is at
// 10, the separator before it at 7, and three units are taken from 8. Names such as ".." come back
// as they stand, and a name of separators alone gives an empty string.
std::optional<std::u16string> localLastComponent(const LocalName& name) {
  // In UTF-16 no unit of a double-byte character can pass for a separator.
  std::u16string wide = name.wide();
  std::size_t end = wide.find_last_not_of(u"\\/");
  if (end == std::u16string::npos) return std::u16string();
  // The colon counts as a separator so that "C:img" gives "img". For "C:\" the search stops at the
  // colon itself, so the start is one past the end and the result is empty.
  std::size_t start = wide.find_last_of(u"\\/:", end);
  start = start == std::u16string::npos ? 0 : start + 1;
  return wide.substr(start, end + 1 - start);
}

LocalName joinLocalName(const LocalName& folder, std::u16string_view name) {
  std::wstring joined = folder.native();
  // No separator is added after a colon: "C:" with "a" must become "C:a", in the drive's current
  // folder, and not "C:\a" in its root. An empty folder name likewise gives the bare name, not one
  // at the root.
  if (!joined.empty() && joined.back() != L'\\' && joined.back() != L'/' && joined.back() != L':') {
    joined += L'\\';
  }
  return LocalName::fromNative(joined + asWide(name));
}

Status openLocalFolder(const LocalName& name, LocalFolder& folder) {
  std::wstring path;
  if (Status error = fullPathOf(name, path)) return error;
  // No flag here, so a link named as the starting folder is followed, unlike the names met below
  // it.
  return openFolderHandle(path, 0, folder);
}

namespace {

// Creates the folder at the full path `path`, first the folders above it that are missing.
Status createFolderPath(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
  // Only a missing folder above is worth going up for; other errors, such as denied access, would
  // come back at each level.
  if (GetLastError() != ERROR_PATH_NOT_FOUND) return lastWin32Error();
  // For "\\?\C:\a\b\" the last unit that is no backslash is at 9 and the separator before it at 8,
  // so the folder above is "\\?\C:\a". Each call gets a shorter path, which ends the recursion.
  std::size_t end = path.find_last_not_of(L'\\');
  std::size_t separator = end == std::wstring::npos ? end : path.rfind(L'\\', end);
  if (separator == std::wstring::npos) return ENOENT;
  if (Status above = createFolderPath(path.substr(0, separator))) return above;
  // Another process may have created the folder meanwhile, so an existing one is again no error.
  if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
  return lastWin32Error();
}

}  // namespace

Status createLocalFolders(const LocalName& name) {
  std::wstring path;
  if (Status error = fullPathOf(name, path)) return error;
  return createFolderPath(path);
}

// A link under this name is opened as itself and refused with ELOOP, so a walk down the tree is
// not led elsewhere by one.
Status openLocalSubfolder(const LocalFolder& parent, std::u16string_view name,
                          LocalFolder& folder) {
  std::wstring path;
  if (Status error = childPath(parent, name, path)) return error;
  return openFolderHandle(path, FILE_FLAG_OPEN_REPARSE_POINT, folder);
}

// `created` tells whether this call made the folder. It can be true although the status is an
// error, when the open after the creation fails.
Status openOrCreateLocalSubfolder(const LocalFolder& parent, std::u16string_view name,
                                  LocalFolder& folder, bool& created) {
  std::wstring path;
  if (Status error = childPath(parent, name, path)) return error;
  created = CreateDirectoryW(path.c_str(), nullptr) != 0;
  // The existing name may belong to a file or a link; openFolderHandle then answers ENOTDIR or
  // ELOOP.
  if (!created && GetLastError() != ERROR_ALREADY_EXISTS) return lastWin32Error();
  return openFolderHandle(path, FILE_FLAG_OPEN_REPARSE_POINT, folder);
}

Status listLocalFolder(const LocalFolder& folder, std::vector<LocalEntry>& entries) {
  std::wstring pattern = asWide(folder.path);
  // A drive's root, such as "\\?\C:\", already ends with its separator.
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  entries.clear();
  if (search == INVALID_HANDLE_VALUE) {
    // Other folders list at least "." and "..", but an empty drive root has neither, so finding
    // nothing there means an empty list.
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : lastWin32Error();
  }
  Status error;
  do {
    std::wstring_view name = found.cFileName;
    // `continue` goes to the loop's condition, so FindNextFileW still moves on to the next name.
    if (name == L"." || name == L"..") continue;
    LocalEntry entry;
    // The name must be copied, because the next FindNextFileW overwrites the buffer that `name`
    // views.
    entry.name = asUtf16(name);
    // For a reparse point the search puts its tag in dwReserved0, so links are told apart without
    // opening each entry.
    entry.kind =
        kindOf(found.dwFileAttributes, isLinkTag(found.dwFileAttributes, found.dwReserved0));
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  // The loop also ends on a real failure; `entries` then holds the names found so far. The last
  // error is read before FindClose can change it.
  if (GetLastError() != ERROR_NO_MORE_FILES) error = lastWin32Error();
  FindClose(search);
  return error;
}

Status inspectLocalPath(const LocalName& name, LocalFileInfo& info) {
  std::wstring path;
  if (Status error = fullPathOf(name, path)) return error;
  return inspectPath(path, 0, info);
}

// A name that childPath refuses counts as a mismatch, not as an error.
bool localEntryIs(const LocalFolder& folder, std::u16string_view name,
                  const FileIdentity& identity) {
  std::wstring path;
  return childPath(folder, name, path).ok() && pathLeadsTo(path, identity, true);
}

// Opens the entry without following it, so a link gives its own identity and not its target's.
Status localEntryIdentity(const LocalFolder& folder, std::u16string_view name,
                          FileIdentity& identity) {
  std::wstring path;
  if (Status error = childPath(folder, name, path)) return error;
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  Status error = fileIdentityOf(handle, identity) ? Status() : lastWin32Error();
  CloseHandle(handle);
  return error;
}

// Asks the handle already held, so no path is resolved again.
Status localFolderIdentity(const LocalFolder& folder, FileIdentity& identity) {
  return fileIdentityOf(reinterpret_cast<HANDLE>(folder.handle), identity) ? Status()
                                                                           : lastWin32Error();
}

Status inspectLocalEntry(const LocalFolder& folder, std::u16string_view name, LocalFileInfo& info) {
  std::wstring path;
  if (Status error = childPath(folder, name, path)) return error;
  return inspectPath(path, FILE_FLAG_OPEN_REPARSE_POINT, info);
}

// Sharing only reading keeps others from writing, renaming or deleting the file while it is open;
// the open fails if someone already has it open for writing. Backup semantics let a folder open
// too, so that it is reported as EISDIR.
Status openLocalFileForReading(const LocalFolder& folder, std::u16string_view name, File& file) {
  std::wstring path;
  if (Status error = childPath(folder, name, path)) return error;
  HANDLE handle = CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
  LocalFileInfo info;
  Status error = inspectHandle(handle, info);
  if (error.ok() && info.kind != LocalKind::file) {
    error = info.kind == LocalKind::folder ? EISDIR : ELOOP;
  }
  if (error.ok() && GetFileType(handle) != FILE_TYPE_DISK) error = EINVAL;
  if (error) {
    CloseHandle(handle);
    return error;
  }
  // The handle goes on to descriptorFor, and nothing here closes it afterwards.
  return descriptorFor(handle, _O_RDONLY, file);
}

Status inspectOpenFile(const File& file, LocalFileInfo& info) {
  return inspectHandle(handleOf(file), info);
}

Status openLocalFileEntry(const LocalFolder& folder, std::u16string_view name, File& file,
                          LocalFileInfo& info) {
  // Opening may move the last access stamp: the name is looked at first, and the file
  // opened must be the one looked at.
  if (Status error = inspectLocalEntry(folder, name, info)) return error;
  // A local File keeps the caller's `file` untouched until the checks have passed.
  File opened;
  if (Status error = openLocalFileForReading(folder, name, opened)) return error;
  LocalFileInfo openInfo;
  if (Status error = inspectOpenFile(opened, openInfo)) return error;
  // If the name was given to another file, or the file grew from 100 to 120 bytes between the two
  // looks, the caller gets EAGAIN. The stamps are not compared, since the open itself may move
  // one; `info` keeps those from before it.
  if (openInfo.kind != LocalKind::file || openInfo.size != info.size ||
      openInfo.identity != info.identity) {
    return EAGAIN;
  }
  file = std::move(opened);
  return 0;
}

std::size_t localFilesToHold() {
  // An injected failure sets the limit to 0, so the case of holding no files can be exercised.
  if (injectedFailure(FileOperation::holdOpen) != 0) return 0;
  // The C runtime's descriptors, one per file held, go far beyond what an image can take.
  return 2048;
}

}  // namespace tarvolix::host
