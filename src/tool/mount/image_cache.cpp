// The mount's index of an image in the cache folder: written after a load, atomically, in a
// folder of this user's alone; read back only where it matches the image and describes what
// a load of it could have given, else the image is loaded as before.
#include "tool/mount/image_cache.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "host/clock.h"
#include "host/image_lock.h"
#include "tool/image_file.h"

namespace tarvolix {

namespace {

// 2: the digest takes eight bytes at a time; an index of the first form is dropped.
constexpr char kMagic[8] = {'T', 'V', 'X', 'M', 'I', 'D', 'X', '2'};
constexpr char kIndexPrefix[] = "mount-index-";
constexpr char kNewPrefix[] = "mount-new-";

// Eight bytes at a time, each word mixed in by a multiply and a shift: a mount's start reads
// 128 KiB of the image for its key, and a byte at a time that cost a tenth of a millisecond.
std::uint64_t digestOf(std::span<const std::uint8_t> bytes, std::uint64_t hash) {
  std::size_t at = 0;
  for (; bytes.size() - at >= 8; at += 8) {
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word |= std::uint64_t{bytes[at + i]} << (8 * i);
    hash = (hash ^ word) * 0x9e3779b97f4a7c15u;
    hash ^= hash >> 29;
  }
  for (; at < bytes.size(); ++at) hash = (hash ^ bytes[at]) * 0x100000001b3u;
  return hash;
}
constexpr std::uint64_t kDigestStart = 0xcbf29ce484222325u;

// Appends little-endian fields into room reserved for the whole index at once.
class Writer {
 public:
  explicit Writer(std::size_t expected) { out_.reserve(expected); }
  void bytes(const void* from, std::size_t count) {
    const auto* at = static_cast<const std::uint8_t*>(from);
    out_.insert(out_.end(), at, at + count);
  }
  void u64(std::uint64_t value) { little(value, 8); }
  void u32(std::uint32_t value) { little(value, 4); }
  void u16(std::uint16_t value) { little(value, 2); }
  std::vector<std::uint8_t>& out() { return out_; }

 private:
  void little(std::uint64_t value, std::size_t count) {
    std::uint8_t field[8];
    for (std::size_t i = 0; i < count; ++i) field[i] = static_cast<std::uint8_t>(value >> (8 * i));
    out_.insert(out_.end(), field, field + count);
  }
  std::vector<std::uint8_t> out_;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool bytes(void* into, std::size_t count) {
    if (bytes_.size() - at_ < count) return false;
    std::memcpy(into, bytes_.data() + at_, count);
    at_ += count;
    return true;
  }
  bool u64(std::uint64_t& value) { return little(value, 8); }
  bool u32(std::uint32_t& value) { return little(value, 4); }
  bool u16(std::uint16_t& value) { return little(value, 2); }
  bool s64(std::int64_t& value) {
    std::uint64_t raw;
    if (!u64(raw)) return false;
    value = static_cast<std::int64_t>(raw);
    return true;
  }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  template <typename T>
  bool little(T& value, std::size_t count) {
    if (bytes_.size() - at_ < count) return false;
    std::uint64_t got = 0;
    for (std::size_t i = 0; i < count; ++i) got |= std::uint64_t{bytes_[at_ + i]} << (8 * i);
    at_ += count;
    value = static_cast<T>(got);
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

void writeKey(Writer& out, const ImageIndexKey& key) {
  const host::FileStamps& s = key.stamps;
  for (std::uint64_t value :
       {s.device, s.inode, s.size, static_cast<std::uint64_t>(s.modifiedSeconds),
        static_cast<std::uint64_t>(s.modifiedNanoseconds),
        static_cast<std::uint64_t>(s.changedSeconds),
        static_cast<std::uint64_t>(s.changedNanoseconds), key.digest}) {
    out.u64(value);
  }
  out.bytes(key.header.data(), key.header.size());
}

bool readKey(Reader& in, ImageIndexKey& key) {
  host::FileStamps& s = key.stamps;
  return in.u64(s.device) && in.u64(s.inode) && in.u64(s.size) && in.s64(s.modifiedSeconds) &&
         in.s64(s.modifiedNanoseconds) && in.s64(s.changedSeconds) &&
         in.s64(s.changedNanoseconds) && in.u64(key.digest) &&
         in.bytes(key.header.data(), key.header.size());
}

// The part of a path that names its folder: up to and with the backslash before its last
// name (a folder's own final backslash left out).
std::u16string_view parentPart(std::u16string_view path, bool folder) {
  if (folder) path.remove_suffix(1);
  std::size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash + 1);
}

// Whether the entries could be what a load gave: each folder's path ends with a backslash,
// every path lies in a folder before it (or in none), and each file's contents lie after
// the last one's, before the tail.
bool tableHolds(std::span<const Entry> entries, const TailBlob& tail) {
  std::unordered_set<std::u16string_view> folders;
  std::uint64_t contentsEnd = 0;
  for (const Entry& entry : entries) {
    const std::u16string& path = entry.path;
    if (path.size() > kMaxPathUnits) return false;
    if (entry.isFolder() && (path.empty() || path.back() != u'\\')) return false;
    std::u16string_view parent = parentPart(path, entry.isFolder());
    if (!parent.empty() && !folders.contains(parent)) return false;
    if (entry.isFolder()) {
      folders.insert(path);
      continue;
    }
    if (entry.size < 0 || entry.imageOffset < contentsEnd) return false;
    contentsEnd = entry.imageOffset + static_cast<std::uint64_t>(entry.size);
    if (contentsEnd > tail.imageOffset) return false;
  }
  return true;
}

// Whether the checkpoints could be the load's: the first at the stream's start, then each
// further on in both the stream and the file, within the image and the stream.
bool checkpointsHold(const std::vector<StreamCheckpoint>& checkpoints, std::uint64_t imageSize,
                     std::uint64_t streamLength) {
  if (checkpoints.empty()) return false;
  const StreamCheckpoint& first = checkpoints.front();
  if (first.decoded != 0 || first.input != kHeaderSize || first.remaining != 0) return false;
  for (std::size_t i = 0; i < checkpoints.size(); ++i) {
    const StreamCheckpoint& at = checkpoints[i];
    if (at.input > imageSize || at.decoded > streamLength) return false;
    if (at.remaining < -128 || at.remaining > 129) return false;
    if (i > 0 &&
        (at.decoded <= checkpoints[i - 1].decoded || at.input <= checkpoints[i - 1].input)) {
      return false;
    }
  }
  return true;
}

// The name of the index of the image with these stamps.
std::string indexName(const host::FileStamps& stamps) {
  static const char kHex[] = "0123456789abcdef";
  std::string name = kIndexPrefix;
  for (std::uint64_t value : {stamps.device, stamps.inode}) {
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(value >> shift) & 15];
  }
  return name;
}

// The key of the opened image as it is now; false where it cannot be read.
bool keyOf(const host::File& file, ImageIndexKey& key) {
  if (host::stampsOf(file, key.stamps)) return false;
  std::vector<std::uint8_t> block(kIndexBlock);
  std::uint64_t digest = kDigestStart;
  std::uint64_t size = key.stamps.size;
  std::uint64_t lastBlock = size > kIndexBlock ? size - kIndexBlock : 0;
  for (std::uint64_t from : {std::uint64_t{0}, lastBlock}) {
    std::size_t filled = 0;
    while (filled < block.size()) {
      std::size_t got = 0;
      if (host::readFileAt(file, from + filled, block.data() + filled, block.size() - filled,
                           got)) {
        return false;
      }
      if (got == 0) break;
      filled += got;
    }
    if (from == 0) {
      if (filled < kHeaderSize) return false;
      std::memcpy(key.header.data(), block.data(), kHeaderSize);
    }
    digest = digestOf(std::span(block.data(), filled), digest);
  }
  key.digest = digest;
  return true;
}

// Drops the oldest of the folder's indexes (and any new one a run left) until those that
// stay, with `adding` bytes more, fit kMaxIndexFolderBytes.
void makeRoom(const host::HeldFolder& folder, std::uint64_t adding) {
  std::vector<host::HeldFolder::FileSeen> files = folder.files();
  std::erase_if(files, [](const host::HeldFolder::FileSeen& file) {
    return !file.name.starts_with(kIndexPrefix) && !file.name.starts_with(kNewPrefix);
  });
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.modified < b.modified; });
  std::uint64_t total = adding;
  for (const auto& file : files) total += file.size;
  for (const auto& file : files) {
    if (total <= kMaxIndexFolderBytes) break;
    if (!folder.removeFile(file.name)) total -= file.size;
  }
}

void keepIndex(const host::HeldFolder& folder, const ImageIndexKey& key, const Image& image,
               const std::vector<StreamCheckpoint>& checkpoints) {
  // One that could not be read back is not written.
  if (!tableHolds(image.table.entries(), image.tail)) return;
  std::vector<std::uint8_t> index = encodeImageIndex(key, image, checkpoints);
  if (index.size() > kMaxIndexBytes) return;
  makeRoom(folder, index.size());
  host::File file;
  host::FileIdentity identity;
  std::string name;
  for (int tries = 0; tries < 8; ++tries) {
    name = kNewPrefix + std::to_string(host::currentFileTime() + tries);
    if (!folder.createFile(name, file, identity)) break;
    name.clear();
  }
  if (name.empty()) return;
  bool written = !host::writeFileAt(file, 0, index.data(), index.size());
  (void)host::closeFile(file);
  if (!written || folder.replaceWith(name, indexName(key.stamps))) (void)folder.removeFile(name);
}

// The index of the image `key` from `folder`, where one is there and matches; a stale or
// unreadable one is dropped.
bool loadFromIndex(const host::HeldFolder& folder, const ImageIndexKey& key, Image& image,
                   std::vector<StreamCheckpoint>& checkpoints) {
  std::string name = indexName(key.stamps);
  host::File file;
  std::uint64_t size = 0;
  if (folder.openToRead(name, file, size)) return false;
  bool matches = false;
  if (size <= kMaxIndexBytes) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      std::size_t got = 0;
      if (host::readFileAt(file, filled, bytes.data() + filled, bytes.size() - filled, got) ||
          got == 0) {
        break;
      }
      filled += got;
    }
    matches = filled == bytes.size() && decodeImageIndex(bytes, key, image, checkpoints);
  }
  if (!matches) (void)folder.removeFile(name);
  return matches;
}

}  // namespace

std::vector<std::uint8_t> encodeImageIndex(const ImageIndexKey& key, const Image& image,
                                           const std::vector<StreamCheckpoint>& checkpoints) {
  // The magic, the key, the counts, the tail's place and the digest; 46 bytes and the path per
  // entry, 21 per checkpoint.
  std::size_t expected = sizeof kMagic + 64 + kHeaderSize + 36 + 21 * checkpoints.size();
  for (const Entry& entry : image.table) expected += 46 + 2 * entry.path.size();
  Writer out(expected);
  out.bytes(kMagic, sizeof kMagic);
  writeKey(out, key);
  out.u32(static_cast<std::uint32_t>(image.table.size()));
  for (const Entry& entry : image.table) {
    out.u32(static_cast<std::uint32_t>(entry.type));
    out.u32(entry.attributes);
    for (FileTime time : entry.times) out.u64(time);
    out.u32(static_cast<std::uint32_t>(entry.size));
    out.u64(entry.imageOffset);
    out.u16(static_cast<std::uint16_t>(entry.path.size()));
    for (char16_t unit : entry.path) out.u16(static_cast<std::uint16_t>(unit));
  }
  out.u64(image.tail.imageOffset);
  out.u64(image.tail.imageLength);
  out.u32(static_cast<std::uint32_t>(checkpoints.size()));
  for (const StreamCheckpoint& at : checkpoints) {
    out.u64(at.decoded);
    out.u64(at.input);
    out.u32(static_cast<std::uint32_t>(at.remaining));
    out.bytes(&at.runByte, 1);
  }
  out.u64(digestOf(out.out(), kDigestStart));
  return std::move(out.out());
}

bool decodeImageIndex(std::span<const std::uint8_t> bytes, const ImageIndexKey& key, Image& image,
                      std::vector<StreamCheckpoint>& checkpoints) {
  if (bytes.size() < sizeof kMagic + 8 || bytes.size() > kMaxIndexBytes) return false;
  std::span<const std::uint8_t> body = bytes.first(bytes.size() - 8);
  Reader sum(bytes.last(8));
  std::uint64_t digest = 0;
  if (!sum.u64(digest) || digest != digestOf(body, kDigestStart)) return false;
  if (std::memcmp(body.data(), kMagic, sizeof kMagic) != 0) return false;
  Reader in(body.subspan(sizeof kMagic));
  ImageIndexKey stored;
  if (!readKey(in, stored) || stored.stamps != key.stamps || stored.digest != key.digest ||
      stored.header != key.header) {
    return false;
  }
  std::uint32_t count = 0;
  if (!in.u32(count) || count > kMaxEntries) return false;
  std::vector<Entry> entries(count);
  for (Entry& entry : entries) {
    std::uint32_t type = 0, size = 0;
    std::uint16_t length = 0;
    if (!in.u32(type) || !in.u32(entry.attributes)) return false;
    for (FileTime& time : entry.times) {
      if (!in.u64(time)) return false;
    }
    if (!in.u32(size) || !in.u64(entry.imageOffset) || !in.u16(length)) return false;
    entry.type = static_cast<RecordCode>(type);
    if (!entry.isFolder() && !entry.isFile()) return false;
    entry.size = static_cast<std::int32_t>(size);
    if (length > kMaxPathUnits) return false;
    entry.path.resize(length);
    for (char16_t& unit : entry.path) {
      std::uint16_t raw = 0;
      if (!in.u16(raw)) return false;
      unit = static_cast<char16_t>(raw);
    }
    if (entry.isFile()) {
      entry.origin = Origin::image;
    } else {
      entry.size = 0;
      entry.imageOffset = 0;
    }
  }
  TailBlob tail;
  tail.origin = Origin::image;
  if (!in.u64(tail.imageOffset) || !in.u64(tail.imageLength)) return false;
  // Every 2 bytes of the stream's groups decode to at most 129: a longer stream than that
  // of the image's size is no load's.
  std::uint64_t imageSize = key.stamps.size;
  if (imageSize < kHeaderSize) return false;
  std::uint64_t mostDecoded = (imageSize - kHeaderSize) * 65 + 129;
  if (tail.imageOffset > mostDecoded || tail.imageLength > mostDecoded - tail.imageOffset ||
      tail.imageLength < 4) {
    return false;
  }
  std::uint32_t noted = 0;
  if (!in.u32(noted) || noted > (imageSize / 2) + 1) return false;
  std::vector<StreamCheckpoint> read(noted);
  for (StreamCheckpoint& at : read) {
    std::uint32_t remaining = 0;
    if (!in.u64(at.decoded) || !in.u64(at.input) || !in.u32(remaining) ||
        !in.bytes(&at.runByte, 1)) {
      return false;
    }
    at.remaining = static_cast<std::int32_t>(remaining);
  }
  if (!in.atEnd()) return false;
  if (!tableHolds(entries, tail)) return false;
  if (!checkpointsHold(read, imageSize, tail.imageOffset + tail.imageLength)) return false;
  image = Image();
  image.header = key.header;
  image.table = EntryTable(std::move(entries));
  image.tail = std::move(tail);
  checkpoints = std::move(read);
  return true;
}

std::optional<Stop> loadForMount(host::OpenedImage& opened, Image& image,
                                 std::vector<StreamCheckpoint>& checkpoints, bool writable,
                                 ImageSource* source, std::optional<IndexToKeep>* later) {
  if (source != nullptr) *source = ImageSource::load;
  host::HeldFolder folder;
  ImageIndexKey key;
  bool cached = !writable && !host::HeldFolder::holdCacheFolder(folder) && keyOf(opened.file, key);
  if (cached && loadFromIndex(folder, key, image, checkpoints)) {
    if (source != nullptr) *source = ImageSource::index;
    return std::nullopt;
  }
  if (auto stop = readOpenedImage(opened, image, 0, &checkpoints)) return stop;
  // Kept only of a whole image.
  if (cached && !image.cutAt && image.tail.origin == Origin::image) {
    IndexToKeep pending{std::move(folder), key};
    if (later != nullptr) {
      later->emplace(std::move(pending));
    } else {
      keepIndexOf(pending, opened.file, image, checkpoints);
    }
  }
  return std::nullopt;
}

void keepIndexOf(IndexToKeep& pending, const host::File& file, const Image& image,
                 const std::vector<StreamCheckpoint>& checkpoints) {
  // Only of an image that stayed as it was from before its load until now.
  ImageIndexKey now;
  if (keyOf(file, now) && now.stamps == pending.key.stamps && now.digest == pending.key.digest) {
    keepIndex(pending.folder, pending.key, image, checkpoints);
  }
}

}  // namespace tarvolix
