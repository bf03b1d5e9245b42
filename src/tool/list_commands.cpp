// The listing commands: -t (brief), -l (detailed) and -v (detailed plus the registry dump).
// They only read the model.
#include "tool/commands.h"

static Stop notAvailable() {
  return stopWith(2, "エラー: この操作はまだ使えません\n");
}

std::optional<Stop> listBrief(CommandContext&) {
  return notAvailable();
}
std::optional<Stop> listDetailed(CommandContext&) {
  return notAvailable();
}
std::optional<Stop> listEverything(CommandContext&) {
  return notAvailable();
}
