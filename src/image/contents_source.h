// Where the contents of files come from when neither the model nor the loaded image holds
// them, or when they are written elsewhere: a source the caller supplies, asked in table order.
#pragma once

#include <optional>

#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/image_error.h"

namespace tarvolix {

// Where a copy of contents goes: `drain` takes the bytes. Where `hole` is set, a run of at
// least `minimumHole` zeros that the source knows of without reading it (a run the image holds
// as repeats, a hole of a sparse local file) goes to `hole` as its length instead; a source
// may still hand any zeros to `drain`.
struct ContentsDrain {
  DrainFunction drain = nullptr;
  HoleFunction hole = nullptr;
  std::uint64_t minimumHole = 1;
  void* context = nullptr;
};

class ContentsSource {
 public:
  // Hands the `entry.size` bytes of `entry`'s contents to `drain` piece by piece. Returns why
  // not: writeFailed with the drain's error when the drain failed, else the source's own
  // reason.
  [[nodiscard]] virtual std::optional<ImageError> copyOf(const Entry& entry,
                                                         const ContentsDrain& drain) = 0;
  [[nodiscard]] std::optional<ImageError> copyOf(const Entry& entry, DrainFunction drain,
                                                 void* drainContext) {
    return copyOf(entry, ContentsDrain{drain, nullptr, 1, drainContext});
  }

 protected:
  ~ContentsSource() = default;
};

}  // namespace tarvolix
