// The parts of the local tree services that are the same on every host: which names each
// host's folders can hold, and a file opened down a tree.
#include <string>

#include "host/local_tree.h"

#include "host/files.h"

namespace tarvolix::host {

namespace {

char16_t asciiUpper(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
}

bool isPortDigit(char16_t unit) {
  // Windows reserves COM and LPT with a superscript one, two or three as well.
  return (unit >= u'0' && unit <= u'9') || unit == u'\u00B9' || unit == u'\u00B2' ||
         unit == u'\u00B3';
}

// A device name, which stays one whatever extension follows it and whatever spaces stand
// before that extension.
bool isDeviceName(std::u16string_view name) {
  std::u16string_view stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  // CON, PRN, AUX, NUL; COM1 and LPT1 and the rest; CONIN$; CONOUT$.
  if (stem.size() != 3 && stem.size() != 4 && stem.size() != 6 && stem.size() != 7) return false;
  std::u16string upper(stem);
  for (char16_t& unit : upper) unit = asciiUpper(unit);
  for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"}) {
    if (upper == device) return true;
  }
  return upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) &&
         isPortDigit(upper[3]);
}

}  // namespace

bool windowsCanHoldName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u".." || name.size() > kMaxWindowsNameUnits) {
    return false;
  }
  for (char16_t unit : name) {
    if (unit < 0x20 ||
        std::u16string_view(u"\\/<>:\"|?*").find(unit) != std::u16string_view::npos) {
      return false;
    }
  }
  if (name.back() == u' ' || name.back() == u'.') return false;
  return !isDeviceName(name);
}

bool posixLocalNameAllowed(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(std::u16string_view(u"/\0", 2)) == std::u16string_view::npos;
}

Status openLocalFileInTree(const LocalName& folder, std::u16string_view path, File& file) {
  LocalFolder current;
  if (Status error = openLocalFolder(folder, current)) return error;
  for (std::size_t slash; (slash = path.find(u'\\')) != std::u16string_view::npos;) {
    LocalFolder inner;
    if (Status error = openLocalSubfolder(current, path.substr(0, slash), inner)) return error;
    current = std::move(inner);
    path.remove_prefix(slash + 1);
  }
  return openLocalFileForReading(current, path, file);
}

namespace {

bool isSeparator(char16_t unit) {
  return unit == u'\\' || unit == u'/';
}

// The length of what names a path's root: its drive, its server and share, the \\?\ forms.
std::size_t rootLength(std::u16string_view path) {
  auto skipNames = [path](std::size_t at, int names) {
    for (; names > 0 && at < path.size(); --names) {
      while (at < path.size() && !isSeparator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  };
  auto skipDrive = [path](std::size_t at) {
    bool drive = path.size() >= at + 2 && path[at + 1] == u':' && (path[at] | 0x20) >= u'a' &&
                 (path[at] | 0x20) <= u'z';
    return drive ? at + 2 : at;
  };
  bool twoSeparators = path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
  if (!twoSeparators) return skipDrive(0);
  bool local = path.size() >= 4 && (path[2] == u'?' || path[2] == u'.') && isSeparator(path[3]);
  if (!local) return skipNames(2, 2);  // \\server\share
  std::u16string_view rest = path.substr(4);
  if (rest.size() >= 4 && (rest[0] | 0x20) == u'u' && (rest[1] | 0x20) == u'n' &&
      (rest[2] | 0x20) == u'c' && isSeparator(rest[3])) {
    return skipNames(8, 2);  // \\?\UNC\server\share
  }
  return skipDrive(4);
}

}  // namespace

bool windowsCanHoldPath(std::u16string_view path) {
  std::size_t start = rootLength(path);
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    std::u16string_view name = path.substr(start, end - start);
    if (!name.empty() && name != u"." && name != u".." && !windowsCanHoldName(name)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace tarvolix::host
