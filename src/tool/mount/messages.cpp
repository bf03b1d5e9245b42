// Which message each turn of --mount tells where it chooses among several, with what it names.
#include "tool/mount/messages.h"

#include "tool/messages.h"

namespace tarvolix::messages {

Message mountLeavesOut(const std::string& path, bool folder) {
  return message(folder ? MessageId::mountLeavesOutFolder : MessageId::mountLeavesOut, path);
}

Message mountNameTaken(const std::string& path, const std::string& other, bool folder) {
  return message(folder ? MessageId::mountNameTakenFolder : MessageId::mountNameTaken, path, other);
}

Message mounted(const std::string& folder, bool writable) {
  return message(writable ? MessageId::mountedWritable : MessageId::mounted, folder);
}

Stop mountChangesKept(Stop failure, const std::string& stagingFolder) {
  failure.messages.push_back(message(MessageId::mountChangesKept, stagingFolder));
  return failure;
}

}  // namespace tarvolix::messages
