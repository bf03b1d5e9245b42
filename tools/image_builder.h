// Builds images from a description in code, for the sample image, the tests and the
// benchmarks: a record stream written field by field, then a header and the encoder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/entry_table.h"

namespace tarvolix {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);

// The times of a file record unless a test gives its own.
constexpr std::array<FileTime, 3> kBuilderTimes = {0x01D0000000000000, 0x01D0000000000000,
                                                   0x01D0000000000000};
// Three times of zero.
constexpr std::array<FileTime, 3> kZeroTimes = {};

// A decoded record stream, written record by record.
struct StreamBuilder {
  Bytes bytes;

  StreamBuilder& u16(std::uint16_t value);
  StreamBuilder& u32(std::uint32_t value);
  StreamBuilder& raw(const Bytes& more);
  StreamBuilder& code(std::int32_t recordCode) {
    return u32(static_cast<std::uint32_t>(recordCode));
  }
  StreamBuilder& code(RecordCode recordCode) { return code(static_cast<std::int32_t>(recordCode)); }
  // A count, the high byte of every unit, the low byte of every unit.
  StreamBuilder& name(std::u16string_view units);

  StreamBuilder& start(std::u16string_view startName = u"");
  StreamBuilder& folder(std::u16string_view folderName);
  // A file record up to its size field: code, name, attributes and the three times.
  StreamBuilder& fileHead(std::u16string_view fileName, std::uint32_t attributes = 0x20,
                          std::array<FileTime, 3> times = kBuilderTimes);
  StreamBuilder& file(std::u16string_view fileName, const Bytes& contents,
                      std::uint32_t attributes = 0x20,
                      std::array<FileTime, 3> times = kBuilderTimes);
  StreamBuilder& up();
  StreamBuilder& registryKey(std::u16string_view keyName, std::u16string_view second);
  StreamBuilder& registrySubkey(std::u16string_view keyName, std::u16string_view second);
  StreamBuilder& registryValue(std::u16string_view valueName, std::uint32_t type,
                               const Bytes& data);
  StreamBuilder& database(std::u16string_view databaseName, const Bytes& rest = {});
  StreamBuilder& table(std::u16string_view tableName, const Bytes& sixteenBytes);
};

// A header with the signature and recognisable filler, so tests can see it kept.
ImageHeader makeHeader();

// The stream through the tool's own encoder, without a header.
Bytes encodeStream(const Bytes& stream);
// Header, then the stream through the tool's own encoder.
Bytes encodeImage(const Bytes& stream, const ImageHeader& header = makeHeader());
// Header, then the stream as plain literal groups: an encoding independent of the encoder.
Bytes encodeImageLiterally(const Bytes& stream, const ImageHeader& header = makeHeader());

// Writes `bytes` as the whole file `name`; says why on standard error when it cannot.
bool writeWhole(const char* name, const Bytes& bytes);

// Text as UTF-16LE bytes, for registry values.
Bytes utf16Bytes(std::u16string_view text);

// The decoded stream of the project's sample image.
Bytes sampleStream();

// Where a part of the decoded stream lies in an encoded image: from the file offset of the
// group that holds its first byte to the end of the group that holds its last (a group may
// hold the end of one record and the start of the next).
struct CompressedSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
// The spans of the decoded ranges [starts[i], ends[i]) (ascending, non-empty) in `image`.
std::vector<CompressedSpan> compressedSpans(const Bytes& image,
                                            const std::vector<std::uint64_t>& starts,
                                            const std::vector<std::uint64_t>& ends);

}  // namespace tarvolix
