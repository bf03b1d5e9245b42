// A later mount of an unchanged image starts from an index kept in this user's cache folder:
// the entry table without contents, the tail's place and the stream's checkpoints.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/files.h"
#include "host/image_lock.h"
#include "host/mount/files.h"
#include "image/entry_table.h"
#include "image/stream_checkpoints.h"
#include "tool/messages.h"

namespace tarvolix {

// What must still hold of the image for its index to be trusted: its identity, size and
// stamps, its header, and a digest of its first and last kIndexBlock bytes.
struct ImageIndexKey {
  host::FileStamps stamps;
  std::uint64_t digest = 0;
  ImageHeader header = {};
};
constexpr std::size_t kIndexBlock = std::size_t{1} << 16;
// The largest index kept, and the most the cache folder's indexes may take together (the
// oldest go first).
constexpr std::uint64_t kMaxIndexBytes = std::uint64_t{8} << 20;
constexpr std::uint64_t kMaxIndexFolderBytes = std::uint64_t{64} << 20;

// The index of a loaded image (whole, not cut short, its tail noted in the stream).
std::vector<std::uint8_t> encodeImageIndex(const ImageIndexKey& key, const Image& image,
                                           const std::vector<StreamCheckpoint>& checkpoints);
// Reads an index back, only where it is whole, made for `key`, and describes a table and
// checkpoints a load of an image of that size could have given; false otherwise, and then
// `image` and `checkpoints` are not to be used.
bool decodeImageIndex(std::span<const std::uint8_t> bytes, const ImageIndexKey& key, Image& image,
                      std::vector<StreamCheckpoint>& checkpoints);

// Where a mount's image came from.
enum class ImageSource { load, index };

// An index that a load left to be kept: the cache folder, held, and the image's key from
// before the load.
struct IndexToKeep {
  host::HeldFolder folder;
  ImageIndexKey key;
};

// Loads the opened image with its checkpoints: from its index where one matches (not for a
// writable mount, whose save must stand on a load), else by a load, after which the index is
// kept for the next mount, or with `later`, left there to be kept by keepIndexOf. `source`
// tells which.
std::optional<Stop> loadForMount(host::OpenedImage& opened, Image& image,
                                 std::vector<StreamCheckpoint>& checkpoints, bool writable,
                                 ImageSource* source = nullptr,
                                 std::optional<IndexToKeep>* later = nullptr);
// Keeps the index of `image`, loaded with `checkpoints` from `file`, where the image is still
// as it was before its load (`pending.key`).
void keepIndexOf(IndexToKeep& pending, const host::File& file, const Image& image,
                 const std::vector<StreamCheckpoint>& checkpoints);

}  // namespace tarvolix
