// Windows keeps a file's attributes and creation time in the file system itself (they are
// set and read with the file), so nothing is recorded beside them.
#include "host/recorded_attributes.h"

namespace tarvolix::host {

bool attributesAreRecorded() {
  return false;
}

bool attributesHideFiles() {
  return true;
}

Status recordAttributes(const File&, const RecordedAttributes&) {
  return 0;
}

std::optional<RecordedAttributes> recordedAttributes(const File&) {
  return std::nullopt;
}

Status recordPlace(const File&, std::uint32_t) {
  return 0;
}

Status recordPlace(const LocalFolder&, std::uint32_t) {
  return 0;
}

std::optional<std::uint32_t> recordedPlace(const LocalFolder&, std::u16string_view) {
  return std::nullopt;
}

}  // namespace tarvolix::host
