// Fuzz target: the registry dump of an arbitrary tail must print what it can and end with a
// message, never crash, hang, leak or read outside the tail, and print and end the same when
// it reads the tail as it decodes from an image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "image/byte_stream.h"
#include "image/rle.h"
#include "tool/messages.h"
#include "tool/tail_dump.h"

using namespace tarvolix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TailBlob tail{std::vector<std::uint8_t>(data, data + size)};
  OutputText output;
  std::optional<ImageError> error = dumpTail(tail, output);
  if (error.has_value()) {
    Stop stop = messages::imageError(*error, "image");
    if (stop.status != 2 || messages::textOf(stop).empty()) std::abort();
  }

  // Read as it decodes from an image, the same tail must print and end the same.
  std::vector<std::uint8_t> image(kHeaderSize, 0);
  ByteSink sink = memorySink(&image);
  RleEncoder encoder{&sink};
  encoder.write(data, size);
  encoder.flush();
  sink.flush();
  ImageHeader header;
  std::copy_n(image.begin(), kHeaderSize, header.begin());
  ByteSource source = memorySource(image);
  TailBlob inImage{{}, Origin::image, 0, size};
  OutputText decodedOutput;
  std::optional<ImageError> decodedError =
      dumpTail(header, inImage, source, decodedOutput, Controls::kept);
  if (decodedOutput.text != output.text || decodedError.has_value() != error.has_value() ||
      (error.has_value() &&
       (decodedError->kind != error->kind || decodedError->position != error->position ||
        decodedError->code != error->code))) {
    std::abort();
  }
  return 0;
}
