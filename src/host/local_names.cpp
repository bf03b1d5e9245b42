// The parts of the local tree services that are the same on every host: which names each
// host's folders can hold, FILETIME against time since 1970, and a file opened down a tree.
#include <algorithm>
#include <cstdint>

#include "host/local_tree.h"

namespace tarvolix::host {

namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

}  // namespace

bool unixTimeFromFileTime(std::uint64_t fileTime, std::int64_t& seconds,
                          std::int32_t& nanoseconds) {
  if (fileTime >> 63 != 0) return false;
  // The remainder is never negative, so nanoseconds count forward even before 1970: one tick
  // before it gives -1 seconds and 999999900 nanoseconds.
  seconds = static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
  nanoseconds = static_cast<std::int32_t>(fileTime % kTicksPerSecond) * 100;
  return true;
}

std::uint64_t fileTimeFromUnixTime(std::int64_t seconds, std::int32_t nanoseconds) {
  if (seconds < -kSecondsFrom1601To1970) return 0;
  // Stopping one second short leaves room for the fraction added below, so the result keeps its
  // high bit clear and unixTimeFromFileTime still accepts it.
  constexpr auto kLastSecond =
      static_cast<std::int64_t>(INT64_MAX / kTicksPerSecond) - kSecondsFrom1601To1970 - 1;
  if (seconds > kLastSecond) seconds = kLastSecond;
  nanoseconds = std::clamp(nanoseconds, 0, 999999999);
  // The offset is added while still signed; the checks above make the sum non-negative before the
  // cast.
  return static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond +
         static_cast<std::uint64_t>(nanoseconds) / 100;
}

bool posixLocalNameAllowed(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  // The explicit length 2 keeps the NUL in the set; without it the literal would end at '/'.
  return name.find_first_of(std::u16string_view(u"/\0", 2)) == std::u16string_view::npos;
}

Status openLocalFileInTree(const LocalName& folder, std::u16string_view path, File& file) {
  LocalFolder current;
  if (Status error = openLocalFolder(folder, current)) return error;
  // For "a\b\c.txt" this opens a, then b inside it, and leaves "c.txt" for the final open; a path
  // without a backslash skips the loop.
  for (std::size_t slash; (slash = path.find(u'\\')) != std::u16string_view::npos;) {
    LocalFolder inner;
    if (Status error = openLocalSubfolder(current, path.substr(0, slash), inner)) return error;
    current = std::move(inner);
    path.remove_prefix(slash + 1);
  }
  return openLocalFileForReading(current, path, file);
}

}  // namespace tarvolix::host
