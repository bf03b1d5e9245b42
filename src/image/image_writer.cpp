// Writes the model back as an image: the header raw, then the tree as a depth-first record
// stream with the Up records between folders, then the tail unchanged, all run-length coded.
#include "image/image_writer.h"

#include <string>
#include <vector>

#include "image/paths.h"
#include "image/rle.h"

namespace tarvolix {

namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(value >> shift & 0xFF);
}

// Walks the table as the writer does. With an encoder it writes the records; without one it
// only checks that every entry can be written where it stands and reads back unchanged.
std::optional<ImageError> walkTree(const EntryTable& table, RleEncoder* encoder) {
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
      if (encoder != nullptr) encoder->write(kUp, sizeof kUp);
      stripLastComponent(openFolder);
    }
    if (lastPass) break;

    const Entry& entry = entries[i];
    std::u16string readBack = openFolder + std::u16string(name);
    if (entry.isFolder() && (name.empty() || name.back() != u'\\')) readBack += u'\\';
    if (openFolder.size() != prefix || readBack != path || name.size() > kMaxPathUnits) {
      return ImageError{ImageErrorKind::tableOutOfOrder};
    }
    if (encoder != nullptr) {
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
      encoder->write(head.data(), head.size());
      if (entry.isFile() && entry.size > 0) {
        encoder->write(entry.data.get(), static_cast<std::size_t>(entry.size));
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

std::optional<ImageError> saveImage(const Image& image, ByteSink& sink) {
  // Checked first, so that a table out of order leaves the sink empty.
  if (auto error = checkTableOrder(image.table)) return error;
  RleEncoder encoder{&sink};
  sink.put(image.header.data(), image.header.size());
  static const std::uint8_t kStart[6] = {0x01, 0, 0, 0, 0, 0};  // Start, empty name
  encoder.write(kStart, sizeof kStart);
  if (auto error = walkTree(image.table, &encoder)) return error;
  if (!image.tail.bytes.empty()) encoder.write(image.tail.bytes.data(), image.tail.bytes.size());
  encoder.flush();
  sink.flush();
  if (sink.error != 0) return ImageError{ImageErrorKind::writeFailed, 0, 0, sink.error};
  return std::nullopt;
}

}  // namespace tarvolix
