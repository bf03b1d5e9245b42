// Writes record streams and whole images from descriptions in code, and describes the
// sample image that the project ships.
#include "image_builder.h"

#include <algorithm>
#include <cstdio>

#include "image/byte_stream.h"
#include "image/rle.h"

namespace tarvolix {

Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The file is closed even after a short write, and a failing fclose counts as a failure because
// buffered bytes may reach the disk only then. Empty contents succeed and leave an empty file.
bool writeWhole(const char* name, const Bytes& bytes) {
  std::FILE* out = std::fopen(name, "wb");
  bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out != nullptr && std::fclose(out) != 0) written = false;
  if (!written) std::perror(name);
  return written;
}

// Low byte first: 0x1234 is written as 34 12.
StreamBuilder& StreamBuilder::u16(std::uint16_t value) {
  bytes.push_back(value & 0xFF);
  bytes.push_back(value >> 8);
  return *this;
}

StreamBuilder& StreamBuilder::u32(std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(value >> shift & 0xFF);
  return *this;
}

// `more` must not be this builder's own `bytes`, since a vector cannot insert a range of itself.
StreamBuilder& StreamBuilder::raw(const Bytes& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return *this;
}

// A count of units, then the high bytes of all units, then their low bytes: "ab" becomes 02 00, 00
// 00, 61 62. The count has 16 bits, so a name may have at most 65535 units.
StreamBuilder& StreamBuilder::name(std::u16string_view units) {
  u16(static_cast<std::uint16_t>(units.size()));
  for (char16_t unit : units) bytes.push_back(unit >> 8);
  for (char16_t unit : units) bytes.push_back(unit & 0xFF);
  return *this;
}

StreamBuilder& StreamBuilder::start(std::u16string_view startName) {
  return code(RecordCode::start).name(startName);
}

// Opens a level: the records that follow lie inside this folder until the matching up().
StreamBuilder& StreamBuilder::folder(std::u16string_view folderName) {
  return code(RecordCode::folder).name(folderName);
}

// Stops before the contents' size, so a caller can go on with a size and bytes of its own, as
// file() does.
StreamBuilder& StreamBuilder::fileHead(std::u16string_view fileName, std::uint32_t attributes,
                                       std::array<FileTime, 3> times) {
  code(RecordCode::file).name(fileName).u32(attributes);
  // Lower half first, which makes each time eight little-endian bytes.
  for (FileTime time : times) u32(static_cast<std::uint32_t>(time)).u32(time >> 32);
  return *this;
}

StreamBuilder& StreamBuilder::file(std::u16string_view fileName, const Bytes& contents,
                                   std::uint32_t attributes, std::array<FileTime, 3> times) {
  return fileHead(fileName, attributes, times)
      .u32(static_cast<std::uint32_t>(contents.size()))
      .raw(contents);
}

StreamBuilder& StreamBuilder::up() {
  return code(RecordCode::up);
}

// The second string is written even when empty, and then takes the two bytes of its zero count.
StreamBuilder& StreamBuilder::registryKey(std::u16string_view keyName, std::u16string_view second) {
  return code(RecordCode::registryKey).name(keyName).name(second);
}

StreamBuilder& StreamBuilder::registrySubkey(std::u16string_view keyName,
                                             std::u16string_view second) {
  return code(RecordCode::registrySubkey).name(keyName).name(second);
}

StreamBuilder& StreamBuilder::registryValue(std::u16string_view valueName, std::uint32_t type,
                                            const Bytes& data) {
  return code(RecordCode::registryValue)
      .name(valueName)
      .u32(type)
      .u32(static_cast<std::uint32_t>(data.size()))
      .raw(data);
}

// `rest` gets no length in front, so the caller has to supply everything that follows the name in
// its exact layout.
StreamBuilder& StreamBuilder::database(std::u16string_view databaseName, const Bytes& rest) {
  return code(RecordCode::database).name(databaseName).raw(rest);
}

// The sixteen bytes are not counted here; the caller must pass that many.
StreamBuilder& StreamBuilder::table(std::u16string_view tableName, const Bytes& sixteenBytes) {
  return code(RecordCode::table).name(tableName).raw(sixteenBytes);
}

ImageHeader makeHeader() {
  ImageHeader header{};
  // A fixed filler, 3, 10, 17 and so on modulo 256, so every call gives the same header and
  // neighbouring bytes differ.
  for (std::size_t i = 0; i < header.size(); ++i) header[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const char16_t signature[] = u"Casio";
  // Written over the filler, hence after it: five units, low byte first, without a closing zero.
  for (std::size_t i = 0; i < 5; ++i) {
    header[kSignatureOffset + 2 * i] = signature[i] & 0xFF;
    header[kSignatureOffset + 2 * i + 1] = signature[i] >> 8;
  }
  return header;
}

Bytes encodeStream(const Bytes& stream) {
  Bytes out;
  ByteSink sink = memorySink(&out);
  RleEncoder encoder{&sink};
  encoder.write(stream.data(), stream.size());
  // The encoder writes into the sink, so it is flushed first; the other way round, its last group
  // could miss the sink's flush and be absent from `out`.
  encoder.flush();
  sink.flush();
  return out;
}

Bytes encodeImage(const Bytes& stream, const ImageHeader& header) {
  Bytes image(header.begin(), header.end());
  Bytes encoded = encodeStream(stream);
  image.insert(image.end(), encoded.begin(), encoded.end());
  return image;
}

// Stores the stream without compressing it, in groups of up to 128 bytes behind a control byte of
// 256 - count. A stream of 300 bytes gives groups of 128, 128 and 44 with controls 128, 128 and
// 212. An empty stream leaves just the header.
Bytes encodeImageLiterally(const Bytes& stream, const ImageHeader& header) {
  Bytes image(header.begin(), header.end());
  for (std::size_t at = 0; at < stream.size(); at += 128) {
    std::size_t count = std::min<std::size_t>(128, stream.size() - at);
    image.push_back(static_cast<std::uint8_t>(256 - count));
    image.insert(image.end(), stream.begin() + at, stream.begin() + at + count);
  }
  return image;
}

// Adds no closing zero; a caller that needs one puts it in the text.
Bytes utf16Bytes(std::u16string_view text) {
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(unit & 0xFF);
    bytes.push_back(unit >> 8);
  }
  return bytes;
}

Bytes sampleStream() {
  // 2024-05-01 09:30:00 UTC, and a second stamp a day and a bit later.
  const FileTime may1 = 133590294000000000;
  // File times count 100 nanoseconds, so this adds 86400 seconds and then 37 more.
  const FileTime may2 = may1 + 864000000000 + 37 * 10000000;
  const std::array<FileTime, 3> stamps = {may1, may2, may2};
  StreamBuilder stream;
  // Each folder() needs its up(): the pair after blank.bmp closes Photos and My Documents, the
  // last pair Windows and the root.
  stream.start()
      .folder(u"\\")
      .folder(u"My Documents")
      .file(u"memo.txt", bytesOf("Shopping: milk, eggs, rice.\r\nCall the office at 10.\r\n"), 0x20,
            stamps)
      .file(u"empty.txt", {}, 0x21, stamps)
      .file(u"日記.txt", bytesOf("2024-05-01: sunny.\r\n"), 0x20, stamps)
      .folder(u"Photos")
      .file(u"blank.bmp", Bytes(600, 0), 0x20, stamps)
      .up()
      .up()
      .folder(u"Windows")
      .file(u"readme.txt", bytesOf("Windows folder of the handheld.\r\n"), 0x07, stamps)
      .up()
      .up();
  // The strings with zeros inside are given their length, 5 units or 10 bytes, because a literal
  // alone would stop at the first zero. The database comes last, as its raw bytes carry no length.
  stream.registryKey(u"HKEY_LOCAL_MACHINE", u"")
      .registrySubkey(u"Software", u"")
      .registryValue(u"Owner", 1, utf16Bytes(std::u16string(u"Taro\0", 5)))
      .registryValue(u"Flags", 3, Bytes{0x01, 0x02, 0x03})
      .registryValue(u"Count", 4, Bytes{0xFE, 0xFF, 0xFF, 0xFF})
      .registryValue(u"Paths", 7, utf16Bytes(std::u16string(u"A\0B\0\0", 5)))
      .up()
      .up()
      .registryKey(u"HKEY_CURRENT_USER", u"")
      .registryValue(u"Language", 4, Bytes{0x11, 0x04, 0x00, 0x00})
      .up()
      .database(u"Contacts", Bytes{0x01, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00})
      .raw(bytesOf("record: Yamada Hanako"));
  return stream.bytes;
}

// Finds where ranges of the decoded stream lie in the image file. `starts` and `ends` go in pairs
// and count decoded bytes after the header; each end is exclusive and at least 1, and the image
// must hold at least one group.
std::vector<CompressedSpan> compressedSpans(const Bytes& image,
                                            const std::vector<std::uint64_t>& starts,
                                            const std::vector<std::uint64_t>& ends) {
  // Every group: its file offset, its end, and the decoded bytes before it.
  struct Group {
    std::uint64_t at, end, decoded, length;
  };
  std::vector<Group> groups;
  std::uint64_t decoded = 0;
  for (std::size_t at = kHeaderSize; at < image.size();) {
    std::uint8_t control = image[at];
    if (control == 0) break;
    // A control from 128 up precedes 256 - control literal bytes: 212 means 44 bytes decoded and
    // 45 in the file. One from 1 to 127 repeats the next byte control + 1 times: 9 means 10 bytes
    // decoded from 2. Zero ends the walk.
    std::uint64_t length = control >= 128 ? 256u - control : control + 1u;
    std::size_t used = control >= 128 ? 1 + (256u - control) : 2;
    // The end is capped for an image cut off within its last group.
    groups.push_back({at, std::min<std::uint64_t>(at + used, image.size()), decoded, length});
    decoded += length;
    at += used;
  }
  auto groupOf = [&](std::uint64_t offset) {
    // Finds the first group that begins after the offset and steps back one. With groups beginning
    // at 0, 10 and 54, offsets 10 and 53 both give the second.
    auto it = std::upper_bound(groups.begin(), groups.end(), offset,
                               [](std::uint64_t o, const Group& g) { return o < g.decoded; });
    return *(it - 1);
  };
  std::vector<CompressedSpan> spans;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // The end is looked up by the range's last byte: for 10 to 54 above, 54 itself would bring in
    // the third group. Spans cover whole groups, so neighbouring ranges may share one.
    spans.push_back({groupOf(starts[i]).at, groupOf(ends[i] - 1).end});
  }
  return spans;
}

}  // namespace tarvolix
