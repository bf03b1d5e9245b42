// The registry part of an image's tail handed on record by record as it is read: keys,
// values with their data in pieces, tables and the first database, never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "image/format.h"
#include "image/image_error.h"
#include "image/registry_reader.h"

namespace tarvolix {

// A value's data goes to the visitor in pieces of at most this many bytes, so a value of at
// most this size comes whole in one piece.
constexpr std::size_t kRegistryValuePiece = std::size_t{1} << 20;

// What a walk of the registry meets, in stream order. Paths hold each key's name followed by
// a backslash; a value or table outside any key has an empty key path.
class RegistryVisitor {
 public:
  virtual ~RegistryVisitor() = default;

  // A key or subkey record; the key it opens has the path `path`.
  virtual void key(const RegistryRecord& record, std::u16string_view path,
                   std::u16string_view second) = 0;
  // A value record: its head, then its data in pieces (none for empty data), then its end.
  virtual void valueBegins(const RegistryRecord& record, std::u16string_view keyPath,
                           const RegistryValueHead& head) = 0;
  virtual void valueData(std::span<const std::uint8_t> piece) = 0;
  virtual void valueEnds() {}
  virtual void table(const RegistryRecord& record, std::u16string_view keyPath,
                     std::span<const std::uint8_t, kTableRecordBytes> bytes) = 0;
  // The first database record, where the walk ends.
  virtual void database(const RegistryRecord& record) = 0;
  // Whether the walk should end early (the visitor's output failed); checked between pieces.
  virtual bool stopped() const { return false; }
};

// Walks the registry from `reader` up to the Up record that ends it or the first database
// record. On a malformed tail, the records before the fault have been handed on; a value cut
// short has had its valueBegins() and some pieces but no valueEnds().
[[nodiscard]] std::optional<ImageError> walkRegistry(RegistryReader& reader,
                                                     RegistryVisitor& visitor);

}  // namespace tarvolix
