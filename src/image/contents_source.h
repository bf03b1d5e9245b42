// Where the contents of files come from when neither the model nor the loaded image holds
// them, or when they are written elsewhere: a source the caller supplies, asked in table order.
#pragma once

#include <optional>

#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/image_error.h"

namespace tarvolix {

struct ContentsSource {
  // Hands the `entry.size` bytes of `entry`'s contents to `drain` (with `drainContext`) piece
  // by piece. Returns why not: writeFailed with the drain's error when the drain failed, else
  // the source's own reason.
  std::optional<ImageError> (*copy)(void* context, const Entry& entry, DrainFunction drain,
                                    void* drainContext) = nullptr;
  void* context = nullptr;

  [[nodiscard]] std::optional<ImageError> copyOf(const Entry& entry, DrainFunction drain,
                                                 void* drainContext) const {
    return copy(context, entry, drain, drainContext);
  }
};

}  // namespace tarvolix
