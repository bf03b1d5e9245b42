// Reads an image: checks the header signature, decodes the tree records into the entry table
// and keeps everything from the first registry or database record on as the tail.
#include <cstring>
#include <new>

#include "image/image_file.h"
#include "image/rle.h"

namespace {

constexpr std::uint8_t kSignature[10] = {'C', 0, 'a', 0, 's', 0, 'i', 0, 'o', 0};

Stop notAnImage() {
  return stopWith(2, "バックアップファイルではありません\n");
}
Stop endOfData() {
  return stopWith(2, "EOFかエラーが発生\n");
}
Stop malformedAt(std::uint64_t position) {
  return stopWithFormat(2, "不正なデータ (位置 %llx)\n", static_cast<unsigned long long>(position));
}
Stop unknownType(std::int32_t code, std::uint64_t position) {
  return stopWithFormat(2, "不明なタイプ:%08x (位置 %llx)\n", static_cast<unsigned>(code),
                        static_cast<unsigned long long>(position));
}

struct Reader {
  ByteSource& source;
  RleDecoder decoder;
  Image& image;
  const LoadOptions& options;
  std::u16string currentPath;

  bool readBytes(void* into, std::size_t count) {
    return decoder.produce(static_cast<std::uint8_t*>(into), count) == count;
  }
  bool skipBytes(std::size_t count) { return decoder.produce(nullptr, count) == count; }
  bool readU32(std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (!readBytes(bytes, 4)) return false;
    value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
  }
  bool readU16(std::uint16_t& value) {
    std::uint8_t bytes[2];
    if (!readBytes(bytes, 2)) return false;
    value = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
  }

  enum class NameRead { ok, ended, negative };
  // A count, then the high byte of every unit, then the low byte of every unit.
  NameRead readName(std::u16string& name) {
    std::uint16_t rawCount;
    if (!readU16(rawCount)) return NameRead::ended;
    auto count = static_cast<std::int16_t>(rawCount);
    if (count < 0) return NameRead::negative;
    std::vector<std::uint8_t> planes(2 * static_cast<std::size_t>(count));
    if (!readBytes(planes.data(), planes.size())) return NameRead::ended;
    name.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < name.size(); ++i) {
      name[i] = static_cast<char16_t>(planes[i] << 8 | planes[name.size() + i]);
    }
    return NameRead::ok;
  }

  std::optional<Stop> readTail(std::int32_t code) {
    std::vector<std::uint8_t>& tail = image.tail.bytes;
    auto rawCode = static_cast<std::uint32_t>(code);
    for (int shift = 0; shift < 32; shift += 8) tail.push_back(rawCode >> shift & 0xFF);
    std::size_t chunk = 1 << 16;
    for (;;) {
      std::size_t used = tail.size();
      tail.resize(used + chunk);
      std::size_t got = decoder.produce(tail.data() + used, chunk);
      tail.resize(used + got);
      if (got < chunk) break;
    }
    return std::nullopt;
  }

  std::optional<Stop> readFileBody(Entry& entry) {
    std::uint8_t times[24];
    std::uint32_t size;
    if (!readU32(entry.attributes) || !readBytes(times, sizeof times) || !readU32(size)) {
      return endOfData();
    }
    for (std::size_t i = 0; i < 3; ++i) {
      FileTime value = 0;
      for (int byte = 7; byte >= 0; --byte) value = value << 8 | times[8 * i + byte];
      entry.times[i] = value;
    }
    entry.size = static_cast<std::int32_t>(size);
    if (entry.size < 0) return malformedAt(source.position());
    // Two bytes of input decode to at most 128 bytes, and a group already begun to at most
    // 127 more. A larger size is cut off by the end of the data; refusing it now spares
    // reserving memory for contents that are not there.
    std::uint64_t left = source.bytesLeft();
    if (left < std::uint64_t{1} << 32 && size > left * 64 + 128) return endOfData();
    if (!options.keepAllContents && !equalsNoCase(entry.path, options.keepContentsOf)) {
      return skipBytes(size) ? std::nullopt : std::optional<Stop>(endOfData());
    }
    entry.data.reset(new (std::nothrow) std::uint8_t[size]);
    if (!entry.data) return stopWith(2, "メモリが足りません\n");
    if (!readBytes(entry.data.get(), size)) return endOfData();
    return std::nullopt;
  }

  std::optional<Stop> run() {
    std::size_t got = source.take(image.header.data(), kHeaderSize);
    if (got < kSignatureOffset + sizeof kSignature ||
        std::memcmp(image.header.data() + kSignatureOffset, kSignature, sizeof kSignature) != 0) {
      return notAnImage();
    }
    if (got < kHeaderSize) return endOfData();
    decoder.source = &source;
    decoder.reset();
    std::vector<Entry>& entries = image.table.entries;
    for (;;) {
      std::uint32_t rawCode;
      if (!readU32(rawCode)) return endOfData();
      auto code = static_cast<std::int32_t>(rawCode);
      if (code == RegistryKey || code == Database) return readTail(code);
      if (code == Up) {
        stripLastComponent(currentPath);
        continue;
      }
      if (entries.size() >= kMaxEntries)
        return stopWith(2, "バックアップファイル中にファイル数過多\n");

      std::u16string name;
      NameRead nameRead = readName(name);
      bool known = code == Start || code == Folder || code == File;
      // An unrecognised code is reported as such however its name turned out.
      if (!known) return unknownType(code, source.position());
      if (nameRead == NameRead::ended) return endOfData();
      if (nameRead == NameRead::negative || name.size() > kMaxPathUnits) {
        return malformedAt(source.position());
      }
      if (code == Start) continue;

      Entry entry;
      entry.type = static_cast<std::uint32_t>(code);
      if (code == Folder) {
        std::u16string path = currentPath + name;
        if (name.empty() || name.back() != u'\\') path += u'\\';
        if (path.size() > kMaxPathUnits) return malformedAt(source.position());
        currentPath = path;
        entry.path = std::move(path);
      } else {
        entry.path = currentPath + name;
        if (entry.path.size() > kMaxPathUnits) return malformedAt(source.position());
        if (auto stop = readFileBody(entry)) return stop;
      }
      entries.push_back(std::move(entry));
    }
  }
};

}  // namespace

std::optional<Stop> loadImage(ByteSource& source, Image& image, const LoadOptions& options) {
  Reader reader{source, RleDecoder{}, image, options, {}};
  return reader.run();
}
