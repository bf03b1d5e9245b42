// A second forward pass over an image that was loaded before: it skips to offsets of the
// decoded record stream and hands decoded bytes on, so contents never need to be held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/image_error.h"
#include "image/rle.h"

namespace tarvolix {

class StreamCursor {
 public:
  // `source` reads the image from its first byte; it must outlive the cursor.
  explicit StreamCursor(ByteSource& source) : source_(source), decoder_{&source} {}

  // Where the image is not what the load read, the calls below say why: the source's read
  // error (readFailed), or else imageChanged.

  // Reads the header; the reason when it is not the one the load read.
  [[nodiscard]] std::optional<ImageError> begin(const ImageHeader& header);
  // Skips forward to `target` (never back); the reason when the data ends first.
  [[nodiscard]] std::optional<ImageError> skipTo(std::uint64_t target);
  // Decodes up to `count` bytes into `into`; returns how many (fewer only at the end).
  std::size_t read(std::uint8_t* into, std::size_t count);
  // Decodes exactly `count` bytes into `into`; the reason when the data ends first.
  [[nodiscard]] std::optional<ImageError> readAll(std::uint8_t* into, std::size_t count);
  // Decodes `count` bytes and hands them to `drain` in pieces; writeFailed with its error
  // when `drain` fails, or the reason the data ended first.
  [[nodiscard]] std::optional<ImageError> copy(std::uint64_t count, DrainFunction drain,
                                               void* context);
  // The same, but a run of at least `minimumHole` zero bytes that the data holds as repeats
  // goes to `hole` as its length instead (writeFailed too when `hole` fails): the writer of a
  // sparse file leaves it unwritten.
  [[nodiscard]] std::optional<ImageError> copyLeavingHoles(std::uint64_t count, DrainFunction drain,
                                                           HoleFunction hole,
                                                           std::uint64_t minimumHole,
                                                           void* context);
  // True when the data ends here.
  bool atEnd();

 private:
  ImageError ended() const;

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
