// Windows keeps a file's attributes and creation time in the file system itself (they are
// set and read with the file), so nothing is recorded beside them.
#include <cerrno>

#include "host/recorded_attributes.h"

namespace tarvolix::host {

bool attributesAreRecorded() {
  return false;
}

bool attributesHideFiles() {
  return true;
}

Status recordFile(const File&, const RecordedAttributes&, std::uint32_t) {
  return 0;
}

Status recordPlace(const LocalFolder&, std::uint32_t) {
  return 0;
}

Status readLocalRecord(const File&, LocalRecord& record) {
  record = LocalRecord();
  return 0;
}

Status readLocalRecord(const LocalFolder&, LocalRecord& record) {
  record = LocalRecord();
  return 0;
}

Status readLocalRecord(const LocalFolder&, std::u16string_view, LocalRecord& record) {
  record = LocalRecord();
  return 0;
}

Status setUserAttribute(const File&, const char*, std::string_view) {
  return ENOTSUP;
}

Status setUserAttribute(const LocalFolder&, const char*, std::string_view) {
  return ENOTSUP;
}

Status userAttribute(const File&, const char*, std::string&) {
  return ENOTSUP;
}

}  // namespace tarvolix::host
