// Local paths taken apart name by name and converted exactly, or refused; image names shown
// only where the conversion back gives the same units.
#include "tool/mount/names.h"

#include "host/narrow_text.h"
#include "image/format.h"
#include "image/paths.h"

namespace tarvolix {

// Rebuilds the path name by name, so leading, doubled and trailing slashes vanish: "/a//b/" gives
// "\a\b", while "" and "/" leave nothing and become the single backslash. On an error `path` may
// still hold the names joined so far.
host::MountError imagePathOf(std::string_view localPath, bool folder, std::u16string& path) {
  path.clear();
  std::size_t at = 0;
  while (at < localPath.size()) {
    if (localPath[at] == '/') {
      ++at;
      continue;
    }
    std::size_t end = localPath.find('/', at);
    if (end == std::string_view::npos) end = localPath.size();
    std::string_view name = localPath.substr(at, end - at);
    std::u16string wide = host::narrowToWide(name);
    // The way back must give the same bytes, or the conversion lost something; a backslash inside
    // a name would read as two image names.
    if (host::wideToNarrow(wide) != name || wide.find(u'\\') != std::u16string::npos) {
      return host::MountError::invalid;
    }
    path += u'\\';
    path += wide;
    if (path.size() > kMaxPathUnits) return host::MountError::nameTooLong;
    at = end;
  }
  if (path.empty()) {
    path.assign(1, u'\\');
  } else if (folder && path.size() + 1 > kMaxPathUnits) {
    return host::MountError::nameTooLong;
  }
  return host::MountError::none;
}

std::optional<std::string> localNameOf(std::u16string_view name) {
  // The length 2 keeps the NUL in the searched set.
  if (name.empty() || name == u"." || name == u".." ||
      name.find_first_of(std::u16string_view(u"/\0", 2)) != std::u16string_view::npos) {
    return std::nullopt;
  }
  std::string local = host::wideToNarrow(name);
  if (host::narrowToWide(local) != name) return std::nullopt;
  return local;
}

std::u16string_view lastNameOf(std::u16string_view path) {
  // "\a\b\" gives "b"; the root gives an empty name, which localNameOf refuses.
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  std::size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace tarvolix
