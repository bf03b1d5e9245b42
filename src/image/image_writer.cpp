// Writes the model back as an image: the header raw, then the tree as a depth-first record
// stream with the Up records between folders, then the tail unchanged, all run-length coded.
// Contents and the tail stream from where they lie: the loaded image or the caller's source.
#include "image/image_writer.h"

#include <string>
#include <vector>

#include "image/paths.h"
#include "image/rle.h"
#include "image/stream_cursor.h"

namespace tarvolix {

namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(value >> shift & 0xFF);
}

int encode(void* encoder, const std::uint8_t* bytes, std::size_t count) {
  static_cast<RleEncoder*>(encoder)->write(bytes, count);
  return static_cast<RleEncoder*>(encoder)->sink->error;
}

int encodeZeros(void* encoder, std::uint64_t count) {
  static_cast<RleEncoder*>(encoder)->writeRun(0, count);
  return static_cast<RleEncoder*>(encoder)->sink->error;
}

// Feeds the encoder each file's contents and the tail from where they lie.
struct Contents {
  RleEncoder& encoder;
  ByteSource* loaded;    // the loaded image from its first byte, when anything lies in it
  StreamCursor* cursor;  // over `loaded`
  ContentsSource* supplied;

  std::optional<ImageError> fromImage(std::uint64_t offset, std::uint64_t count) {
    std::optional<ImageError> error = cursor->skipTo(offset);
    if (!error) error = cursor->copy(count, encode, &encoder);
    // A failing write is the sink's to report; anything else means the image is not the
    // one the load read.
    if (error && error->kind == ImageErrorKind::writeFailed) return std::nullopt;
    return error;
  }

  // The source must hand over exactly the bytes it held when the entry was given them.
  std::optional<ImageError> fromSource(const Entry& entry) {
    if (supplied == nullptr) return ImageError{ImageErrorKind::sourceOpenFailed};
    // Zeros the source knows of without reading them (holes) are encoded without a buffer.
    std::optional<ImageError> error =
        supplied->copyOf(entry, ContentsDrain{encode, encodeZeros, 1, &encoder});
    // As for the image, a failing write is the sink's to report.
    if (error && error->kind == ImageErrorKind::writeFailed) return std::nullopt;
    return error;
  }

  std::optional<ImageError> of(const Entry& entry) {
    if (entry.size <= 0) return std::nullopt;
    auto size = static_cast<std::size_t>(entry.size);
    switch (entry.origin) {
      case Origin::image:
        return fromImage(entry.imageOffset, size);
      case Origin::supplied:
        return fromSource(entry);
      case Origin::memory:
        break;
    }
    encoder.write(entry.data.get(), size);
    return std::nullopt;
  }
};

// Walks the table as the writer does. With contents it writes the records; without them it
// only checks that every entry can be written where it stands and reads back unchanged, and
// that the contents that lie in the loaded image come in the order they lie there.
std::optional<ImageError> walkTree(const EntryTable& table, Contents* contents,
                                   const SaveProgress& progress = {}) {
  std::uint64_t imageEnd = 0;  // where the last contents taken from the image end
  static const std::uint8_t kUp[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::u16string openFolder;
  std::vector<std::uint8_t> head;
  std::span<const Entry> entries = table.entries();
  for (std::size_t i = 0; i <= entries.size(); ++i) {
    bool lastPass = i == entries.size();
    std::u16string_view path = lastPass ? std::u16string_view() : entries[i].path;
    std::size_t end = path.size();
    if (end > 0 && path.back() == u'\\') --end;
    std::size_t prefix = end == 0 ? 0 : parentPathLength(path);
    std::u16string_view name = end == 0 ? path : path.substr(prefix, end - prefix);

    while (openFolder.size() > prefix) {
      if (contents != nullptr) contents->encoder.write(kUp, sizeof kUp);
      stripLastComponent(openFolder);
    }
    if (lastPass) break;

    const Entry& entry = entries[i];
    std::u16string readBack = openFolder + std::u16string(name);
    if (entry.isFolder() && (name.empty() || name.back() != u'\\')) readBack += u'\\';
    if (openFolder.size() != prefix || readBack != path || name.size() > kMaxPathUnits) {
      return ImageError{ImageErrorKind::tableOutOfOrder};
    }
    // The save reads the loaded image once, forwards.
    if (entry.isFile() && entry.origin == Origin::image) {
      if (entry.imageOffset < imageEnd) return ImageError{ImageErrorKind::tableOutOfOrder};
      imageEnd = entry.imageOffset + static_cast<std::uint64_t>(entry.size);
    }
    if (contents != nullptr) {
      head.clear();
      putU32(head, static_cast<std::uint32_t>(entry.type));
      head.push_back(name.size() & 0xFF);
      head.push_back(name.size() >> 8 & 0xFF);
      for (char16_t unit : name) head.push_back(unit >> 8);
      for (char16_t unit : name) head.push_back(unit & 0xFF);
      if (entry.isFile()) {
        putU32(head, entry.attributes);
        for (FileTime time : entry.times) {
          putU32(head, static_cast<std::uint32_t>(time));
          putU32(head, static_cast<std::uint32_t>(time >> 32));
        }
        putU32(head, static_cast<std::uint32_t>(entry.size));
      }
      contents->encoder.write(head.data(), head.size());
      if (entry.isFile()) {
        if (auto error = contents->of(entry)) {
          error->entry = i;
          return error;
        }
        // Once the sink has failed nothing more reaches it: its error is the save's, and no
        // later file is read for nothing.
        if (int failed = contents->encoder.sink->error) {
          return ImageError{ImageErrorKind::writeFailed, 0, 0, failed};
        }
        if (progress.fileWritten != nullptr) {
          progress.fileWritten(progress.context, static_cast<std::uint64_t>(entry.size));
        }
      }
    }
    if (entry.isFolder()) openFolder = path;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageError> checkTableOrder(const EntryTable& table) {
  return walkTree(table, nullptr);
}

std::optional<ImageError> saveImage(const Image& image, ByteSource* loaded, ByteSink& sink,
                                    ContentsSource* supplied, const SaveProgress& progress) {
  // Checked first, so that a table out of order leaves the sink empty.
  if (auto error = checkTableOrder(image.table)) return error;
  bool fromImage = image.tail.origin == Origin::image;
  for (const Entry& entry : image.table) {
    fromImage = fromImage || (entry.isFile() && entry.origin == Origin::image);
  }
  std::optional<StreamCursor> cursor;
  if (fromImage) {
    if (loaded == nullptr) return ImageError{ImageErrorKind::imageChanged};
    cursor.emplace(*loaded);
    if (auto error = cursor->begin(image.header)) return error;
  }
  RleEncoder encoder{&sink};
  Contents contents{encoder, loaded, cursor ? &*cursor : nullptr, supplied};
  sink.put(image.header.data(), image.header.size());
  static const std::uint8_t kStart[6] = {0x01, 0, 0, 0, 0, 0};  // Start, empty name
  encoder.write(kStart, sizeof kStart);
  if (auto error = walkTree(image.table, &contents, progress)) return error;
  const TailBlob& tail = image.tail;
  if (tail.origin == Origin::image) {
    if (auto error = contents.fromImage(tail.imageOffset, tail.imageLength)) return error;
    // The tail runs to the end of the data.
    if (sink.error == 0 && !cursor->atEnd()) return ImageError{ImageErrorKind::imageChanged};
  } else if (!tail.bytes.empty()) {
    encoder.write(tail.bytes.data(), tail.bytes.size());
  }
  encoder.flush();
  sink.flush();
  if (sink.error != 0) return ImageError{ImageErrorKind::writeFailed, 0, 0, sink.error};
  return std::nullopt;
}

}  // namespace tarvolix
