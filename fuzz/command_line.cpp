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
  // An accepted line has a command, and a path exactly where its command takes one.
  if (parameters.command == nullptr || parameters.command->run == nullptr) std::abort();
  bool takesPath = parameters.command->operands != Operands::none;
  if (takesPath == parameters.ceName.empty()) std::abort();
  if (takesPath && parameters.ceName[0] != u'\\') std::abort();
  if (parameters.attributes && parameters.command->operands != Operands::pathAndAttributes) {
    std::abort();
  }
  if (parameters.imageName.size() > kMaxTokenBytes || parameters.ceName.size() > kMaxTokenBytes) {
    std::abort();
  }
  std::string imageName;
  if (chooseImageName(parameters, imageName).has_value()) return 0;
  return 0;
}
