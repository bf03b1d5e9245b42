// Records kept in user extended attributes: fsetxattr, fgetxattr and flistxattr on Linux and
// macOS (whose calls take a position and options), none elsewhere.
#include "host/recorded_attributes.h"

#if defined(__linux__) || defined(__APPLE__)
#include <sys/xattr.h>
#define TARVOLIX_HAS_XATTR 1
#endif
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/posix_host.h"

namespace tarvolix::host {

namespace {

// Whether `error` says the file system keeps no user extended attributes at all.
bool keepsNone(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

// Whether `error` says the file has no attribute of the name asked.
bool hasNoSuch(int error) {
#ifdef ENOATTR
  if (error == ENOATTR) return true;
#endif
  return error == ENODATA;
}

int setRecord(int descriptor, const char* name, std::string_view value) {
#ifdef TARVOLIX_HAS_XATTR
#ifdef __APPLE__
  int result = ::fsetxattr(descriptor, name, value.data(), value.size(), 0, 0);
#else
  int result = ::fsetxattr(descriptor, name, value.data(), value.size(), 0);
#endif
  if (result == 0) return 0;
  int error = lastError();
  return keepsNone(error) ? ENOTSUP : error;
#else
  (void)descriptor;
  (void)name;
  (void)value;
  return ENOTSUP;
#endif
}

// The value of the attribute `name`, of at most `room` bytes (ERANGE for a longer one).
// Returns its length, or minus the error.
ssize_t getRecord(int descriptor, const char* name, char* value, std::size_t room) {
#ifdef TARVOLIX_HAS_XATTR
#ifdef __APPLE__
  ssize_t length = ::fgetxattr(descriptor, name, value, room, 0, 0);
#else
  ssize_t length = ::fgetxattr(descriptor, name, value, room);
#endif
  return length >= 0 ? length : -lastError();
#else
  (void)descriptor;
  (void)name;
  (void)value;
  (void)room;
  return -ENOTSUP;
#endif
}

// Which of the forms the file's attribute names show, listed first so that a file with no
// record (most files of a tree from elsewhere) costs one call.
enum class FormsListed { none, current, earlierOnly, unknown, keptNone };

FormsListed formsListed(int descriptor) {
#ifdef TARVOLIX_HAS_XATTR
  char names[2048];
#ifdef __APPLE__
  ssize_t length = ::flistxattr(descriptor, names, sizeof names, 0);
#else
  ssize_t length = ::flistxattr(descriptor, names, sizeof names);
#endif
  if (length < 0) {
    int error = lastError();
    if (keepsNone(error)) return FormsListed::keptNone;
    // Too many to list here: each form is asked for by name.
    return error == ERANGE ? FormsListed::unknown : FormsListed::none;
  }
  bool earlier = false;
  std::string_view list(names, static_cast<std::size_t>(length));
  while (!list.empty()) {
    std::string_view name = list.substr(0, list.find('\0'));
    if (name == kRecordName) return FormsListed::current;
    if (name.substr(0, std::strlen(kRecordName) + 1) == std::string(kRecordName) + ".") {
      earlier = true;
    }
    list.remove_prefix(std::min(list.size(), name.size() + 1));
  }
  return earlier ? FormsListed::earlierOnly : FormsListed::none;
#else
  (void)descriptor;
  return FormsListed::keptNone;
#endif
}

// One attribute of the earlier form, when it is exactly `digits` digits.
std::optional<std::uint64_t> earlierRecord(int descriptor, const char* name, std::size_t digits) {
  char value[17];
  ssize_t length = getRecord(descriptor, name, value, sizeof value);
  if (length < 0) return std::nullopt;
  return parseRecordDigits(std::string_view(value, static_cast<std::size_t>(length)), digits);
}

Status readRecord(int descriptor, LocalRecord& record) {
  record = LocalRecord();
  FormsListed forms = formsListed(descriptor);
  if (forms == FormsListed::keptNone) return ENOTSUP;
  if (forms == FormsListed::none) return 0;
  if (forms != FormsListed::earlierOnly) {
    char value[64];
    ssize_t length = getRecord(descriptor, kRecordName, value, sizeof value);
    if (length >= 0) {
      record = parseRecordText(std::string_view(value, static_cast<std::size_t>(length)));
      return 0;
    }
    int error = static_cast<int>(-length);
    if (keepsNone(error)) return ENOTSUP;
    // A value too long for the form, or one that could not be read, counts as none.
    if (!hasNoSuch(error)) return 0;
  }
  auto attributes = earlierRecord(descriptor, kEarlierAttributesName, 8);
  auto created = earlierRecord(descriptor, kEarlierCreatedName, 16);
  auto place = earlierRecord(descriptor, kEarlierPlaceName, 8);
  if (attributes && created) {
    record.attributes = RecordedAttributes{static_cast<std::uint32_t>(*attributes), *created};
  }
  if (place) record.place = static_cast<std::uint32_t>(*place);
  return 0;
}

}  // namespace

bool attributesAreRecorded() {
  return true;
}

bool attributesHideFiles() {
  return false;  // the attributes are only recorded; a name's leading dot hides a file
}

Status recordFile(const File& file, const RecordedAttributes& recorded, std::uint32_t place) {
  return setRecord(static_cast<int>(file.handle()), kRecordName, fileRecordText(recorded, place));
}

Status recordPlace(const LocalFolder& folder, std::uint32_t place) {
  return setRecord(static_cast<int>(folder.handle), kRecordName, folderRecordText(place));
}

Status readLocalRecord(const File& file, LocalRecord& record) {
  return readRecord(static_cast<int>(file.handle()), record);
}

Status readLocalRecord(const LocalFolder& folder, LocalRecord& record) {
  return readRecord(static_cast<int>(folder.handle), record);
}

Status readLocalRecord(const LocalFolder& folder, std::u16string_view name, LocalRecord& record) {
  record = LocalRecord();
  std::string native;
  if (Status error = nativeName(name, native)) return error;
  // Non-blocking, so that a pipe put there meanwhile does not wait for a writer.
  int descriptor = ::openat(static_cast<int>(folder.handle), native.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  Status status = readRecord(descriptor, record);
  ::close(descriptor);
  return status;
}

Status setUserAttribute(const File& file, const char* name, std::string_view value) {
  return setRecord(static_cast<int>(file.handle()), name, value);
}

Status setUserAttribute(const LocalFolder& folder, const char* name, std::string_view value) {
  return setRecord(static_cast<int>(folder.handle), name, value);
}

Status userAttribute(const File& file, const char* name, std::string& value) {
  char text[256];
  ssize_t length = getRecord(static_cast<int>(file.handle()), name, text, sizeof text);
  if (length < 0) return static_cast<int>(-length);
  value.assign(text, static_cast<std::size_t>(length));
  return 0;
}

}  // namespace tarvolix::host
