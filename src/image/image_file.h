// Reading an image (header, compressed record stream) into the model and writing the model
// back as a complete image in the same layout.
#pragma once

#include <optional>
#include <string>

#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/stop.h"

// Which file contents loadImage keeps. Every file's contents are decoded and checked either
// way; a command that never reads them is spared holding them (their `data` stays null).
struct LoadOptions {
  bool keepAllContents = true;
  // Without keepAllContents, the files whose path equals this one (ASCII letters folded)
  // still keep their contents.
  std::u16string keepContentsOf;
};

// Reads a whole image from `source` into `image`, whose table must be empty. Returns the
// reason when the bytes are not a well-formed image; `image` is then not to be used.
std::optional<Stop> loadImage(ByteSource& source, Image& image, const LoadOptions& options = {});

// Checks, without writing anything, that saveImage will accept the table: every entry sits
// in the folder opened before it and will read back to the same path.
std::optional<Stop> checkTableOrder(const EntryTable& table);

// Writes the header, the tree and the tail to `sink` and flushes it. Refuses a table out of
// order before writing anything. Write errors are left in `sink.error`.
std::optional<Stop> saveImage(const Image& image, ByteSink& sink);
