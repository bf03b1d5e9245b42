// The course of one run, from the raw command line to the exit status.
// Failures end the run at once with their message and status, worded only as they are printed.
#include "tool/run.h"

#include <cerrno>
#include <new>

#include "host/console.h"
#include "host/environment.h"
#include "host/image_lock.h"
#include "image/stream_checkpoints.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/image_file.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

// Prints a stop's messages where they belong and gives its status.
int finish(const Stop& stop, RunOutput& output) {
  (messages::toStandardOutput(stop) ? output.standardOutput.text : output.standardError) +=
      messages::textOf(stop);
  return stop.status;
}

// A read-only command has done its work on what came before the cut: the cut is reported
// after its output, and its own failure before that, unless the failure is only the data
// running out at the cut. The status is 2, but an answer given by the status alone (a stop
// without a message, as -e gives) stays. The image is never saved.
int finishOnACut(const std::optional<Stop>& stop, std::uint64_t cutAt,
                 const host::LocalName& imageName, RunOutput& output) {
  if (stop && !messages::dataRanOut(*stop)) finish(*stop, output);
  int status = finish(messages::imageCutShort(cutAt, messages::localName(imageName)), output);
  return stop && stop->messages.empty() ? stop->status : status;
}

void tell(const std::vector<Message>& notices, RunOutput& output) {
  for (const Message& notice : notices) output.standardError += messages::textOf(notice);
}

// A command that answers before anything is opened.
int answerAtOnce(const RunParameters& parameters, RunOutput& output) {
  Image none;
  host::OpenedImage notOpened;
  LocalContents noFiles;
  CommandContext context{parameters,    none, notOpened, noFiles, output.standardOutput,
                         Controls::kept};
  std::optional<Stop> stop = parameters.command->run(context);
  tell(context.notices, output);
  return stop ? finish(*stop, output) : 0;
}

int runOnce(const std::vector<host::NativeName>& tokens, RunOutput& output) {
  RunParameters parameters;
  if (auto stop = parseTokens(tokens, parameters)) return finish(*stop, output);
  if (parameters.command->when == Stage::commandLine) return answerAtOnce(parameters, output);
  host::LocalName imageName;
  if (auto stop = chooseImageName(parameters, imageName)) return finish(*stop, output);
  // An editing run holds the image, locked, from before it is read until it is replaced.
  bool editing = parameters.command->edits || parameters.writable;
  host::OpenedImage opened;
  if (auto stop = openImageFile(imageName, editing, opened)) {
    // No image was named and the one chosen by default is not here: say how to name one.
    std::optional<std::string> fromEnvironment = host::environmentVariable("TARVOLIX");
    bool byDefault =
        parameters.imageName.empty() && !(fromEnvironment && !fromEnvironment->empty());
    const Message& said = stop->messages.front();
    if (byDefault && said.id == MessageId::systemError && said.error.is(ENOENT)) {
      stop = messages::stop(MessageId::noImageFound, messages::localName(imageName), said.error);
    }
    return finish(*stop, output);
  }
  if (parameters.command->when == Stage::openedImage) {
    // The command reads the image itself, past whatever would stop a load.
    Image unread;
    LocalContents noFiles;
    CommandContext context{parameters,
                           unread,
                           opened,
                           noFiles,
                           output.standardOutput,
                           output.toTerminal ? Controls::masked : Controls::kept};
    std::optional<Stop> stop = parameters.command->run(context);
    tell(context.notices, output);
    return stop ? finish(*stop, output) : 0;
  }
  Image image;
  std::size_t heldTail = parameters.command->readsTail ? kHeldTailBytes : 0;
  std::vector<StreamCheckpoint> checkpoints;
  std::function<void()> afterLoad;
  if (auto stop =
          parameters.command->load != nullptr
              ? parameters.command->load(opened, image, checkpoints, afterLoad, parameters)
              : readOpenedImage(opened, image, heldTail,
                                parameters.command->notesCheckpoints ? &checkpoints : nullptr)) {
    return finish(*stop, output);
  }
  if (image.cutAt && editing) {
    return finish(messages::imageCutShort(*image.cutAt, messages::localName(imageName)), output);
  }
  LocalContents localFiles;
  CommandContext context{parameters,
                         image,
                         opened,
                         localFiles,
                         output.standardOutput,
                         output.toTerminal ? Controls::masked : Controls::kept};
  if (parameters.command->notesCheckpoints) context.checkpoints = &checkpoints;
  context.afterLoad = &afterLoad;
  std::optional<Stop> stop = parameters.command->run(context);
  tell(context.notices, output);
  if (image.cutAt) return finishOnACut(stop, *image.cutAt, imageName, output);
  if (stop) return finish(*stop, output);
  if (!context.modified) return 0;
  if (auto failure =
          writeOpenedImage(opened, image, &localFiles, parameters.command->showsProgress)) {
    return finish(*failure, output);
  }
  return 0;
}

int runOnTokens(const std::vector<host::NativeName>& tokens, RunOutput& output) {
  host::chooseShownText(asksForUtf8Text(tokens));
  // The message and room for any message beforehand, so that reporting a failed allocation
  // needs none.
  std::string outOfMemory = messages::textOf(messages::stop(MessageId::outOfMemory));
  output.standardError.reserve(1024);
  try {
    return runOnce(tokens, output);
  } catch (const std::bad_alloc&) {
    // Whatever the run had begun is undone as the failure passes: a new image or local file
    // is removed by its replacement, the image is closed and unlocked by its owner.
    output.standardError.assign(outOfMemory);
    return messages::kOutOfMemoryStatus;
  }
}

}  // namespace

int runTool(std::string_view rawCommandLine, RunOutput& output) {
  return runOnTokens(tokensOf(rawCommandLine), output);
}

int runToolOnHostLine(const host::NativeName& rawCommandLine, RunOutput& output) {
  return runOnTokens(tokenize(rawCommandLine), output);
}

}  // namespace tarvolix
