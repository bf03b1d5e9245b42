// Reading an image (header, compressed record stream) into the model.
#pragma once

#include <optional>
#include <string>

#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/image_error.h"

namespace tarvolix {

// Which file contents loadImage keeps. Every file's contents are decoded and checked either
// way; a command that never reads them is spared holding them (their `data` stays null).
struct LoadOptions {
  bool keepAllContents = true;
  // Without keepAllContents, the files whose path equals this one (ASCII letters folded)
  // still keep their contents, and with keepContentsBelow also every file below the folder
  // of that path.
  std::u16string keepContentsOf;
  bool keepContentsBelow = false;
};

// Reads a whole image from `source` into `image`. Returns what went wrong when the bytes are
// not a well-formed image or cannot be read; `image` is then not to be used.
[[nodiscard]] std::optional<ImageError> loadImage(ByteSource& source, Image& image,
                                                  const LoadOptions& options = {});

}  // namespace tarvolix
