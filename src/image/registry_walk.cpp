// Walks the registry records the reader hands on, copying each value's data through one
// buffer of a piece's size.
#include "image/registry_walk.h"

#include <algorithm>
#include <memory>

namespace tarvolix {

std::optional<ImageError> walkRegistry(RegistryReader& reader, RegistryVisitor& visitor) {
  std::unique_ptr<std::uint8_t[]> piece;
  std::size_t pieceSize = 0;  // grown to the largest piece met, at most kRegistryValuePiece
  for (;;) {
    if (visitor.stopped()) return std::nullopt;
    RegistryRecord record;
    if (auto error = reader.next(record)) return error;
    switch (record.code) {
      case RecordCode::up:  // the end of the registry, and of the tail
        return std::nullopt;
      case RecordCode::registryKey:
      case RecordCode::registrySubkey: {
        std::u16string second;
        std::uint64_t secondAt = 0;
        if (auto error = reader.openKey(record, second, secondAt)) return error;
        visitor.key(record, reader.keyPath(), second);
        break;
      }
      case RecordCode::registryValue: {
        RegistryValueHead head;
        if (auto error = reader.valueHead(head)) return error;
        visitor.valueBegins(record, reader.keyPath(), head);
        auto left = static_cast<std::size_t>(head.length);
        if (std::min(left, kRegistryValuePiece) > pieceSize) {
          pieceSize = std::min(left, kRegistryValuePiece);
          piece.reset(new std::uint8_t[pieceSize]);  // left uninitialised: each piece is read over
        }
        while (left > 0) {
          if (visitor.stopped()) return std::nullopt;
          std::size_t count = std::min(left, kRegistryValuePiece);
          if (auto error = reader.valueBytes(head, piece.get(), count)) return error;
          visitor.valueData(std::span<const std::uint8_t>(piece.get(), count));
          left -= count;
        }
        visitor.valueEnds();
        break;
      }
      case RecordCode::table: {
        std::uint8_t bytes[kTableRecordBytes];
        if (auto error = reader.tableBytes(bytes)) return error;
        visitor.table(record, reader.keyPath(), bytes);
        break;
      }
      default:  // a database: the rest of the tail is not examined
        visitor.database(record);
        return std::nullopt;
    }
  }
}

}  // namespace tarvolix
