// Aliases of local names on Windows: a short name (8.3) reaches the entry of another long name,
// which only the name the file system reports for the open handle tells.
#include <optional>
#include <string>

#include "host/local_aliases.h"
#include "host/local_tree.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

// The name the file system gives the entry `handle` is open on: the last component of its
// normalized path, in which every short name is expanded. Empty when it cannot tell.
std::wstring ownName(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_NONE;
  DWORD got =
      GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), kFlags);
  if (got >= path.size()) {  // too small: `got` counts the final NUL
    path.resize(got);
    got = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), kFlags);
    if (got >= path.size()) return {};
  }
  path.resize(got);
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  std::size_t separator = path.rfind(L'\\');
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// Whether the entry open on `handle` is named `name`, letter case folded as the system folds
// it (beyond A-Z). A file system that cannot tell is taken at its word.
bool handleIsNamed(HANDLE handle, std::wstring_view name) {
  std::wstring own = ownName(handle);
  if (own.empty()) return true;
  return CompareStringOrdinal(own.data(), static_cast<int>(own.size()), name.data(),
                              static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

// The same for what the full path `path` reaches, not following a link; true when nothing.
bool pathIsNamed(const std::wstring& path, std::wstring_view name) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return true;  // nothing to reach, or nothing reached
  bool named = handleIsNamed(handle, name);
  CloseHandle(handle);
  return named;
}

}  // namespace

bool localEntryIsNamed(const LocalFolder& folder, std::u16string_view name) {
  std::wstring path;
  return !childPath(folder, name, path).ok() || pathIsNamed(path, asWide(name));
}

bool localFolderIsNamed(const LocalFolder& folder, std::u16string_view name) {
  return handleIsNamed(reinterpret_cast<HANDLE>(folder.handle), asWide(name));
}

bool localFileIsNamed(const LocalName& name) {
  std::optional<std::u16string> component = localLastComponent(name);
  return !component || component->empty() || pathIsNamed(fileSystemPath(name), asWide(*component));
}

}  // namespace tarvolix::host
