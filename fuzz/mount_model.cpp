// Fuzz target: a read-only mount of arbitrary bytes, without FUSE: the load with its
// checkpoints, then every folder listed and every file read whole and at random places
// through the model, as the kernel would ask; never a crash, hang, leak or read outside the
// input, and a file reads back the same bytes however it is read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "image/byte_stream.h"
#include "image/image_reader.h"
#include "image/stream_checkpoints.h"
#include "tool/mount/model.h"

using namespace tarvolix;

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
};

int readAt(void* context, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
           std::size_t& got) {
  const Input& input = *static_cast<Input*>(context);
  got = offset >= input.size ? 0 : std::min<std::size_t>(capacity, input.size - offset);
  if (got > 0) std::memcpy(into, input.data + offset, got);
  return 0;
}

struct Names final : host::MountListing {
  std::vector<std::string> names;
  bool add(std::string_view name, const host::MountEntryInfo&) override {
    names.emplace_back(name);
    return true;
  }
};

// Lists `folder` and everything in it, reading each file, within a budget of requests.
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
    std::vector<std::uint8_t> whole(
        static_cast<std::size_t>(std::min<std::uint64_t>(info.size, 1 << 20)));
    std::size_t got = 0;
    if (model.readFile(path, 0, whole.data(), whole.size(), got) != host::MountError::none)
      continue;
    if (got != whole.size()) std::abort();  // the load found every byte
    // A piece from the middle equals the same bytes of the whole read.
    if (got > 2) {
      std::uint8_t piece[64];
      std::size_t at = got / 2, count = std::min<std::size_t>(sizeof piece, got - at), again = 0;
      if (model.readFile(path, at, piece, count, again) != host::MountError::none ||
          again != count || std::memcmp(piece, whole.data() + at, count) != 0) {
        std::abort();
      }
    }
    if (--budget < 0) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteSource source = memorySource(std::span<const std::uint8_t>(data, size));
  Image image;
  std::vector<StreamCheckpoint> checkpoints;
  if (loadImage(source, image, 0, &checkpoints).has_value()) return 0;
  Input input{data, size};
  CheckpointedStream stream(std::move(checkpoints), readAt, &input);
  MountModel model(image, stream, false, "/nonexistent/image");
  (void)model.leftOut();
  int budget = 2000;
  walk(model, "/", budget);
  while (model.idle()) {
  }
  return 0;
}
