// Fuzz target: the tokenizer and the checks of an arbitrary raw command line, and the choice
// of the image that follows them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tool/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  RunParameters parameters;
  if (parseCommandLine(line, parameters).has_value()) return 0;
  // An accepted line has an option, and a path exactly where its command needs one.
  bool listing =
      parameters.command == 't' || parameters.command == 'l' || parameters.command == 'v';
  if (parameters.command == 0 || listing != parameters.ceName.empty()) std::abort();
  if (!listing && parameters.ceName[0] != u'\\') std::abort();
  if (parameters.imageName.size() > kMaxTokenBytes || parameters.ceName.size() > kMaxTokenBytes) {
    std::abort();
  }
  std::string imageName;
  chooseImageName(parameters, imageName);
  return 0;
}
