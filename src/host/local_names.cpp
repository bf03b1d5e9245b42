// The parts of the local tree services that are the same on every host: which names each
// host's folders can hold, FILETIME against time since 1970, and a file opened down a tree.
#include <algorithm>
#include <cstdint>

#include "host/local_tree.h"

namespace tarvolix::host {

namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

char16_t asciiUpper(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
}

bool isDigitOneToNine(char16_t unit) {
  // Windows also reserves COM and LPT with a superscript one, two or three.
  return (unit >= u'1' && unit <= u'9') || unit == u'\u00B9' || unit == u'\u00B2' ||
         unit == u'\u00B3';
}

// A device name of Windows, which stays one whatever extension follows it.
bool isWindowsDeviceName(std::u16string_view name) {
  std::u16string_view stem = name.substr(0, name.find(u'.'));
  // Spaces before the extension do not hide a device either ("CON .txt").
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  std::u16string upper(stem);
  std::transform(upper.begin(), upper.end(), upper.begin(), asciiUpper);
  if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL") return true;
  return upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) &&
         isDigitOneToNine(upper[3]);
}

}  // namespace

bool unixTimeFromFileTime(std::uint64_t fileTime, std::int64_t& seconds,
                          std::int32_t& nanoseconds) {
  if (fileTime >> 63 != 0) return false;
  seconds = static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
  nanoseconds = static_cast<std::int32_t>(fileTime % kTicksPerSecond) * 100;
  return true;
}

std::uint64_t fileTimeFromUnixTime(std::int64_t seconds, std::int32_t nanoseconds) {
  if (seconds < -kSecondsFrom1601To1970) return 0;
  constexpr auto kLastSecond =
      static_cast<std::int64_t>(INT64_MAX / kTicksPerSecond) - kSecondsFrom1601To1970 - 1;
  if (seconds > kLastSecond) seconds = kLastSecond;
  nanoseconds = std::clamp(nanoseconds, 0, 999999999);
  return static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond +
         static_cast<std::uint64_t>(nanoseconds) / 100;
}

bool posixLocalNameAllowed(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(std::u16string_view(u"/\0", 2)) == std::u16string_view::npos;
}

bool windowsLocalNameAllowed(std::u16string_view name) {
  if (!posixLocalNameAllowed(name)) return false;
  for (char16_t unit : name) {
    if (unit < 0x20 || std::u16string_view(u"\\<>:\"|?*").find(unit) != std::u16string_view::npos) {
      return false;
    }
  }
  // Windows drops a final space or dot from a name, so it would name another file.
  if (name.back() == u' ' || name.back() == u'.') return false;
  return !isWindowsDeviceName(name);
}

Status openLocalFileInTree(const std::string& folder, std::u16string_view path, File& file) {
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
