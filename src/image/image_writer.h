// Writing the model back as a complete image in the layout it was read from.
#pragma once

#include <optional>

#include "image/byte_stream.h"
#include "image/contents_source.h"
#include "image/entry_table.h"
#include "image/image_error.h"

namespace tarvolix {

// Checks, without writing anything, that saveImage will accept the table: every entry sits
// in the folder opened before it and will read back to the same path, and the contents that
// lie in the loaded image come in the order they lie there.
[[nodiscard]] std::optional<ImageError> checkTableOrder(const EntryTable& table);

// Told of each file whose contents the save has written, with their size, so that a long save
// can show how far it has come.
struct SaveProgress {
  void (*fileWritten)(void* context, std::uint64_t bytes) = nullptr;
  void* context = nullptr;
};

// Writes the header, the tree and the tail to `sink` and flushes it, in one pass: what lies in
// the loaded image is decoded again from `loaded` (that image from its first byte; may be
// null when nothing lies there), contents supplied from elsewhere are asked of `supplied`
// when they are reached, and every piece goes straight to the encoder. Refuses a table out of
// order before writing anything; reports the sink's first write error, a read error of the
// loaded image, a loaded image that no longer holds what it held, and the source's own
// failures (with the entry concerned).
[[nodiscard]] std::optional<ImageError> saveImage(const Image& image, ByteSource* loaded,
                                                  ByteSink& sink,
                                                  ContentsSource* supplied = nullptr,
                                                  const SaveProgress& progress = {});

}  // namespace tarvolix
