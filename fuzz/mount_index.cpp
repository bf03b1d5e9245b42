// Fuzz target: the mount's index reader. The input is laid over the valid index of a fixed
// image (so that most inputs pass its checksum and key and reach the table and checkpoints),
// or, after a leading 'R', taken as a whole index; what the reader takes is then served
// through the mount's model: never a crash, hang, leak or read outside the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/byte_stream.h"
#include "image/image_reader.h"
#include "image_builder.h"
#include "tool/mount/image_cache.h"
#include "tool/mount/model.h"

using namespace tarvolix;

namespace {

struct Fixed {
  Bytes image;
  ImageIndexKey key;
  std::vector<std::uint8_t> index;
  Fixed() : image(encodeImage(sampleStream())) {
    ByteSource source = memorySource(image);
    Image loaded;
    std::vector<StreamCheckpoint> checkpoints;
    if (loadImage(source, loaded, 0, &checkpoints)) std::abort();
    key.stamps.size = image.size();
    key.header = loaded.header;
    index = encodeImageIndex(key, loaded, checkpoints);
  }
};

int readAt(void* context, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
           std::size_t& got) {
  const Bytes& image = *static_cast<const Bytes*>(context);
  got = offset >= image.size() ? 0 : std::min<std::size_t>(capacity, image.size() - offset);
  if (got > 0) std::memcpy(into, image.data() + offset, got);
  return 0;
}

struct Names final : host::MountListing {
  std::vector<std::string> names;
  bool add(std::string_view name, const host::MountEntryInfo&) override {
    names.emplace_back(name);
    return true;
  }
};

void walk(MountModel& model, const std::string& folder, int& budget) {
  Names listing;
  if (--budget < 0 || model.list(folder, listing) != host::MountError::none) return;
  for (const std::string& name : listing.names) {
    std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    host::MountEntryInfo info;
    if (model.inspect(path, info) != host::MountError::none) std::abort();  // listed, so found
    if (info.folder) {
      walk(model, path, budget);
      continue;
    }
    std::uint8_t piece[4096];
    std::size_t got = 0;
    for (std::uint64_t at = 0; at < info.size && at < (1 << 20); at += sizeof piece) {
      if (model.readFile(path, at, piece, sizeof piece, got) != host::MountError::none) break;
      if (got > sizeof piece) std::abort();
    }
    if (--budget < 0) return;
  }
}

// The checksum of an index, as its writer makes it: the reader's own test of it is passed.
void sealed(std::vector<std::uint8_t>& index) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::size_t i = 0; i + 8 < index.size(); ++i) {
    hash = (hash ^ index[i]) * 0x100000001b3u;
  }
  for (int i = 0; i < 8; ++i)
    index[index.size() - 8 + i] = static_cast<std::uint8_t>(hash >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixed fixed;
  std::vector<std::uint8_t> index;
  if (size > 0 && data[0] == 'R') {
    index.assign(data + 1, data + size);
  } else {
    // The first two bytes set how much of the valid index is kept, the rest is laid over it.
    index = fixed.index;
    if (size >= 2) {
      std::size_t kept = (std::size_t{data[0]} << 8 | data[1]) % (index.size() + 64);
      index.resize(std::max<std::size_t>(kept, 8));
      for (std::size_t i = 2; i < size && i - 2 < index.size(); ++i) index[i - 2] ^= data[i];
      sealed(index);
    }
  }
  Image image;
  std::vector<StreamCheckpoint> checkpoints;
  if (!decodeImageIndex(index, fixed.key, image, checkpoints)) return 0;
  Bytes bytes = fixed.image;
  CheckpointedStream stream(std::move(checkpoints), readAt, &bytes);
  MountModel model(image, stream, false, "/nonexistent/image");
  (void)model.leftOut();
  int budget = 500;
  walk(model, "/", budget);
  return 0;
}
