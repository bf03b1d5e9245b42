// The folder commands: -m creates a folder inside an existing one, -r removes an empty
// folder and -rf a folder with everything it holds.
#include "tool/commands.h"

static Stop notAvailable() {
  return stopWith(2, "エラー: この操作はまだ使えません\n");
}

std::optional<Stop> makeFolder(CommandContext&) {
  return notAvailable();
}
std::optional<Stop> removeFolder(CommandContext&) {
  return notAvailable();
}
