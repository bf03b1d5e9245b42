// Binds the image reader and writer to real files through the host layer, and words what
// went wrong with the image file.
#include "tool/image_file.h"

#include "host/host.h"
#include "image/image_writer.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

int fillFromFile(void* context, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
  return host::readFile(*static_cast<host::File*>(context), into, capacity, got);
}

int drainToReplacement(void* context, const std::uint8_t* bytes, std::size_t count) {
  auto failure = static_cast<host::Replacement*>(context)->write(bytes, count);
  return failure ? failure->error : 0;
}

}  // namespace

std::optional<Stop> readImageFile(const std::string& name, Image& image,
                                  const LoadOptions& options) {
  host::File file;
  if (int error = host::openForReading(name, file)) return messages::fileError(2, name, error);
  ByteSource source = callbackSource(fillFromFile, &file);
  // A length of 0 is what some special files report; their length stays unknown.
  std::uint64_t size = 0;
  if (host::fileSize(file, size) == 0 && size > 0) source.inputSize = size;
  std::optional<ImageError> error = loadImage(source, image, options);
  host::closeFile(file);
  if (error) return messages::imageError(*error, name);
  return std::nullopt;
}

std::optional<Stop> writeImageFile(const std::string& name, const Image& image) {
  // Refuse a table the writer cannot write before anything on disk is touched.
  if (auto error = checkTableOrder(image.table)) return messages::imageError(*error, name);

  host::Replacement replacement;
  if (auto failure = replacement.begin(name)) return messages::fileError(2, name, failure->error);
  ByteSink sink = callbackSink(drainToReplacement, &replacement);
  if (auto error = saveImage(image, sink)) return messages::imageError(*error, name);
  if (auto failure = replacement.commit()) {
    bool closing = failure->step == host::Replacement::Step::close;
    return messages::fileError(closing ? -1 : 2, name, failure->error);
  }
  return std::nullopt;
}

}  // namespace tarvolix
