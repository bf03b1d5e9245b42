// Fuzz target: any image that loads whole and whose table the writer accepts, once saved (in
// the pass that decodes it again), loads again to the same header, table, contents and tail,
// and saving that gives the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "image/byte_stream.h"
#include "image/image_reader.h"
#include "image/image_writer.h"

using namespace tarvolix;

namespace {

bool sameEntry(const Entry& a, const Entry& b) {
  if (a.type != b.type || a.path != b.path || a.size != b.size) return false;
  if (a.isFolder()) return true;  // a folder's other fields are never written
  return a.attributes == b.attributes && a.times == b.times &&
         (a.size == 0 || std::memcmp(a.data.get(), b.data.get(), a.size) == 0);
}

bool sameImage(const Image& a, const Image& b) {
  if (a.header != b.header || a.tail.bytes != b.tail.bytes) return false;
  if (a.table.size() != b.table.size()) return false;
  for (std::size_t i = 0; i < a.table.size(); ++i) {
    if (!sameEntry(a.table[i], b.table[i])) return false;
  }
  return true;
}

// Saves an image loaded from `from`, whose contents and tail lie there.
std::vector<std::uint8_t> saved(const Image& image, std::span<const std::uint8_t> from) {
  std::vector<std::uint8_t> bytes;
  ByteSink sink = memorySink(&bytes);
  ByteSource loaded = memorySource(from);
  if (saveImage(image, &loaded, sink).has_value()) std::abort();  // it passed the order check
  return bytes;
}

bool load(std::span<const std::uint8_t> bytes, Image& image) {
  ByteSource source = memorySource(bytes);
  return !loadImage(source, image).has_value();
}

// Reads the contents and the tail that `image` only noted from the bytes it was loaded from.
void hold(std::span<const std::uint8_t> bytes, Image& image) {
  ByteSource source = memorySource(bytes);
  if (holdContents(image, source).has_value()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  Image first;
  if (!load(input, first)) return 0;
  // A copy cut short is never saved: the tool refuses to edit it.
  if (first.cutAt || checkTableOrder(first.table).has_value()) return 0;
  std::vector<std::uint8_t> once = saved(first, input);
  Image second;
  if (!load(once, second) || second.cutAt) std::abort();
  if (saved(second, once) != once) std::abort();
  hold(input, first);
  hold(once, second);
  if (!sameImage(first, second)) std::abort();
  return 0;
}
