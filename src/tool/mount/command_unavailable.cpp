// --mount in a build without FUSE (and on Windows): it says so in one line, status 2.
#include "tool/command_table.h"
#include "tool/messages.h"

namespace tarvolix {

std::optional<Stop> mountImage(CommandContext&) {
  return messages::stop(MessageId::mountUnavailable);
}

}  // namespace tarvolix
