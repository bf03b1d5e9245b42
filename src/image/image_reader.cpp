// Reads an image: checks the header signature, decodes the tree records into the entry table
// and notes where each file's contents and the tail lie in the decoded stream, keeping neither.
#include "image/image_reader.h"

#include <algorithm>
#include <cstring>

#include "image/paths.h"
#include "image/record_fields.h"
#include "image/rle.h"
#include "image/stream_checkpoints.h"
#include "image/stream_cursor.h"

namespace tarvolix {

namespace {

constexpr std::uint8_t kSignature[10] = {'C', 0, 'a', 0, 's', 0, 'i', 0, 'o', 0};

struct Reader {
  ByteSource& source;
  RleDecoder decoder;
  Image& image;
  std::size_t holdTailUpTo;  // a tail up to this long is kept in the model
  std::u16string currentPath;
  std::vector<Entry> entries;
  std::uint64_t decoded = 0;  // bytes of the record stream produced so far
  std::vector<StreamCheckpoint>* checkpoints = nullptr;  // noted on the way, where wanted
  std::uint64_t nextCheckpoint = 0;

  // The data ended early: a read error when the source met one, else the end of the data.
  ImageError ended() const {
    if (source.error != 0) return ImageError{ImageErrorKind::readFailed, 0, 0, source.error};
    return ImageError{ImageErrorKind::endOfData};
  }
  ImageError malformedHere() const {
    return ImageError{ImageErrorKind::malformed, source.position()};
  }

  std::size_t produce(std::uint8_t* into, std::size_t count) {
    if (checkpoints == nullptr) {
      std::size_t got = decoder.produce(into, count);
      decoded += got;
      return got;
    }
    // In steps that end where a checkpoint is due, each noted before the step from it.
    std::size_t total = 0;
    while (count > 0) {
      if (decoded == nextCheckpoint) {
        if (decoder.remaining != RleDecoder::kEnded) {
          checkpoints->push_back({decoded, source.position(), decoder.remaining, decoder.runByte});
        }
        nextCheckpoint += kCheckpointSpacing;
      }
      auto step =
          static_cast<std::size_t>(std::min<std::uint64_t>(count, nextCheckpoint - decoded));
      std::size_t got = decoder.produce(into == nullptr ? nullptr : into + total, step);
      decoded += got;
      total += got;
      count -= got;
      if (got < step) break;
    }
    return total;
  }
  bool readBytes(void* into, std::size_t count) {
    return produce(static_cast<std::uint8_t*>(into), count) == count;
  }
  bool skipBytes(std::size_t count) { return produce(nullptr, count) == count; }
  bool readU32(std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (!readBytes(bytes, 4)) return false;
    value = u32At(bytes);
    return true;
  }

  enum class NameRead { ok, ended, negative };
  // A count, then the high byte of every unit, then the low byte of every unit.
  NameRead readName(std::u16string& name) {
    std::uint8_t countBytes[2];
    if (!readBytes(countBytes, 2)) return NameRead::ended;
    std::int16_t count = nameCountAt(countBytes);
    if (count < 0) return NameRead::negative;
    std::vector<std::uint8_t> planes(2 * static_cast<std::size_t>(count));
    if (!readBytes(planes.data(), planes.size())) return NameRead::ended;
    nameFromPlanes(planes.data(), static_cast<std::size_t>(count), name);
    return NameRead::ok;
  }

  // The tail, from the code just read to the end of the data, is noted and skipped.
  std::optional<ImageError> readTail(std::uint32_t code) {
    TailBlob& tail = image.tail;
    tail.origin = Origin::image;
    tail.imageOffset = decoded - 4;
    if (holdTailUpTo > 0 && holdTail(code)) {
      tail.imageLength = decoded - tail.imageOffset;
      return source.error != 0 ? std::optional<ImageError>(ended()) : std::nullopt;
    }
    while (skipBytes(std::size_t{1} << 30)) {
    }
    tail.imageLength = decoded - tail.imageOffset;
    // A read error cuts the tail short: never take it as if it were whole.
    if (source.error != 0) return ended();
    return std::nullopt;
  }

  // Keeps the tail, from its code on, while it fits `holdTailUpTo`; false (and nothing kept)
  // when it is longer.
  bool holdTail(std::uint32_t code) {
    std::vector<std::uint8_t>& bytes = image.tail.bytes;
    bytes = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
             static_cast<std::uint8_t>(code >> 16), static_cast<std::uint8_t>(code >> 24)};
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    for (;;) {
      std::size_t had = bytes.size();
      bytes.resize(had + kPiece);
      std::size_t got = produce(bytes.data() + had, kPiece);
      bytes.resize(had + got);
      if (bytes.size() > holdTailUpTo) {
        std::vector<std::uint8_t>().swap(bytes);
        return false;
      }
      if (got < kPiece) break;
    }
    image.tail.origin = Origin::memory;
    return true;
  }

  std::optional<ImageError> readFileBody(Entry& entry) {
    std::uint8_t times[24];
    std::uint32_t size;
    if (!readU32(entry.attributes) || !readBytes(times, sizeof times) || !readU32(size)) {
      return ended();
    }
    for (std::size_t i = 0; i < 3; ++i) entry.times[i] = u64At(times + 8 * i);
    entry.size = static_cast<std::int32_t>(size);
    if (entry.size < 0) return malformedHere();
    // Two bytes of input decode to at most 128 bytes, and a group already begun to at most
    // 127 more. A larger size is cut off by the end of the data; skipping to that end now
    // spares decoding the size in vain, and finds how the data ends.
    std::uint64_t left = source.bytesLeft();
    if (left < std::uint64_t{1} << 32 && size > left * 64 + 128) {
      skipBytes(size);
      return ended();
    }
    // The contents are noted and skipped: whoever needs them reads them again.
    entry.origin = Origin::image;
    entry.imageOffset = decoded;
    return skipBytes(size) ? std::nullopt : std::optional<ImageError>(ended());
  }

  std::optional<ImageError> run() {
    std::size_t got = source.take(image.header.data(), kHeaderSize);
    if (got < kHeaderSize && source.error != 0) return ended();
    if (got < kSignatureOffset + sizeof kSignature ||
        std::memcmp(image.header.data() + kSignatureOffset, kSignature, sizeof kSignature) != 0) {
      return ImageError{ImageErrorKind::notAnImage};
    }
    if (got < kHeaderSize) return ended();
    decoder.source = &source;
    for (;;) {
      std::uint32_t rawCode;
      if (!readU32(rawCode)) return ended();
      auto code = static_cast<RecordCode>(rawCode);
      if (code == RecordCode::registryKey || code == RecordCode::database) {
        return readTail(rawCode);
      }
      if (code == RecordCode::up) {
        stripLastComponent(currentPath);
        continue;
      }
      if (entries.size() >= kMaxEntries) return ImageError{ImageErrorKind::tooManyEntries};

      std::u16string name;
      NameRead nameRead = readName(name);
      bool known =
          code == RecordCode::start || code == RecordCode::folder || code == RecordCode::file;
      // An unrecognised code is reported as such however its name turned out.
      if (!known) {
        return ImageError{ImageErrorKind::unknownRecord, source.position(),
                          static_cast<std::int32_t>(rawCode)};
      }
      if (nameRead == NameRead::ended) return ended();
      if (nameRead == NameRead::negative || name.size() > kMaxPathUnits) return malformedHere();
      if (code == RecordCode::start) continue;

      Entry entry;
      entry.type = code;
      if (code == RecordCode::folder) {
        std::u16string path = currentPath + name;
        if (name.empty() || name.back() != u'\\') path += u'\\';
        if (path.size() > kMaxPathUnits) return malformedHere();
        currentPath = path;
        entry.path = std::move(path);
      } else {
        entry.path = currentPath + name;
        if (entry.path.size() > kMaxPathUnits) return malformedHere();
      }
      if (entry.isFile()) {
        if (auto error = readFileBody(entry)) return error;
      }
      entries.push_back(std::move(entry));
    }
  }
};

}  // namespace

std::optional<ImageError> loadImage(ByteSource& source, Image& image, std::size_t holdTailUpTo,
                                    std::vector<StreamCheckpoint>* checkpoints) {
  Reader reader{source, RleDecoder{}, image, holdTailUpTo, {}, {}};
  if (checkpoints != nullptr) checkpoints->clear();
  reader.checkpoints = checkpoints;
  std::optional<ImageError> error = reader.run();
  // Data that ends inside a group is a copy cut short, not an image that ends early: the
  // complete records before the cut are kept, and the image says where it was cut.
  if (reader.decoder.cutAt && (!error || error->kind == ImageErrorKind::endOfData)) {
    image.cutAt = reader.decoder.cutAt;
    error.reset();
  }
  if (!error) image.table = EntryTable(std::move(reader.entries));
  return error;
}

std::optional<ImageError> holdContents(EntryTable& table, StreamCursor& cursor, std::size_t from,
                                       std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const Entry& entry = table[i];
    if (!entry.isFile() || entry.origin != Origin::image) continue;
    auto size = static_cast<std::size_t>(entry.size);
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size]);
    // The contents lie in table order, so one forward pass reads them all.
    std::optional<ImageError> error = cursor.skipTo(entry.imageOffset);
    if (!error) error = cursor.readAll(data.get(), size);
    if (error) return error;
    table.holdContents(i, std::move(data));
  }
  return std::nullopt;
}

std::optional<ImageError> holdContents(Image& image, ByteSource& loaded) {
  StreamCursor cursor(loaded);
  if (auto error = cursor.begin(image.header)) return error;
  if (auto error = holdContents(image.table, cursor, 0, image.table.size())) return error;
  TailBlob& tail = image.tail;
  if (tail.origin == Origin::image) {
    tail.bytes.resize(static_cast<std::size_t>(tail.imageLength));
    std::optional<ImageError> error = cursor.skipTo(tail.imageOffset);
    if (!error) error = cursor.readAll(tail.bytes.data(), tail.bytes.size());
    if (error) return error;
    tail.origin = Origin::memory;
  }
  return std::nullopt;
}

}  // namespace tarvolix
