// Fuzz target: the tokenizer and the checks of an arbitrary raw command line, and the choice
// of the image that follows them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/local_name.h"
#include "image/format.h"
#include "tool/command_line.h"

using namespace tarvolix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  RunParameters parameters;
  if (parseCommandLine(line, parameters).has_value()) return 0;
  // An accepted line has a command, and a path exactly where its command takes one; the
  // whole-tree commands and those with an optional path may leave it out, and only the
  // commands that take a local name have one.
  if (parameters.command == nullptr || parameters.command->run == nullptr) std::abort();
  // A command that answers at once takes nothing more of the line.
  if (parameters.command->when == Stage::commandLine) return 0;
  Operands rule = parameters.command->operands;
  bool tree = rule == Operands::pathThenLocal || rule == Operands::localThenPath;
  // A path exactly where the command must have one, none where it takes none; the others may
  // leave it out.
  bool needsPath = rule == Operands::path || rule == Operands::pathAndAttributes ||
                   rule == Operands::twoPaths || rule == Operands::pathAndValues;
  bool takesNoPath = rule == Operands::none || rule == Operands::optionalLocal ||
                     rule == Operands::localFolder || rule == Operands::salvageTarget;
  if (needsPath && parameters.ceName.empty()) std::abort();
  if (takesNoPath && !parameters.ceName.empty()) std::abort();
  if (!parameters.ceName.empty() && parameters.ceName[0] != u'\\') std::abort();
  // Only --move has a new path, absolute; only --attributes values, at least one.
  if ((rule == Operands::twoPaths) ==
      (parameters.newPath.empty() || parameters.newPath[0] != u'\\')) {
    std::abort();
  }
  if ((rule == Operands::pathAndValues) == parameters.values.empty()) std::abort();
  // A local name only for the commands that take one; --overwrite only for --extract and
  // --salvage, which needs its folder or new image.
  bool takesLocal = tree || rule == Operands::optionalLocal || rule == Operands::localFolder ||
                    rule == Operands::salvageTarget;
  if (!takesLocal && !parameters.localName.empty()) std::abort();
  if (rule == Operands::localThenPath && parameters.localName.empty()) std::abort();
  if (rule == Operands::localFolder && parameters.localName.empty()) std::abort();
  if (rule == Operands::salvageTarget && parameters.localName.empty()) std::abort();
  if (parameters.overwrite && rule != Operands::pathThenLocal && rule != Operands::salvageTarget) {
    std::abort();
  }
  if (parameters.writable && rule != Operands::localFolder) std::abort();
  // The options that modify a command only where they mean something, and no --exclude
  // or --reg-root without its value.
  bool changes = tree || rule == Operands::twoPaths || rule == Operands::pathAndValues;
  if (parameters.dryRun && !changes) std::abort();
  if ((parameters.verbose || !parameters.excludes.empty()) && !tree) std::abort();
  if (parameters.valueDue != ModifierValue::none) std::abort();
  for (const std::u16string& pattern : parameters.excludes) {
    if (pattern.empty() || pattern.size() > kMaxPathUnits) std::abort();
  }
  if (parameters.attributes && parameters.command->operands != Operands::pathAndAttributes) {
    std::abort();
  }
  if (parameters.imageName.length() > host::longestLocalName() ||
      parameters.ceName.size() > kMaxTokenBytes ||
      parameters.localName.length() > host::longestLocalName()) {
    std::abort();
  }
  // The image chosen is the one the line names; without one it is never empty and never
  // longer than a local name may be, whatever the environment holds.
  host::LocalName imageName;
  bool refused = chooseImageName(parameters, imageName).has_value();
  if (!parameters.imageName.empty() && (refused || imageName != parameters.imageName)) {
    std::abort();
  }
  if (!refused && (imageName.empty() || imageName.length() > host::longestLocalName())) {
    std::abort();
  }
  return 0;
}
