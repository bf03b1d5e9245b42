// The registry dump of -v: prints the tail's keys, subkeys, values and tables as the
// registry reader hands them on, stopping at the first database record.
#pragma once

#include <optional>

#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/image_error.h"
#include "tool/shown_text.h"
#include "tool/text_format.h"

namespace tarvolix {

// Appends the dump of a tail held in memory to `output` (narrow text), showing control
// characters in names and strings as `controls` says. Returns the reason when the tail is
// malformed; whatever was printed before the fault stays printed.
[[nodiscard]] std::optional<ImageError> dumpTail(const TailBlob& tail, OutputText& output,
                                                 Controls controls = Controls::kept);
// The same for a tail that lies in the image (Origin::image), decoded again from `image` (the
// image from its first byte, with this header) as the dump reads it. When the image is no
// longer what the load read, the dump stops there and says why instead.
[[nodiscard]] std::optional<ImageError> dumpTail(const ImageHeader& header, const TailBlob& tail,
                                                 ByteSource& image, OutputText& output,
                                                 Controls controls);

}  // namespace tarvolix
