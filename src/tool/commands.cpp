// Dispatches a run's one command to its implementation.
// Each command lives in the file for its kind: listing, file or folder commands.
#include "tool/commands.h"

LoadOptions loadOptionsFor(const RunParameters& parameters) {
  switch (parameters.command) {
    case 't':
    case 'l':
    case 'v':
    case 'e':
      return LoadOptions{false, {}};
    case 'x':
      return LoadOptions{false, parameters.ceName};
    default:
      return LoadOptions{};
  }
}

std::optional<Stop> runCommand(CommandContext& context) {
  switch (context.parameters.command) {
    case 't':
      return listBrief(context);
    case 'l':
      return listDetailed(context);
    case 'v':
      return listEverything(context);
    case 'x':
      return extractFile(context);
    case 'c':
      return copyFileIn(context);
    case 'd':
      return deleteFile(context);
    case 'e':
      return testExists(context);
    case 'm':
      return makeFolder(context);
    case 'r':
      return removeFolder(context);
    default:
      return stopWith(2, "エラー: 不明なオプション\n");
  }
}
