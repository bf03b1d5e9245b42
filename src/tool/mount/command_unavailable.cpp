// --mount in a build without FUSE (and on Windows): it says so in one line, status 2. Windows
// folders have no FUSE to mount with however the tool is built: there the message points to
// the systems that have it and to what copies the tree out.
#include "host/local_tree.h"
#include "tool/command_table.h"
#include "tool/image_file.h"
#include "tool/messages.h"

namespace tarvolix {

std::optional<Stop> loadMountedImage(host::OpenedImage& opened, Image& image,
                                     std::vector<StreamCheckpoint>& checkpoints,
                                     std::function<void()>&, const RunParameters&) {
  return readOpenedImage(opened, image, 0, &checkpoints);
}

std::optional<Stop> mountImage(CommandContext&) {
  return messages::stop(host::localFoldersAreWindowsFolders() ? MessageId::mountNeedsAnotherSystem
                                                              : MessageId::mountUnavailable);
}

}  // namespace tarvolix
