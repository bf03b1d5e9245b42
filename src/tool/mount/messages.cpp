// Which message each turn of --mount tells, with what it names.
#include "tool/mount/messages.h"

namespace tarvolix::messages {

namespace {

Message naming(MessageId id, const std::string& name) {
  Message message{id};
  message.name = name;
  return message;
}

}  // namespace

Stop mountUnavailable() {
  return Stop{2, {Message{MessageId::mountUnavailable}}};
}

Stop mountFailed(const std::string& folder, const host::Status& error) {
  Message message = naming(MessageId::mountFailed, folder);
  message.error = error;
  return Stop{2, {std::move(message)}};
}

Message mountLeavesOut(const std::string& path, bool folder) {
  return naming(folder ? MessageId::mountLeavesOutFolder : MessageId::mountLeavesOut, path);
}

Message mounted(const std::string& folder, bool writable) {
  return naming(writable ? MessageId::mountedWritable : MessageId::mounted, folder);
}

Message mountSaved(const std::string& imageName) {
  return naming(MessageId::mountSaved, imageName);
}

Message mountUnchanged(const std::string& imageName) {
  return naming(MessageId::mountUnchanged, imageName);
}

Stop mountChangesKept(Stop failure, const std::string& stagingFolder) {
  failure.messages.push_back(naming(MessageId::mountChangesKept, stagingFolder));
  return failure;
}

}  // namespace tarvolix::messages
