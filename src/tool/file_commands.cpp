// The file commands: -x copies a file out of the image, -c copies one in, -d deletes one
// and -e tests whether a file or folder exists.
#include "tool/commands.h"

static Stop notAvailable() {
  return stopWith(2, "エラー: この操作はまだ使えません\n");
}

std::optional<Stop> extractFile(CommandContext&) {
  return notAvailable();
}
std::optional<Stop> copyFileIn(CommandContext&) {
  return notAvailable();
}
std::optional<Stop> deleteFile(CommandContext&) {
  return notAvailable();
}

std::optional<Stop> testExists(CommandContext& context) {
  for (const Entry& entry : context.image.table.entries) {
    if (equalsNoCase(entry.path, context.parameters.ceName)) return Stop{0, ""};
  }
  return Stop{1, ""};
}
