// Attributes, creation stamps and places recorded in user extended attributes: fsetxattr and
// fgetxattr on Linux and macOS (whose calls take a position and options), none elsewhere.
#include "host/recorded_attributes.h"

#if defined(__linux__) || defined(__APPLE__)
#include <sys/xattr.h>
#define TARVOLIX_HAS_XATTR 1
#endif
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "host/posix_host.h"

namespace tarvolix::host {

namespace {

// Creates the record or replaces an earlier one, since the flags are 0. The value goes in without
// a terminator, so its stored length is the digit count that getRecord() checks. Returns 0 or the
// error number.
int setRecord(int descriptor, const char* name, const std::string& value) {
#ifdef TARVOLIX_HAS_XATTR
#ifdef __APPLE__
  int result = ::fsetxattr(descriptor, name, value.data(), value.size(), 0, 0);
#else
  int result = ::fsetxattr(descriptor, name, value.data(), value.size(), 0);
#endif
  return result == 0 ? 0 : lastError();
#else
  (void)descriptor;
  (void)name;
  (void)value;
  return ENOTSUP;
#endif
}

// The record `name` when it holds exactly `digits` lower-case hexadecimal digits.
std::optional<std::uint64_t> getRecord(int descriptor, const char* name, std::size_t digits) {
#ifdef TARVOLIX_HAS_XATTR
  // Room for the longest record, 16 digits, and one byte more. A longer value reads as 17 bytes or
  // fails with -1, so it cannot pass the length check.
  char value[17] = {};
#ifdef __APPLE__
  ssize_t length = ::fgetxattr(descriptor, name, value, sizeof value, 0, 0);
#else
  ssize_t length = ::fgetxattr(descriptor, name, value, sizeof value);
#endif
  // Also catches a failed call or an absent record, both -1; the cast keeps the comparison signed.
  if (length != static_cast<ssize_t>(digits)) return std::nullopt;
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    char c = value[i];
    // Capitals are refused too, because hexadecimal() writes only lower case.
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    // Each digit shifts the earlier ones up four bits: "00000027" ends as 2 << 4 | 7, which is 39.
    // Sixteen digits fill the 64 bits exactly.
    number = number << 4 | static_cast<std::uint64_t>(digit);
  }
  return number;
#else
  (void)descriptor;
  (void)name;
  (void)digits;
  return std::nullopt;
#endif
}

// Pads with zeros to `digits`, at most 16 to fit the buffer. The width is only a minimum, so a
// value must fit in it: 8 digits are used for 32-bit values alone.
std::string hexadecimal(std::uint64_t value, int digits) {
  char text[17];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

bool attributesAreRecorded() {
  return true;
}

bool attributesHideFiles() {
  return false;  // the attributes are only recorded; a name's leading dot hides a file
}

Status recordAttributes(const File& file, const RecordedAttributes& recorded) {
  int descriptor = static_cast<int>(file.handle());
  // Should the stamp fail after this succeeds, the bits stay recorded; on a file with no earlier
  // stamp, recordedAttributes() then gives nothing.
  if (int error = setRecord(descriptor, kAttributesName, hexadecimal(recorded.attributes, 8))) {
    return error;
  }
  return setRecord(descriptor, kCreatedName, hexadecimal(recorded.creation, 16));
}

std::optional<RecordedAttributes> recordedAttributes(const File& file) {
  int descriptor = static_cast<int>(file.handle());
  std::optional<std::uint64_t> attributes = getRecord(descriptor, kAttributesName, 8);
  std::optional<std::uint64_t> created = getRecord(descriptor, kCreatedName, 16);
  if (!attributes || !created) return std::nullopt;
  // Eight digits never exceed 32 bits, so the narrowing loses nothing.
  return RecordedAttributes{static_cast<std::uint32_t>(*attributes), *created};
}

Status recordPlace(const File& file, std::uint32_t place) {
  return setRecord(static_cast<int>(file.handle()), kPlaceName, hexadecimal(place, 8));
}

Status recordPlace(const LocalFolder& folder, std::uint32_t place) {
  return setRecord(static_cast<int>(folder.handle), kPlaceName, hexadecimal(place, 8));
}

std::optional<std::uint32_t> recordedPlace(const LocalFolder& folder, std::u16string_view name) {
  std::string native;
  if (nativeName(name, native)) return std::nullopt;
  // Non-blocking, so that a pipe put there meanwhile does not wait for a writer.
  int descriptor = ::openat(static_cast<int>(folder.handle), native.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // A symbolic link ends here as well, refused by O_NOFOLLOW, as does a missing or unreadable
  // entry.
  if (descriptor < 0) return std::nullopt;
  // The number is copied out, so the descriptor can be closed before the result is looked at,
  // whichever way it went.
  std::optional<std::uint64_t> place = getRecord(descriptor, kPlaceName, 8);
  ::close(descriptor);
  if (!place) return std::nullopt;
  return static_cast<std::uint32_t>(*place);
}

}  // namespace tarvolix::host
