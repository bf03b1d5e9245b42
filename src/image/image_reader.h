// Reading an image (header, compressed record stream) into the model.
#pragma once

#include <optional>
#include <vector>

#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/image_error.h"
#include "image/stream_cursor.h"

namespace tarvolix {

struct StreamCheckpoint;

// Reads a whole image from `source` into `image`. File contents and the tail are checked but
// not kept: the entries and the tail note where they lie in the decoded stream
// (Origin::image), to be read again from the same image. An image cut short inside a group
// loads what precedes the cut and notes the cut (`Image::cutAt`). Returns what went wrong
// when the bytes are not a well-formed image or cannot be read; `image` is then not to be
// used.
// A tail of at most `holdTailUpTo` bytes is kept in the model (Origin::memory) instead.
// With `checkpoints`, the same pass notes the stream's checkpoints in them (at its start and
// after every kCheckpointSpacing bytes, as noteCheckpoints does), which spares a reader of
// random places a second pass over the image.
[[nodiscard]] std::optional<ImageError> loadImage(
    ByteSource& source, Image& image, std::size_t holdTailUpTo = 0,
    std::vector<StreamCheckpoint>* checkpoints = nullptr);

// Reads every content and the tail that the load only noted into memory, from `loaded` (the
// same image from its first byte): a model that stands on its own, for tests and tools.
[[nodiscard]] std::optional<ImageError> holdContents(Image& image, ByteSource& loaded);
// Reads the contents that the load only noted of the entries [from, to) into memory, from
// `cursor` (begun on the same image, not yet past the first of them), in one forward pass.
[[nodiscard]] std::optional<ImageError> holdContents(EntryTable& table, StreamCursor& cursor,
                                                     std::size_t from, std::size_t to);

}  // namespace tarvolix
