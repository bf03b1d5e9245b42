// One file's contents taken from a source and held in memory, bytes and runs of zeros, to be
// handed on later as that source would have: for a file written on another thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/contents_source.h"

namespace tarvolix {

class HeldContents final : public ContentsSource {
 public:
  // Takes `entry`'s contents from `source`, keeping runs of at least `minimumHole` zeros that
  // the source knows of as their length alone (none where `minimumHole` is 0). Returns why the
  // source did not give them.
  [[nodiscard]] std::optional<ImageError> take(ContentsSource& source, const Entry& entry,
                                               std::uint64_t minimumHole);
  // Hands what was taken to `drain`, the runs of zeros to its hole function where it takes
  // runs that long, else as zeros.
  [[nodiscard]] std::optional<ImageError> copyOf(const Entry& entry,
                                                 const ContentsDrain& drain) override;
  using ContentsSource::copyOf;
  // How many bytes are held in memory.
  std::size_t heldBytes() const { return bytes_.size(); }

 private:
  // Bytes from `offset` in bytes_, or a run of `zeros`.
  struct Piece {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::uint64_t zeros = 0;
  };
  std::vector<std::uint8_t> bytes_;
  std::vector<Piece> pieces_;
};

}  // namespace tarvolix
