// Fuzz target: the tokenizer and the checks of an arbitrary raw command line, and the choice
// of the image that follows them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
  bool pathOptional = tree || rule == Operands::optionalPath;
  bool takesPath = rule != Operands::none && rule != Operands::optionalLocal &&
                   rule != Operands::localFolder;
  bool takesLocal = tree || rule == Operands::optionalLocal || rule == Operands::localFolder;
  if (!takesPath && !parameters.ceName.empty()) std::abort();
  if (takesPath && !pathOptional && parameters.ceName.empty()) std::abort();
  if (!parameters.ceName.empty() && parameters.ceName[0] != u'\\') std::abort();
  if (!takesLocal && !parameters.localName.empty()) std::abort();
  // --overwrite, wherever it stands, belongs to --extract alone.
  if (parameters.overwrite && rule != Operands::pathThenLocal) std::abort();
  if (rule == Operands::localThenPath && parameters.localName.empty()) std::abort();
  if (parameters.attributes && parameters.command->operands != Operands::pathAndAttributes) {
    std::abort();
  }
  if (parameters.imageName.size() > kMaxTokenBytes || parameters.ceName.size() > kMaxTokenBytes ||
      parameters.localName.size() > kMaxTokenBytes) {
    std::abort();
  }
  // The image chosen is the one the line names; without one it is never empty and never
  // longer than a token, whatever the environment holds.
  std::string imageName;
  bool refused = chooseImageName(parameters, imageName).has_value();
  if (!parameters.imageName.empty() && (refused || imageName != parameters.imageName)) {
    std::abort();
  }
  if (!refused && (imageName.empty() || imageName.size() > kMaxTokenBytes)) std::abort();
  return 0;
}
