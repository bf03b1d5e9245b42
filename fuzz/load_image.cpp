// Fuzz target: loading an image from arbitrary bytes must refuse or accept it cleanly,
// never crash, hang, leak or read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "image/byte_stream.h"
#include "image/image_reader.h"

using namespace tarvolix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteSource source = memorySource(std::span<const std::uint8_t>(data, size));
  Image image;
  // Refused or accepted, either is fine here; only the way there is checked, and that a cut
  // is only ever found where the input runs out.
  if (!loadImage(source, image).has_value() && image.cutAt && *image.cutAt != size) std::abort();
  return 0;
}
