// Fuzz target: salvaging arbitrary bytes must find what it finds cleanly, never crash, hang,
// leak or read outside the input; every entry it keeps lies inside the input, and each one's
// contents decode again from where it was found, as many bytes as were said to be in step.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/salvage_reader.h"

using namespace tarvolix;

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
};

int readAt(void* context, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
           std::size_t& got) {
  const Input& input = *static_cast<const Input*>(context);
  got = offset >= input.size ? 0 : std::min<std::size_t>(capacity, input.size - offset);
  if (got > 0) std::memcpy(into, input.data + offset, got);
  return 0;
}

int drop(void*, const std::uint8_t*, std::size_t) {
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input{data, size};
  SalvageResult result = salvageImage(readAt, &input, size);
  for (const SalvagedEntry& entry : result.entries) {
    if (entry.recordAt > size || entry.contents.input > size) std::abort();
    if (entry.path.empty() || entry.path[0] != u'\\') std::abort();
    if (entry.type != RecordCode::file) continue;
    int drainError = 0;
    std::uint64_t count = std::min<std::uint64_t>(entry.recovered, 1u << 20);
    if (!copySalvaged(readAt, &input, entry.contents, count, drop, nullptr, drainError)) {
      std::abort();
    }
  }
  for (const SalvagedStretch& stretch : result.stretches) {
    if (stretch.start > stretch.end || stretch.end > size) std::abort();
  }
  return 0;
}
