// The contents of image files decoded again from the opened image, in one forward pass, for
// the commands that write files out of the image.
#pragma once

#include <optional>

#include "host/host.h"
#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/stream_cursor.h"
#include "tool/local_writing.h"
#include "tool/stop.h"

namespace tarvolix {

// Asked for in table order, the entries' contents come in the order they lie in the image.
struct ImageContents {
  host::OpenedImage& opened;
  const ImageHeader& header;
  ByteSource image;
  std::optional<StreamCursor> cursor;
  std::optional<Stop> failure;  // why the contents could not be had, on sourceFailed

  ImageContents(host::OpenedImage& openedImage, const ImageHeader& imageHeader)
      : opened(openedImage), header(imageHeader) {}

  // Hands the contents of `entry` to `drain` (with `file`) piece by piece.
  ContentsSource::Result copyOf(const Entry& entry, DrainFunction drain, void* file);
  // The same for a ContentsSource whose context is an ImageContents.
  static ContentsSource::Result copy(void* self, const Entry& entry, DrainFunction drain,
                                     void* file);

 private:
  ContentsSource::Result changed();
};

}  // namespace tarvolix
