// Reads the registry of the loaded image: from the held tail, or from a second pass that skips
// to where the tail begins and reads it as it decodes.
#include "tool/image_registry.h"

#include "image/stream_cursor.h"
#include "tool/image_file.h"

namespace tarvolix {

namespace {

int fillFromCursor(void* context, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
  got = static_cast<StreamCursor*>(context)->read(into, capacity);
  return 0;
}

}  // namespace

std::optional<ImageError> walkImageRegistry(host::OpenedImage& opened, const Image& image,
                                            RegistryVisitor& visitor) {
  const TailBlob& tail = image.tail;
  if (tail.origin == Origin::memory) {
    ByteSource source = memorySource(tail.bytes);
    RegistryReader reader(source);
    return walkRegistry(reader, visitor);
  }
  ByteSource whole;
  if (auto error = rereadOpenedImage(opened, whole)) return error;
  StreamCursor cursor(whole);
  std::optional<ImageError> start = cursor.begin(image.header);
  if (!start) start = cursor.skipTo(tail.imageOffset);
  if (start) return start;
  ByteSource source = callbackSource(fillFromCursor, &cursor, 1 << 16);
  source.inputSize = tail.imageLength;
  RegistryReader reader(source);
  std::optional<ImageError> error = walkRegistry(reader, visitor);
  if (reader.cutShort()) return secondPassFailure(whole);
  return error;
}

}  // namespace tarvolix
