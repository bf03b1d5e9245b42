// Reads the registry records of the tail: each string's count and planes, each value's head
// and data and each table's bytes are found whole in the tail before they are taken.
#include "image/registry_reader.h"

#include "image/paths.h"
#include "image/record_fields.h"

namespace tarvolix {

namespace {

ImageError cutOffAt(std::uint64_t position) {
  return ImageError{ImageErrorKind::tailCutOff, position};
}

ImageError malformedAt(std::uint64_t position) {
  return ImageError{ImageErrorKind::malformed, position};
}

bool isRegistryRecord(RecordCode code) {
  return code == RecordCode::registryKey || code == RecordCode::registrySubkey ||
         code == RecordCode::registryValue || code == RecordCode::database ||
         code == RecordCode::table;
}

}  // namespace

// Callers have compared the count with the tail's stated length beforehand, so a short take means
// the source ended early. The flag is never cleared, which lets cutShort() tell this from a tail
// whose own records run past its end.
bool RegistryReader::take(std::uint8_t* into, std::size_t count) {
  if (tail_.take(into, count) == count) return true;
  cutShort_ = true;
  return false;
}

std::optional<ImageError> RegistryReader::readString(std::u16string& text) {
  // Both a missing count and missing planes are reported at the count's position, where the string
  // begins.
  std::uint64_t at = position();
  std::uint8_t countBytes[2];
  if (!holds(2) || !take(countBytes, 2)) return cutOffAt(at);
  std::int16_t count = nameCountAt(countBytes);
  // The sign is tested before the cast, which would turn a negative count into a huge one. The
  // upper limit also keeps the planes within the fixed buffer below.
  if (count < 0 || static_cast<std::size_t>(count) > kMaxRegistryUnits) return malformedAt(at);
  auto units = static_cast<std::size_t>(count);
  std::uint8_t planes[2 * kMaxRegistryUnits];
  if (!holds(2 * units) || !take(planes, 2 * units)) return cutOffAt(at);
  nameFromPlanes(planes, units, text);
  return std::nullopt;
}

std::optional<ImageError> RegistryReader::next(RegistryRecord& record) {
  for (;;) {
    std::uint8_t codeBytes[4];
    // Fewer than four bytes where a record should begin is reported as an ended tail, without a
    // position; a cut inside a record is reported with one.
    if (!holds(4) || !take(codeBytes, 4)) return ImageError{ImageErrorKind::tailEnded};
    std::uint32_t rawCode = u32At(codeBytes);
    record.code = static_cast<RecordCode>(rawCode);
    if (record.code == RecordCode::up) {
      if (!keyPath_.empty()) {
        stripLastComponent(keyPath_);
        continue;
      }
      if (tail_.bytesLeft() != 0) return ImageError{ImageErrorKind::tailHasExtraData};
      return std::nullopt;
    }
    record.nameAt = position();
    std::optional<ImageError> nameFault = readString(record.name);
    // An unrecognised code is reported as such even when its name is unreadable; the
    // position is then the one after the code.
    if (!isRegistryRecord(record.code)) {
      return ImageError{ImageErrorKind::unknownRecord, nameFault ? record.nameAt : position(),
                        static_cast<std::int32_t>(rawCode)};
    }
    if (nameFault) return nameFault;
    record.path.clear();
    // A key's path stays empty here because its second string is still unread; openKey() must be
    // called next to read it and extend the key path.
    if (record.code == RecordCode::registryKey || record.code == RecordCode::registrySubkey) {
      return std::nullopt;
    }
    record.path = keyPath_ + record.name;
    if (record.code == RecordCode::database) record.path += u'\\';
    // The limit holds for the joined path, a database's added backslash included, so a short name
    // can still be refused under a long key path.
    if (record.path.size() > kMaxRegistryUnits) return malformedAt(record.nameAt);
    return std::nullopt;
  }
}

std::optional<ImageError> RegistryReader::openKey(const RegistryRecord& record,
                                                  std::u16string& second, std::uint64_t& secondAt) {
  secondAt = position();
  if (auto error = readString(second)) return error;
  std::u16string path = keyPath_ + record.name + u'\\';
  // The length is checked before the key path changes, so a refused key leaves the previous one
  // open.
  if (path.size() > kMaxRegistryUnits) return malformedAt(record.nameAt);
  keyPath_ = std::move(path);
  return std::nullopt;
}

std::optional<ImageError> RegistryReader::valueHead(RegistryValueHead& head) {
  std::uint64_t headAt = position();
  std::uint8_t bytes[8];
  if (!holds(8) || !take(bytes, 8)) return cutOffAt(headAt);
  head.type = u32At(bytes);
  head.length = static_cast<std::int32_t>(u32At(bytes + 4));
  head.lengthAt = headAt + 4;
  if (head.length < 0) return malformedAt(head.lengthAt);
  // Checking the whole length here lets callers size a buffer from it before reading, and
  // valueData() and valueBytes() rely on it without checking again.
  if (!holds(static_cast<std::uint64_t>(head.length))) return cutOffAt(head.lengthAt);
  return std::nullopt;
}

std::optional<ImageError> RegistryReader::valueData(const RegistryValueHead& head,
                                                    std::uint8_t* into, std::size_t kept) {
  auto size = static_cast<std::size_t>(head.length);
  // With a 10-byte value, a `kept` of 4 stores 4 bytes and skips 6, while a `kept` of 20 is
  // lowered to 10. Either way the tail ends up at the next record.
  if (kept > size) kept = size;
  if (!take(into, kept) || !take(nullptr, size - kept)) return cutOffAt(head.lengthAt);
  return std::nullopt;
}

std::optional<ImageError> RegistryReader::valueBytes(const RegistryValueHead& head,
                                                     std::uint8_t* into, std::size_t count) {
  // The count is not compared with the value's length: the caller's pieces must add up to it, or
  // the next record would be read from the wrong place.
  if (!take(into, count)) return cutOffAt(head.lengthAt);
  return std::nullopt;
}

std::optional<ImageError> RegistryReader::tableBytes(std::uint8_t (&bytes)[kTableRecordBytes]) {
  std::uint64_t at = position();
  if (!holds(kTableRecordBytes) || !take(bytes, kTableRecordBytes)) return cutOffAt(at);
  return std::nullopt;
}

}  // namespace tarvolix
