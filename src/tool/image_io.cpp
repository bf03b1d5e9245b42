// Binds the image reader and writer to real files through the host layer, and performs the
// safe replacement of the image file.
#include "tool/image_io.h"

#include "host/host.h"
#include "image/image_file.h"

namespace {

int fillFromFile(void* context, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
  return host::readFile(*static_cast<host::File*>(context), into, capacity, got);
}

int drainToFile(void* context, const std::uint8_t* bytes, std::size_t count) {
  return host::writeFile(*static_cast<host::File*>(context), bytes, count);
}

}  // namespace

Stop fileErrorStop(int status, const std::string& name, int error) {
  return Stop{status, name + ": " + host::errorText(error) + "\n"};
}

std::optional<Stop> readImageFile(const std::string& name, Image& image,
                                  const LoadOptions& options) {
  host::File file;
  if (int error = host::openForReading(name, file)) return fileErrorStop(2, name, error);
  ByteSource source = callbackSource(fillFromFile, &file);
  // A length of 0 is what some special files report; their length stays unknown.
  std::uint64_t size = 0;
  if (host::fileSize(file, size) == 0 && size > 0) source.inputSize = size;
  std::optional<Stop> stop = loadImage(source, image, options);
  host::closeFile(file);
  return stop;
}

std::optional<Stop> writeImageFile(const std::string& name, const Image& image) {
  // Refuse a table the writer cannot write before anything on disk is touched.
  if (auto stop = checkTableOrder(image.table)) return stop;

  host::Replacement replacement;
  if (int error = host::beginReplacement(name, replacement)) return fileErrorStop(2, name, error);
  ByteSink sink = callbackSink(drainToFile, &replacement.file);
  saveImage(image, sink);
  int error = sink.error;
  if (error == 0) error = host::syncFile(replacement.file);
  if (error != 0) {
    host::abandonReplacement(replacement);
    return fileErrorStop(2, name, error);
  }
  if (int closeError = host::closeFile(replacement.file)) {
    host::abandonReplacement(replacement);
    return fileErrorStop(-1, name, closeError);
  }
  if (int renameError = host::commitReplacement(replacement)) {
    host::abandonReplacement(replacement);
    return fileErrorStop(2, name, renameError);
  }
  return std::nullopt;
}
