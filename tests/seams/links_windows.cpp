// Symbolic links for the tests on Windows, where the C++ library of mingw-w64 makes none:
// made with CreateSymbolicLinkW and kept only when a reparse point is really there.
#include "seams/links.h"

#include <filesystem>

#include "host/windows_host.h"

namespace tarvolix::host {

bool makeTestLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::filesystem::path base = link.parent_path().empty() ? "." : link.parent_path();
  std::error_code error;
  bool folder = std::filesystem::is_directory(target.is_absolute() ? target : base / target, error);
  DWORD flags =
      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  std::wstring to = std::filesystem::path(target).make_preferred().wstring();
  std::wstring at = std::filesystem::path(link).make_preferred().wstring();
  // Wine reports success and makes nothing, as it has no reparse points.
  if (!CreateSymbolicLinkW(at.c_str(), to.c_str(), flags)) return false;
  DWORD attributes = GetFileAttributesW(at.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace tarvolix::host
