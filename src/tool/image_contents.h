// The contents of image files decoded again from the opened image, in one forward pass, for
// the commands that write files out of the image.
#pragma once

#include <optional>

#include "host/image_lock.h"
#include "image/byte_stream.h"
#include "image/contents_source.h"
#include "image/entry_table.h"
#include "image/stream_cursor.h"

namespace tarvolix {

// Asked for in table order, the entries' contents come in the order they lie in the image.
struct ImageContents final : ContentsSource {
  host::OpenedImage& opened;
  const ImageHeader& header;
  ByteSource image;
  std::optional<StreamCursor> cursor;

  ImageContents(host::OpenedImage& openedImage, const ImageHeader& imageHeader)
      : opened(openedImage), header(imageHeader) {}

  // Hands the contents of `entry` to `drain` piece by piece, the long runs of zeros the image
  // holds as repeats to its hole function where it has one; writeFailed when the drain
  // failed, else why the image did not give them.
  [[nodiscard]] std::optional<ImageError> copyOf(const Entry& entry,
                                                 const ContentsDrain& drain) override;
  using ContentsSource::copyOf;
};

}  // namespace tarvolix
