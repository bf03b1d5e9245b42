// Writing the model back as a complete image in the layout it was read from.
#pragma once

#include <optional>

#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/image_error.h"

namespace tarvolix {

// Checks, without writing anything, that saveImage will accept the table: every entry sits
// in the folder opened before it and will read back to the same path.
[[nodiscard]] std::optional<ImageError> checkTableOrder(const EntryTable& table);

// Writes the header, the tree and the tail to `sink` and flushes it. Refuses a table out of
// order before writing anything; reports the sink's first write error.
[[nodiscard]] std::optional<ImageError> saveImage(const Image& image, ByteSink& sink);

}  // namespace tarvolix
