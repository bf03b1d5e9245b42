// --mount: the image served as a folder until it is unmounted, then, on a writable mount
// that changed it, saved in one safe rewrite; on a failed save the image stays as it was and
// the changed files stay in the staging folder, which the message names.
#include <optional>
#include <vector>

#include "host/host.h"
#include "host/mount_files.h"
#include "host/mount_host.h"
#include "image/stream_checkpoints.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/image_file.h"
#include "tool/messages.h"
#include "tool/mount_messages.h"
#include "tool/mount_model.h"

namespace tarvolix {

namespace {

int readImageAt(void* file, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                std::size_t& got) {
  return host::readFileAt(*static_cast<host::File*>(file), offset, into, capacity, got);
}

// The checkpoints of the opened image, noted in one more pass over it.
std::optional<Stop> noteImageCheckpoints(host::OpenedImage& opened, const Image& image,
                                         std::vector<StreamCheckpoint>& checkpoints) {
  ByteSource source;
  if (auto error = rereadOpenedImage(opened, source)) return openedImageError(opened, *error);
  // The stream of a whole image ends with its tail; one cut short ends at the cut.
  std::optional<std::uint64_t> length;
  if (!image.cutAt && image.tail.origin == Origin::image) {
    length = image.tail.imageOffset + image.tail.imageLength;
  }
  if (auto error = noteCheckpoints(source, image.header, length, checkpoints)) {
    return openedImageError(opened, *error);
  }
  return std::nullopt;
}

std::optional<Stop> saveChanges(CommandContext& context, MountModel& model) {
  const std::string& name = context.opened.name;
  if (!model.changed()) {
    model.removeStaging();
    context.notices.push_back(messages::mountUnchanged(name));
    return std::nullopt;
  }
  if (auto failure = writeOpenedImage(context.opened, context.image, &model.stagedContents())) {
    model.keepStagedUnderTheirNames();
    if (model.stagingFolder().empty()) return failure;
    return messages::mountChangesKept(*failure, model.stagingFolder());
  }
  model.removeStaging();
  context.notices.push_back(messages::mountSaved(name));
  return std::nullopt;
}

}  // namespace

std::optional<Stop> mountImage(CommandContext& context) {
  if (!host::mountAvailable()) return messages::mountUnavailable();
  const RunParameters& parameters = context.parameters;
  host::OpenedImage& opened = context.opened;
  // The save at the end must be possible before anything is changed.
  if (parameters.writable && opened.writeError != 0) {
    return messages::fileError(2, opened.name, opened.writeError);
  }
  std::vector<StreamCheckpoint> checkpoints;
  if (auto stop = noteImageCheckpoints(opened, context.image, checkpoints)) return stop;
  CheckpointedStream stream(std::move(checkpoints), readImageAt, &opened.file);
  MountModel model(context.image, stream, parameters.writable, opened.name + ".mount");

  // What the folder leaves out, and a cut, are told at once: the run may last long.
  std::string opening;
  for (const std::u16string& path : model.leftOut()) {
    opening +=
        messages::textOf(messages::mountLeavesOut(host::wideToNarrow(path), path.back() == u'\\'));
  }
  if (context.image.cutAt)
    opening += messages::textOf(messages::imageCutShort(*context.image.cutAt));
  host::writeStandardError(opening);

  host::MountOptions options{
      parameters.localName, parameters.writable,
      messages::textOf(messages::mounted(parameters.localName, parameters.writable))};
  host::MountCallbacks callbacks = mountCallbacks(model, parameters.writable);
  if (int error = host::serveMount(options, callbacks)) {
    return messages::mountFailed(parameters.localName, error);
  }
  if (!parameters.writable) return std::nullopt;
  return saveChanges(context, model);
}

}  // namespace tarvolix
