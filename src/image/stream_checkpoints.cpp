// Noting checkpoints in one pass over the stream, and decoding a range from what was decoded
// ahead, from the nearest checkpoint or from a reader that stopped before it.
#include "image/stream_checkpoints.h"

#include <algorithm>
#include <cstring>

namespace tarvolix {

// Makes a run-length encoded stream seekable by saving the decoder's state at intervals in one
// counting pass and resuming from those states later. A CheckpointedStream keeps several readers,
// each a file position, source and decoder that restartAt sets together. A read takes what it can
// from the bytes decoded ahead, then has readerFor pick a reader, which decodes without output up
// to the wanted offset. decodeAhead moves the last read's reader on, relying on the last_ and
// lastEnd_ that read left.
std::optional<ImageError> noteCheckpoints(ByteSource& image, const ImageHeader& header,
                                          std::optional<std::uint64_t> length,
                                          std::vector<StreamCheckpoint>& checkpoints,
                                          std::uint64_t spacing) {
  checkpoints.clear();
  ImageHeader again;
  if (image.take(again.data(), again.size()) != again.size() || again != header) {
    if (image.error != 0) return ImageError{ImageErrorKind::readFailed, 0, 0, image.error};
    return ImageError{ImageErrorKind::imageChanged};
  }
  RleDecoder decoder{&image};
  std::uint64_t decoded = 0;
  for (;;) {
    if (decoder.remaining != RleDecoder::kEnded) {
      checkpoints.push_back({decoded, image.position(), decoder.remaining, decoder.runByte});
    }
    // Needs a spacing of at least 1, as a step that falls short is the only way out of the loop.
    auto step = static_cast<std::size_t>(std::min<std::uint64_t>(spacing, 1u << 30));
    std::size_t got = decoder.produce(nullptr, step);
    decoded += got;
    if (got < step) break;
  }
  // Tested before the length: a failed read also leaves the count short and would pass for a
  // changed image.
  if (image.error != 0) return ImageError{ImageErrorKind::readFailed, 0, 0, image.error};
  // A stream of another length is another image than the one loaded.
  if (length && decoded != *length) return ImageError{ImageErrorKind::imageChanged};
  return std::nullopt;
}

int fillFromReadAt(void* self, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
  auto& file = *static_cast<ReadAtFile*>(self);
  got = 0;
  if (file.next >= file.end) return 0;
  // With next at 100 and end at 130, a capacity of 64 becomes 30. The test above keeps the
  // subtraction from wrapping.
  capacity = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, file.end - file.next));
  int error = file.readAt(file.context, file.next, into, capacity, got);
  if (error != 0) {
    file.error = error;
    got = 0;
    return error;
  }
  file.next += got;
  return 0;
}

void restartAt(ByteSource& source, ReadAtFile& file, RleDecoder& decoder,
               const StreamCheckpoint& at, std::size_t bufferSize) {
  if (source.buffer.size == 0) source = callbackSource(fillFromReadAt, &file, bufferSize);
  source.fill = fillFromReadAt;
  source.context = &file;
  source.error = 0;
  // An empty buffer makes the next take fill from at.input, so the source's position and file.next
  // must both be set to it.
  source.bufferStart = source.buffer.bytes;
  source.next = source.bufferStart;
  source.end = source.bufferStart;
  source.consumedBeforeBuffer = at.input;
  file.next = at.input;
  file.error = 0;
  decoder = RleDecoder{&source};
  // A checkpoint can fall inside a group, so the rest of that group is restored too.
  decoder.remaining = at.remaining;
  decoder.runByte = at.runByte;
}

CheckpointedStream::CheckpointedStream(std::vector<StreamCheckpoint> checkpoints,
                                       ReadAtFunction readAt, void* context)
    : checkpoints_(std::move(checkpoints)), readAt_(readAt), context_(context) {
  // Keeps the list from being empty, which readerFor needs to step back from its search result.
  if (checkpoints_.empty()) checkpoints_.push_back({0, kHeaderSize, 0, 0});
}

void CheckpointedStream::start(Reader& reader, const StreamCheckpoint& checkpoint) {
  reader.file.readAt = readAt_;
  reader.file.context = context_;
  // The source points to reader.file and the decoder to reader.source, so a started reader must
  // stay at its address.
  restartAt(reader.source, reader.file, reader.decoder, checkpoint, kBufferSize);
  reader.decoded = checkpoint.decoded;
  reader.started = true;
}

CheckpointedStream::Reader& CheckpointedStream::readerFor(std::uint64_t at) {
  auto after = std::upper_bound(
      checkpoints_.begin(), checkpoints_.end(), at,
      [](std::uint64_t offset, const StreamCheckpoint& point) { return offset < point.decoded; });
  const StreamCheckpoint& nearest = *(after - 1);
  // The reader that stands closest before `at`, if it is no farther than the checkpoint.
  Reader* best = nullptr;
  for (Reader& reader : readers_) {
    // With checkpoints at 65536 and 131072 and `at` 70000, a reader at 69000 goes on, but one at
    // 60000 does not: the checkpoint leaves only 4464 bytes to discard.
    if (reader.started && reader.decoded <= at && reader.decoded >= nearest.decoded &&
        (best == nullptr || reader.decoded > best->decoded)) {
      best = &reader;
    }
  }
  if (best == nullptr) {
    best =
        &*std::min_element(readers_.begin(), readers_.end(), [](const Reader& a, const Reader& b) {
          // Readers not started go first, then the one unused for longest.
          return !a.started || (b.started && a.lastUse < b.lastUse);
        });
    start(*best, nearest);
  }
  best->lastUse = ++uses_;
  return *best;
}

std::size_t CheckpointedStream::read(std::uint64_t at, std::uint8_t* into, std::size_t count) {
  error_ = 0;
  std::size_t done = 0;
  if (count > 0 && at >= aheadStart_ && at < aheadStart_ + aheadLength_) {
    auto from = static_cast<std::size_t>(at - aheadStart_);
    // With 500 bytes ahead from 1000, a read of 800 at 1200 takes 300 here and decodes 500 from
    // 1500.
    done = std::min(count, aheadLength_ - from);
    std::memcpy(into, ahead_.get() + from, done);
    lastEnd_ = at + done;
    if (done == count) return count;
    at += done;
    into += done;
    count -= done;
  }
  Reader& reader = readerFor(at);
  last_ = &reader;
  while (reader.decoded < at) {
    auto step = static_cast<std::size_t>(std::min<std::uint64_t>(at - reader.decoded, 1u << 30));
    std::size_t got = reader.decoder.produce(nullptr, step);
    reader.decoded += got;
    if (got < step) {
      // The data ended (or could not be read) before `at`: start afresh next time.
      reader.started = false;
      error_ = reader.file.error;
      return done;
    }
  }
  std::size_t got = reader.decoder.produce(into, count);
  reader.decoded += got;
  // A retired reader is never continued, so a later read tries again from a checkpoint.
  if (got < count) reader.started = false;
  error_ = reader.file.error;
  lastEnd_ = reader.decoded;
  return done + got;
}

bool CheckpointedStream::decodeAhead() {
  Reader* reader = last_;
  if (reader == nullptr || !reader->started) return false;
  std::uint64_t end = aheadStart_ + aheadLength_;
  if (aheadLength_ > 0 && reader->decoded == end && lastEnd_ >= aheadStart_ && lastEnd_ <= end) {
    // The last read took from what was decoded ahead, whose reader stands at its end: what
    // it took goes, the rest stays.
    auto taken = static_cast<std::size_t>(lastEnd_ - aheadStart_);
    // The two ranges may overlap, which rules out memcpy.
    std::memmove(ahead_.get(), ahead_.get() + taken, aheadLength_ - taken);
    aheadLength_ -= taken;
    aheadStart_ = lastEnd_;
  } else if (reader->decoded == lastEnd_) {
    aheadStart_ = lastEnd_;
    aheadLength_ = 0;
  } else {
    return false;
  }
  if (aheadLength_ >= kAheadSize) return false;
  if (!ahead_) ahead_.reset(new std::uint8_t[kAheadSize]);
  std::size_t piece = std::min(kAheadPiece, kAheadSize - aheadLength_);
  // Appending keeps the reader at the end of the bytes held, which the first case above tests for.
  std::size_t got = reader->decoder.produce(ahead_.get() + aheadLength_, piece);
  reader->decoded += got;
  aheadLength_ += got;
  if (got < piece) {
    // The end of the data, or a read error, which the read that meets it reports.
    reader->started = false;
    error_ = 0;
    return false;
  }
  return aheadLength_ < kAheadSize;
}

}  // namespace tarvolix
