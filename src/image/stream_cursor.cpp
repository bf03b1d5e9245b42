// The second pass over an image: the header compared with the one loaded, skips with the
// decoder's skipping read and copies in pieces of 64 KiB.
#include "image/stream_cursor.h"

#include <algorithm>
#include <cstring>

namespace tarvolix {

namespace {

std::optional<ImageError> drainFailed(int error) {
  return ImageError{ImageErrorKind::writeFailed, 0, 0, error};
}

}  // namespace

ImageError StreamCursor::ended() const {
  return secondPassFailure(source_);
}

// The new decoder starts right after the header, so offset_ counts decoded bytes from there, not
// bytes of the image file.
std::optional<ImageError> StreamCursor::begin(const ImageHeader& header) {
  ImageHeader again;
  if (source_.take(again.data(), again.size()) != again.size() || again != header) {
    return ended();
  }
  decoder_ = RleDecoder{&source_};
  offset_ = 0;
  return std::nullopt;
}

// A target at or before offset_ does nothing and reports no error, so callers have to ask for
// offsets in rising order.
std::optional<ImageError> StreamCursor::skipTo(std::uint64_t target) {
  while (offset_ < target) {
    auto step = static_cast<std::size_t>(std::min<std::uint64_t>(target - offset_, 1u << 30));
    std::size_t got = decoder_.produce(nullptr, step);
    offset_ += got;
    if (got < step) return ended();
  }
  return std::nullopt;
}

std::size_t StreamCursor::read(std::uint8_t* into, std::size_t count) {
  std::size_t got = decoder_.produce(into, count);
  offset_ += got;
  return got;
}

std::optional<ImageError> StreamCursor::readAll(std::uint8_t* into, std::size_t count) {
  if (read(into, count) != count) return ended();
  return std::nullopt;
}

// A count of 150000 goes out as pieces of 65536, 65536 and 18928 bytes. When the data ends early,
// the bytes decoded before the end are still drained before the reason is returned.
std::optional<ImageError> StreamCursor::copy(std::uint64_t count, DrainFunction drain,
                                             void* context) {
  if (count > 0 && !piece_) piece_.reset(new std::uint8_t[kPiece]);
  while (count > 0) {
    auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, kPiece));
    std::size_t got = read(piece_.get(), wanted);
    if (got > 0) {
      if (int error = drain(context, piece_.get(), got)) return drainFailed(error);
    }
    if (got < wanted) return ended();
    count -= got;
  }
  return std::nullopt;
}

// Literal bytes and short zero runs gather in the piece, which is drained when it is full, before
// a hole and at the end, so output keeps the stream's order. With minimumHole 4096, 100 literal
// bytes, 50 repeated zeros, 20 literal bytes and 5000 repeated zeros become one drain of 170 bytes
// and a hole of 5000.
std::optional<ImageError> StreamCursor::copyLeavingHoles(std::uint64_t count, DrainFunction drain,
                                                         HoleFunction hole,
                                                         std::uint64_t minimumHole, void* context) {
  if (count > 0 && !piece_) piece_.reset(new std::uint8_t[kPiece]);
  std::size_t held = 0;  // decoded bytes in the piece, not yet drained
  int drainError = 0;
  auto drainHeld = [&] {
    if (held > 0) drainError = drain(context, piece_.get(), held);
    held = 0;
    return drainError == 0;
  };
  while (count > 0) {
    // The cap also splits holes: a zero run of 3 GiB reaches hole as three calls of 1 GiB.
    auto limit = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 30));
    if (std::size_t zeros = decoder_.skipZeroRun(limit)) {
      offset_ += zeros;
      count -= zeros;
      if (zeros >= minimumHole) {
        if (!drainHeld()) return drainFailed(drainError);
        if (int error = hole(context, zeros)) return drainFailed(error);
        continue;
      }
      // A short run is written as it is.
      while (zeros > 0) {
        // A run may cross pieces: with 65000 bytes held, 536 of 1000 zeros fill this piece and 464
        // begin the next.
        std::size_t some = std::min(zeros, kPiece - held);
        std::memset(piece_.get() + held, 0, some);
        held += some;
        zeros -= some;
        // A full piece has to be emptied at once: the next decode would otherwise ask for 0 bytes,
        // and its result of 0 would pass for the end of the data.
        if (held == kPiece && !drainHeld()) return drainFailed(drainError);
      }
      continue;
    }
    auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, kPiece - held));
    std::size_t got = decoder_.produceUntilZeroRun(piece_.get() + held, wanted);
    offset_ += got;
    count -= got;
    held += got;
    // Fewer bytes than wanted may only mean that a zero run follows. None at all means the end,
    // because skipZeroRun has just found no such run here.
    if (got == 0) {  // the data ended
      if (!drainHeld()) return drainFailed(drainError);
      return ended();
    }
    if (held == kPiece && !drainHeld()) return drainFailed(drainError);
  }
  if (!drainHeld()) return drainFailed(drainError);
  return std::nullopt;
}

// The byte it looks at is consumed and offset_ does not count it, so this check belongs after the
// last read or skip.
bool StreamCursor::atEnd() {
  std::uint8_t next;
  return decoder_.produce(&next, 1) == 0;
}

ImageError secondPassFailure(const ByteSource& source) {
  // A failed read also makes the data look short or different, so the source's error is asked
  // first.
  if (source.error != 0) return ImageError{ImageErrorKind::readFailed, 0, 0, source.error};
  return ImageError{ImageErrorKind::imageChanged};
}

}  // namespace tarvolix
