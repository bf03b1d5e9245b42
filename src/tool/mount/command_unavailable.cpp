// --mount in a build without FUSE (and on Windows): it says so in one line, status 2.
#include "tool/command_table.h"
#include "tool/image_file.h"
#include "tool/messages.h"

namespace tarvolix {

std::optional<Stop> loadMountedImage(host::OpenedImage& opened, Image& image,
                                     std::vector<StreamCheckpoint>& checkpoints,
                                     const RunParameters&) {
  return readOpenedImage(opened, image, 0, &checkpoints);
}

std::optional<Stop> mountImage(CommandContext&) {
  return messages::stop(MessageId::mountUnavailable);
}

}  // namespace tarvolix
