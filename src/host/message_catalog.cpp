// Reading a .mo catalog: its header, then the tables of lengths and offsets of the originals
// and the translations; every offset is checked against the bytes, so a damaged catalog
// yields no translation instead of a read out of bounds.
#include "host/message_catalog.h"

#include <algorithm>

namespace tarvolix::host {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;

struct Reader {
  std::string_view bytes;
  bool swapped = false;

  bool word(std::size_t at, std::uint32_t& value) const {
    if (at > bytes.size() || bytes.size() - at < 4) return false;
    std::uint32_t read = 0;
    for (int i = 0; i < 4; ++i) {
      auto byte = static_cast<std::uint8_t>(bytes[at + (swapped ? i : 3 - i)]);
      read = (read << 8) | byte;
    }
    value = read;
    return true;
  }

  // The string whose length and offset stand at `at` in a table.
  bool text(std::size_t at, std::string_view& found) const {
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    if (!word(at, length) || !word(at + 4, offset)) return false;
    if (offset > bytes.size() || bytes.size() - offset < length) return false;
    found = bytes.substr(offset, length);
    return true;
  }
};

}  // namespace

MessageCatalog::MessageCatalog(std::string_view bytes) {
  Reader reader{bytes};
  std::uint32_t magic = 0;
  if (!reader.word(0, magic)) return;
  if (magic == kSwappedMagic) {
    reader.swapped = true;
  } else if (magic != kMagic) {
    return;
  }
  std::uint32_t count = 0;
  std::uint32_t originals = 0;
  std::uint32_t translations = 0;
  if (!reader.word(8, count) || !reader.word(12, originals) || !reader.word(16, translations) ||
      count > bytes.size() / 8) {
    return;
  }
  std::vector<Pair> pairs;
  pairs.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    Pair pair;
    if (!reader.text(originals + std::size_t{8} * i, pair.original) ||
        !reader.text(translations + std::size_t{8} * i, pair.translation)) {
      return;
    }
    // The catalog's own header has the empty original; it is no translation.
    if (!pair.original.empty()) pairs.push_back(pair);
  }
  std::sort(pairs.begin(), pairs.end(),
            [](const Pair& a, const Pair& b) { return a.original < b.original; });
  pairs_ = std::move(pairs);
}

std::string_view MessageCatalog::find(std::string_view original) const {
  auto found =
      std::lower_bound(pairs_.begin(), pairs_.end(), original,
                       [](const Pair& pair, std::string_view key) { return pair.original < key; });
  if (found == pairs_.end() || found->original != original) return {};
  return found->translation;
}

}  // namespace tarvolix::host
