// Builds the registry as data from the registry reader's records: each value goes to the key
// whose path is the one open when it is read.
#include "image/registry_model.h"

namespace tarvolix {

std::optional<ImageError> readRegistry(RegistryReader& reader, Registry& registry) {
  std::vector<std::size_t> open;  // the keys open, outermost first
  std::uint64_t held = 0;
  for (;;) {
    RegistryRecord record;
    if (auto error = reader.next(record)) return error;
    // Up records close keys as the reader reads past them.
    while (!open.empty() && registry.keys[open.back()].path.size() > reader.keyPath().size()) {
      open.pop_back();
    }
    switch (record.code) {
      case RecordCode::up:
        return std::nullopt;
      case RecordCode::registryKey:
      case RecordCode::registrySubkey: {
        RegistryKey key;
        std::uint64_t secondAt = 0;
        if (auto error = reader.openKey(record, key.second, secondAt)) return error;
        key.path = reader.keyPath();
        key.subkey = record.code == RecordCode::registrySubkey;
        open.push_back(registry.keys.size());
        registry.keys.push_back(std::move(key));
        break;
      }
      case RecordCode::registryValue: {
        RegistryValueHead head;
        if (auto error = reader.valueHead(head)) return error;
        held += static_cast<std::uint64_t>(head.length);
        if (held > kMaxRegistryDataBytes) {
          return ImageError{ImageErrorKind::malformed, head.lengthAt};
        }
        RegistryValue value;
        value.name = record.name;
        value.type = head.type;
        value.data.resize(static_cast<std::size_t>(head.length));
        if (auto error = reader.valueData(head, value.data.data(), value.data.size())) {
          return error;
        }
        // The open keys' paths are what the reader's key path was at each opening, so the
        // innermost is the reader's own when the lengths agree.
        bool inKey =
            !open.empty() && registry.keys[open.back()].path.size() == reader.keyPath().size();
        (inKey ? registry.keys[open.back()].values : registry.valuesOutsideKeys)
            .push_back(std::move(value));
        ++registry.valueCount;
        break;
      }
      case RecordCode::table: {
        RegistryTable table;
        table.path = record.path;
        std::uint8_t bytes[kTableRecordBytes];
        if (auto error = reader.tableBytes(bytes)) return error;
        std::copy(std::begin(bytes), std::end(bytes), table.bytes.begin());
        registry.tables.push_back(std::move(table));
        break;
      }
      default:  // a database: the rest of the tail is not examined
        registry.database = record.name;
        return std::nullopt;
    }
  }
}

}  // namespace tarvolix
