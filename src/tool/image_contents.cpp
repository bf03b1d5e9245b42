// The contents of image files decoded again from the opened image, in one forward pass, for
// the commands that write files out of the image.
#include "tool/image_contents.h"

#include "tool/image_file.h"

namespace tarvolix {

std::optional<ImageError> ImageContents::copyOf(const Entry& entry, const ContentsDrain& drain) {
  auto size = static_cast<std::size_t>(entry.size);
  if (entry.origin == Origin::memory) {
    if (int error = drain.drain(drain.context, entry.data.get(), size)) {
      return ImageError{ImageErrorKind::writeFailed, 0, 0, error};
    }
    return std::nullopt;
  }
  if (!cursor) {
    if (auto error = rereadOpenedImage(opened, image)) return error;
    cursor.emplace(image);
    if (auto error = cursor->begin(header)) return error;
  }
  // A failing write comes back as writeFailed, for the caller to report as the file's.
  if (auto error = cursor->skipTo(entry.imageOffset)) return error;
  if (drain.hole == nullptr) return cursor->copy(size, drain.drain, drain.context);
  return cursor->copyLeavingHoles(size, drain.drain, drain.hole, drain.minimumHole, drain.context);
}

}  // namespace tarvolix
