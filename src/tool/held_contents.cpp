// Holding one file's contents: the bytes appended as they come, each run of zeros the source
// hands as a hole noted by its length; handed on piece by piece in the same order.
#include "tool/held_contents.h"

#include <algorithm>

namespace tarvolix {

// Records a source's contents as one byte buffer plus an ordered list of pieces, each a stretch of
// that buffer or a run of zeros, then replays the list to a drain. Each take discards what was
// held before. copyOf ignores its entry and changes nothing held, so it can be repeated.
std::optional<ImageError> HeldContents::take(ContentsSource& source, const Entry& entry,
                                             std::uint64_t minimumHole) {
  bytes_.clear();
  pieces_.clear();
  bytes_.reserve(static_cast<std::size_t>(entry.size));
  struct Taking {
    HeldContents* held;
    std::size_t pieceStart = 0;
  } taking{this};
  auto drain = [](void* context, const std::uint8_t* bytes, std::size_t count) {
    auto& into = *static_cast<Taking*>(context);
    into.held->bytes_.insert(into.held->bytes_.end(), bytes, bytes + count);
    return 0;
  };
  auto hole = [](void* context, std::uint64_t count) {
    auto& into = *static_cast<Taking*>(context);
    std::vector<Piece>& pieces = into.held->pieces_;
    std::size_t end = into.held->bytes_.size();
    // Closes the bytes since the last hole first, to keep the order: 10 bytes, a hole of 4096,
    // then 5 bytes give {0, 10, 0}, {10, 0, 4096} and, after the copy, {10, 5, 0}.
    if (end > into.pieceStart) pieces.push_back({into.pieceStart, end - into.pieceStart, 0});
    pieces.push_back({end, 0, count});
    into.pieceStart = end;
    return 0;
  };
  // Without a hole function the zeros arrive as plain bytes.
  std::optional<ImageError> error =
      source.copyOf(entry, ContentsDrain{drain, minimumHole > 0 ? +hole : nullptr,
                                         std::max<std::uint64_t>(minimumHole, 1), &taking});
  // No hole follows the last bytes, so without this piece copyOf would drop them.
  if (bytes_.size() > taking.pieceStart) {
    pieces_.push_back({taking.pieceStart, bytes_.size() - taking.pieceStart, 0});
  }
  return error;
}

std::optional<ImageError> HeldContents::copyOf(const Entry&, const ContentsDrain& drain) {
  static const std::uint8_t kZeros[64 * 1024] = {};
  auto writeFailed = [](int error) { return ImageError{ImageErrorKind::writeFailed, 0, 0, error}; };
  for (const Piece& piece : pieces_) {
    if (piece.zeros == 0) {
      if (int error = drain.drain(drain.context, bytes_.data() + piece.offset, piece.length)) {
        return writeFailed(error);
      }
      continue;
    }
    if (drain.hole != nullptr && piece.zeros >= drain.minimumHole) {
      if (int error = drain.hole(drain.context, piece.zeros)) return writeFailed(error);
      continue;
    }
    // Written out in blocks: 150000 zeros go as 65536, 65536 and 18928.
    for (std::uint64_t left = piece.zeros; left > 0;) {
      std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof kZeros));
      if (int error = drain.drain(drain.context, kZeros, count)) return writeFailed(error);
      left -= count;
    }
  }
  return std::nullopt;
}

}  // namespace tarvolix
