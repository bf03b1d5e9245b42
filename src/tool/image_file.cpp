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

std::optional<Stop> openImageFile(const std::string& name, bool forEditing,
                                  host::OpenedImage& opened) {
  int error = forEditing ? host::openImageForEditing(name, opened)
                         : host::openImageForReading(name, opened);
  if (error != 0) return messages::fileError(2, name, error);
  return std::nullopt;
}

std::optional<Stop> readOpenedImage(host::OpenedImage& opened, Image& image,
                                    const LoadOptions& options) {
  ByteSource source = callbackSource(fillFromFile, &opened.file);
  // A length of 0 is what some special files report; their length stays unknown.
  std::uint64_t size = 0;
  if (host::fileSize(opened.file, size) == 0 && size > 0) source.inputSize = size;
  if (auto error = loadImage(source, image, options)) {
    return messages::imageError(*error, opened.name);
  }
  return std::nullopt;
}

std::optional<Stop> writeOpenedImage(host::OpenedImage& opened, const Image& image) {
  const std::string& name = opened.name;
  // Refuse a table the writer cannot write before anything on disk is touched.
  if (auto error = checkTableOrder(image.table)) return messages::imageError(*error, name);

  host::Replacement replacement;
  if (auto failure = replacement.begin(opened)) {
    return messages::fileError(2, name, failure->error);
  }
  ByteSink sink = callbackSink(drainToReplacement, &replacement);
  if (auto error = saveImage(image, sink)) return messages::imageError(*error, name);
  if (auto failure = replacement.commit()) {
    bool closing = failure->step == host::Replacement::Step::close;
    Stop stop = messages::fileError(closing ? -1 : 2, name, failure->error);
    if (!replacement.keptNewFile().empty()) {
      return messages::newImageKept(stop, replacement.keptNewFile());
    }
    return stop;
  }
  return std::nullopt;
}

std::optional<Stop> readImageFile(const std::string& name, Image& image,
                                  const LoadOptions& options) {
  host::OpenedImage opened;
  if (auto stop = openImageFile(name, false, opened)) return stop;
  std::optional<Stop> stop = readOpenedImage(opened, image, options);
  host::closeImage(opened);
  return stop;
}

std::optional<Stop> writeImageFile(const std::string& name, const Image& image) {
  host::OpenedImage opened;
  if (auto stop = openImageFile(name, true, opened)) return stop;
  std::optional<Stop> stop = writeOpenedImage(opened, image);
  host::closeImage(opened);
  return stop;
}

}  // namespace tarvolix
