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

}  // namespace tarvolix::host
