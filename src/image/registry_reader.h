// The registry part of an image's tail, read record by record: keys and subkeys opened and
// closed like folders, their values and tables, up to the first database record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "image/byte_stream.h"
#include "image/format.h"
#include "image/image_error.h"

namespace tarvolix {

struct RegistryRecord {
  // A key, subkey, value, table or database; up for the Up record that ends the registry
  // where the tail ends.
  RecordCode code = RecordCode::up;
  std::u16string name;
  std::uint64_t nameAt = 0;  // where the name's count lies in the tail
  // A value's or table's path (the open key's and the name), a database's (with a final
  // backslash); for a key, see openKey().
  std::u16string path;
};

struct RegistryValueHead {
  std::uint32_t type = 0;
  std::int32_t length = 0;  // of the data that follows, never negative
  std::uint64_t lengthAt = 0;
};

// Every part is checked whole against the tail's length and the 4,095-unit limits before it
// is handed on, so a malformed tail ends the reading cleanly after the last good part. The
// positions of the errors are offsets in the tail.
class RegistryReader {
 public:
  // `tail` reads the tail from its first byte; its inputSize is the tail's length.
  explicit RegistryReader(ByteSource& tail) : tail_(tail) {}

  // The next record with its name, past the Up records that close keys.
  [[nodiscard]] std::optional<ImageError> next(RegistryRecord& record);
  // The rest of a key or subkey record: its second string, which begins at `secondAt`. The
  // key is then open, its path keyPath().
  [[nodiscard]] std::optional<ImageError> openKey(const RegistryRecord& record,
                                                  std::u16string& second, std::uint64_t& secondAt);
  // The rest of a value record, in two steps: its type and length, then its data, of which
  // the first `kept` bytes (at most the length) go to `into` and the rest is skipped.
  [[nodiscard]] std::optional<ImageError> valueHead(RegistryValueHead& head);
  [[nodiscard]] std::optional<ImageError> valueData(const RegistryValueHead& head,
                                                    std::uint8_t* into, std::size_t kept);
  // Or the data a piece at a time: the next `count` bytes of it (the pieces together being
  // the length) to `into`.
  [[nodiscard]] std::optional<ImageError> valueBytes(const RegistryValueHead& head,
                                                     std::uint8_t* into, std::size_t count);
  // The rest of a table record.
  [[nodiscard]] std::optional<ImageError> tableBytes(std::uint8_t (&bytes)[kTableRecordBytes]);

  // The path of the open key: each key's name followed by a backslash.
  const std::u16string& keyPath() const { return keyPath_; }
  // The tail ended before the length it was given: its source is not the tail that was loaded.
  bool cutShort() const { return cutShort_; }

 private:
  std::uint64_t position() const { return tail_.position(); }
  bool holds(std::uint64_t count) const { return count <= tail_.bytesLeft(); }
  // Takes bytes that the length checks have already found in the tail (skips them when
  // `into` is null).
  bool take(std::uint8_t* into, std::size_t count);
  std::optional<ImageError> readString(std::u16string& text);

  ByteSource& tail_;
  std::u16string keyPath_;
  bool cutShort_ = false;
};

}  // namespace tarvolix
