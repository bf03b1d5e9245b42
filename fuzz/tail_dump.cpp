// Fuzz target: the registry dump of an arbitrary tail must print what it can and end with a
// message, never crash, hang, leak or read outside the tail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tool/tail_dump.h"

using namespace tarvolix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TailBlob tail{std::vector<std::uint8_t>(data, data + size)};
  std::string output;
  std::optional<Stop> stop = dumpTail(tail, output);
  if (stop.has_value() && (stop->status != 2 || stop->message.empty())) std::abort();
  return 0;
}
