// --mount: the image served as a folder until it is unmounted, then, on a writable mount
// that changed it, saved in one safe rewrite; on a failed save the image stays as it was and
// the changed files stay in the staging folder, which the message names.
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "host/console.h"
#include "host/files.h"
#include "host/image_lock.h"
#include "host/local_tree.h"
#include "host/mount/files.h"
#include "host/narrow_text.h"
#include "image/image_writer.h"
#include "image/stream_checkpoints.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/image_file.h"
#include "tool/messages.h"
#include "tool/mount/image_cache.h"
#include "tool/mount/messages.h"
#include "tool/mount/model.h"

namespace tarvolix {

namespace {

int readImageAt(void* file, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                std::size_t& got) {
  return host::readFileAt(*static_cast<host::File*>(file), offset, into, capacity, got)
      .errorNumber();
}

// What a mount works with, from the image's load to its last save.
struct MountSession {
  CommandContext& context;
  std::optional<CheckpointedStream> stream;
  std::optional<MountModel> model;
  // Once the mount can save no more (another file took the image's name): how the run ends.
  std::optional<Stop> ending;
};

// A stream that reads the opened image through the checkpoints its load noted.
void openStream(MountSession& session, std::vector<StreamCheckpoint> checkpoints) {
  session.stream.emplace(std::move(checkpoints), readImageAt, &session.context.opened.file);
}

// An fsync's save. The saved image is then opened, locked and loaded again, and the mount
// goes on over it; if that fails the image holds every change, and the mount can only end.
// What is opened again must be the very file the save wrote: where another file took the
// name in between, nothing of it is read or written, the mount saves no more, and the changed
// files stay in the private staging folder.
host::MountError saveAndReopen(MountSession& session, const host::LocalName& given) {
  CommandContext& context = session.context;
  MountModel& model = *session.model;
  host::FileIdentity written;
  if (auto failure = writeOpenedImage(context.opened, context.image, &model.staging().contents(),
                                      false, &written)) {
    host::writeStandardError(messages::textOf(*failure));
    return host::MountError::io;
  }
  // Told before the image is opened again.
  host::writeStandardError(
      messages::textOf(messages::message(MessageId::mountSaved, messages::localName(given))));
  Image saved;
  std::optional<Stop> stop = openImageFile(context.opened.name, true, context.opened);
  if (!stop && context.opened.identity != written) {
    host::closeImage(context.opened);
    model.detach();
    Stop ending{2, {messages::message(MessageId::mountImageTaken, messages::localName(given))}};
    (void)model.keepStagedUnderTheirNames();
    if (!model.staging().folder().empty()) {
      ending.messages.push_back(messages::message(MessageId::mountChangedFilesKept,
                                                  messages::localName(model.staging().folder())));
    }
    host::writeStandardError(messages::textOf(ending));
    session.ending = std::move(ending);
    return host::MountError::io;
  }
  std::vector<StreamCheckpoint> checkpoints;
  if (!stop) stop = readOpenedImage(context.opened, saved, 0, &checkpoints);
  if (!stop) {
    context.image = std::move(saved);
    openStream(session, std::move(checkpoints));
  }
  if (stop) {
    model.detach();
    host::writeStandardError(messages::textOf(*stop));
    return host::MountError::io;
  }
  model.restart(*session.stream);
  model.watchImage(context.opened.file);
  return host::MountError::none;
}

// While mounted, the image is reached by the name its first open resolved, links followed:
// the name as given may lead through a link inside the mounted folder, which this process,
// busy with the fsync, could not answer. The messages keep the name as given.
host::MountError saveWhenSynced(MountSession& session) {
  host::OpenedImage& opened = session.context.opened;
  host::LocalName given = opened.name;
  opened.name = host::LocalName::fromNative(opened.resolvedName);
  host::MountError result = saveAndReopen(session, given);
  opened.name = given;
  return result;
}

// The save at the end. What programs were still writing when a further signal ended the
// mount is held back from it, each file kept in the staging folder and named (status 2).
std::optional<Stop> saveChanges(MountSession& session) {
  CommandContext& context = session.context;
  MountModel& model = *session.model;
  // Told when it happened, and again at the end; the staging folder keeps the changed files.
  if (session.ending) return session.ending;
  std::string name = messages::localName(context.opened.name);
  // Detached after an fsync's save: the image holds every change made before, and the mount
  // took none since.
  if (model.detached()) {
    model.staging().removeAll();
    return std::nullopt;
  }
  std::optional<std::vector<MountModel::HeldBack>> heldBack = model.holdBackUnfinished();
  if (!heldBack) {
    (void)model.keepStagedUnderTheirNames();
    return Stop{2,
                {messages::message(MessageId::mountChangedFilesKept,
                                   messages::localName(model.staging().folder()))}};
  }
  std::vector<Message> unfinished;
  auto keepHeldBack = [&] {
    for (const MountModel::HeldBack& held : *heldBack) {
      std::string kept;
      (void)model.staging().keepAs(held.path, held.key, kept);
      unfinished.push_back(messages::message(MessageId::mountOpenFileNotSaved,
                                             messages::pathName(held.path),
                                             messages::localName(kept)));
    }
  };
  if (!model.changed()) {
    model.staging().removeAll();
    context.notices.push_back(messages::message(MessageId::mountUnchanged, name));
    return std::nullopt;
  }
  if (auto failure = writeOpenedImage(context.opened, context.image, &model.staging().contents())) {
    // A file that could not be given its name stays in the folder under the staged one.
    (void)model.keepStagedUnderTheirNames();
    keepHeldBack();
    if (model.staging().folder().empty()) return failure;
    Stop stop = messages::mountChangesKept(*failure, messages::localName(model.staging().folder()));
    stop.messages.insert(stop.messages.end(), unfinished.begin(), unfinished.end());
    return stop;
  }
  keepHeldBack();
  // What was kept stays: only the files no longer needed go, and the folder with them.
  model.staging().removeAll();
  if (unfinished.empty()) {
    context.notices.push_back(messages::message(MessageId::mountSaved, name));
    return std::nullopt;
  }
  Stop stop{2, {messages::message(MessageId::mountSaved, name)}};
  stop.messages.insert(stop.messages.end(), unfinished.begin(), unfinished.end());
  return stop;
}

// Whether the image lies inside `folder`: a writable mount there would reach the staging folder
// beside the image, or the saved image to open again, through itself, and wait on itself for
// ever.
bool imageLiesUnder(const std::string& imageName, const std::string& folder) {
  host::LocalFileInfo mountPoint;
  if (host::inspectLocalPath(folder, mountPoint)) return false;
  std::size_t slash = imageName.rfind('/');
  std::string ancestor = slash == std::string::npos ? "." : imageName.substr(0, slash + 1);
  std::optional<host::FileIdentity> previous;
  for (int depth = 0; depth < 4096; ++depth) {
    host::LocalFileInfo info;
    if (host::inspectLocalPath(ancestor, info)) return false;
    if (info.identity == mountPoint.identity) return true;
    if (previous && *previous == info.identity) return false;  // the root is its own parent
    previous = info.identity;
    ancestor += "/..";
  }
  return false;
}

}  // namespace

std::optional<Stop> loadMountedImage(host::OpenedImage& opened, Image& image,
                                     std::vector<StreamCheckpoint>& checkpoints,
                                     std::function<void()>& afterLoad,
                                     const RunParameters& parameters) {
  std::optional<IndexToKeep> later;
  std::optional<Stop> stop =
      loadForMount(opened, image, checkpoints, parameters.writable, nullptr, &later);
  if (!stop && later) {
    // The index is written while the folder is mounted: a later mount needs it, this one's
    // first answer does not. Of the image as loaded (which a read-only mount never changes),
    // with the checkpoints as noted (which the mount's stream then takes).
    auto pending = std::make_shared<IndexToKeep>(std::move(*later));
    afterLoad = [pending, &opened, &image, noted = checkpoints] {
      try {
        keepIndexOf(*pending, opened.file, image, noted);
      } catch (...) {
        // Without memory for the index, the next mount loads the image again.
      }
    };
  }
  return stop;
}

std::optional<Stop> mountImage(CommandContext& context) {
  if (!host::mountAvailable()) return messages::stop(MessageId::mountUnavailable);
  const RunParameters& parameters = context.parameters;
  host::OpenedImage& opened = context.opened;
  // The save at the end must be possible before anything is changed.
  if (parameters.writable && opened.writeError) {
    return messages::fileError(2, messages::localName(opened.name), opened.writeError);
  }
  // A table the save would refuse (as after the second of two folders of one path) is told
  // before anything is changed that could never be saved.
  if (parameters.writable) {
    if (auto error = checkTableOrder(context.image.table)) {
      return messages::imageError(*error, messages::localName(opened.name));
    }
  }
  // The mount runs where local names are bytes: their narrow form is the name itself.
  std::string folder = parameters.localName.narrow();
  // A mount over a folder that holds entries would hide them while it lasts.
  if (!parameters.nonempty && host::folderHoldsEntries(folder)) {
    return messages::stop(MessageId::mountFolderNotEmpty,
                          messages::localName(parameters.localName));
  }
  // The name as given, and the file it leads to: a link to an image inside the folder.
  if (parameters.writable &&
      (imageLiesUnder(opened.name.narrow(), folder) ||
       imageLiesUnder(host::narrowFromNative(opened.resolvedName), folder))) {
    return messages::stop(MessageId::mountFailed, folder, host::Status(EBUSY));
  }
  // What the load left (the index to keep) is done beside the mount's start, on a thread of
  // its own (joined when the mount ends), or here where no thread can be started.
  struct JoinedAtEnd {
    std::thread thread;
    ~JoinedAtEnd() {
      if (thread.joinable()) thread.join();
    }
  } afterLoad;
  if (context.afterLoad != nullptr && *context.afterLoad) {
    std::function<void()> work = std::move(*context.afterLoad);
    try {
      afterLoad.thread = std::thread(work);
    } catch (...) {
      work();
    }
  }
  MountSession session{context, std::nullopt, std::nullopt};
  // The load noted the checkpoints on its way: the folder is ready as soon as it is loaded.
  openStream(session, context.checkpoints != nullptr ? std::move(*context.checkpoints)
                                                     : std::vector<StreamCheckpoint>());
  // Beside the file the name led to, for the same reason.
  std::string staging =
      parameters.writable ? host::narrowFromNative(opened.resolvedName) : opened.name.narrow();
  MountModel& model =
      session.model.emplace(context.image, *session.stream, parameters.writable, staging);
  model.whenSyncedSave([&session] { return saveWhenSynced(session); });
  model.whenWaitingForWriters([](const std::vector<std::u16string>& paths) {
    std::string told;
    for (const std::u16string& path : paths) {
      told += messages::textOf(
          messages::message(MessageId::mountWaitsForWriter, messages::pathName(path)));
    }
    host::writeStandardError(told);
  });
  model.watchImage(opened.file);

  // What the folder leaves out, and a cut, are told at once: the run may last long.
  std::string opening;
  // Each named as the listings show it, so that a name cannot act on the terminal.
  for (const MountModel::LeftOut& out : model.leftOut()) {
    bool folder = out.withContents;
    opening += messages::textOf(
        out.takenBy.empty() ? messages::mountLeavesOut(messages::pathName(out.path), folder)
                            : messages::mountNameTaken(messages::pathName(out.path),
                                                       messages::pathName(out.takenBy), folder));
  }
  if (context.image.cutAt) {
    opening += messages::textOf(
        messages::imageCutShort(*context.image.cutAt, messages::localName(context.opened.name)));
  }
  host::writeStandardError(opening);

  host::MountOptions options{folder, parameters.writable,
                             messages::textOf(messages::mounted(folder, parameters.writable))};
  std::string device;
  if (host::Status error = host::serveMount(options, model, &device)) {
    if (!device.empty()) return messages::stop(MessageId::mountDeviceUnavailable, device, error);
    return messages::stop(MessageId::mountFailed, folder, error);
  }
  if (!parameters.writable) return std::nullopt;
  return saveChanges(session);
}

}  // namespace tarvolix
