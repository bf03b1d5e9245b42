// The course of one run, from the raw command line to the exit status.
// Failures end the run at once with their message and status.
#include "tool/run.h"

#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/image_file.h"

namespace tarvolix {

namespace {

// What the load must keep for the command: the listings and -e never read file contents,
// and -x reads only those of the file it copies out.
LoadOptions loadOptionsFor(const RunParameters& parameters) {
  switch (parameters.command->contents) {
    case ContentsNeeded::none:
      return LoadOptions{false, {}};
    case ContentsNeeded::namedFile:
      return LoadOptions{false, parameters.ceName};
    case ContentsNeeded::all:
      break;
  }
  return LoadOptions{};
}

}  // namespace

int runTool(std::string_view rawCommandLine, RunOutput& output) {
  auto finish = [&output](const Stop& stop) {
    (stop.toStandardOutput ? output.standardOutput : output.standardError) += stop.message;
    return stop.status;
  };
  RunParameters parameters;
  if (auto stop = parseCommandLine(rawCommandLine, parameters)) return finish(*stop);
  std::string imageName;
  if (auto stop = chooseImageName(parameters, imageName)) return finish(*stop);
  Image image;
  if (auto stop = readImageFile(imageName, image, loadOptionsFor(parameters))) {
    return finish(*stop);
  }
  CommandContext context{parameters, image, output.standardOutput,
                         output.toTerminal ? Controls::masked : Controls::kept};
  if (auto stop = parameters.command->run(context)) return finish(*stop);
  if (!context.modified) return 0;
  if (auto stop = writeImageFile(imageName, image)) return finish(*stop);
  return 0;
}

}  // namespace tarvolix
