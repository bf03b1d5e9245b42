// A second forward pass over an image that was loaded before: it skips to offsets of the
// decoded record stream and hands decoded bytes on, so contents never need to be held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/image_error.h"
#include "image/rle.h"

namespace tarvolix {

class StreamCursor {
 public:
  // `source` reads the image from its first byte; it must outlive the cursor.
  explicit StreamCursor(ByteSource& source) : source_(source), decoder_{&source} {}

  // Reads the header; false when it is not the one the load read.
  bool begin(const ImageHeader& header);
  // Skips forward to `target` (never back); false when the data ends first.
  bool skipTo(std::uint64_t target);
  // Decodes up to `count` bytes into `into`; returns how many (fewer only at the end).
  std::size_t read(std::uint8_t* into, std::size_t count);
  // Decodes `count` bytes and hands them to `drain` in pieces; false when the data ends
  // first or `drain` fails (its error is then in `drainError`).
  bool copy(std::uint64_t count, DrainFunction drain, void* context);
  // The same, but a run of at least `minimumHole` zero bytes that the data holds as repeats
  // goes to `hole` as its length instead (false too when `hole` fails, its error then in
  // `drainError`): the writer of a sparse file leaves it unwritten.
  bool copyLeavingHoles(std::uint64_t count, DrainFunction drain, HoleFunction hole,
                        std::uint64_t minimumHole, void* context);
  // True when the data ends here.
  bool atEnd();

  int drainError = 0;

 private:
  static constexpr std::size_t kPiece = 1 << 16;

  ByteSource& source_;
  RleDecoder decoder_;
  std::uint64_t offset_ = 0;
  std::unique_ptr<std::uint8_t[]> piece_;
};

// Why a second pass over `source` did not find what the load read: the source's read error,
// or else an image that changed in between.
ImageError secondPassFailure(const ByteSource& source);

}  // namespace tarvolix
