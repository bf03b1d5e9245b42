// The contents of image files decoded again from the opened image, in one forward pass, for
// the commands that write files out of the image.
#include "tool/image_contents.h"

#include "tool/image_file.h"

namespace tarvolix {

ContentsSource::Result ImageContents::copy(void* self, const Entry& entry, DrainFunction drain,
                                           void* file) {
  return static_cast<ImageContents*>(self)->copyOf(entry, drain, file);
}

ContentsSource::Result ImageContents::copyOf(const Entry& entry, DrainFunction drain, void* file) {
  using Result = ContentsSource::Result;
  auto size = static_cast<std::size_t>(entry.size);
  if (entry.origin == Origin::memory) {
    return drain(file, entry.data.get(), size) == 0 ? Result::copied : Result::writeFailed;
  }
  if (!cursor) {
    if ((failure = rereadOpenedImage(opened, image))) return Result::sourceFailed;
    cursor.emplace(image);
    if (!cursor->begin(header)) return changed();
  }
  if (cursor->skipTo(entry.imageOffset) && cursor->copy(size, drain, file)) return Result::copied;
  // A failing write is the file's to report; anything else means the image changed.
  if (cursor->drainError != 0) return Result::writeFailed;
  return changed();
}

ContentsSource::Result ImageContents::changed() {
  failure = secondPassError(opened, image);
  return ContentsSource::Result::sourceFailed;
}

}  // namespace tarvolix
