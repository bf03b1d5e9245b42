// The opened image's life, the same on every platform: made with nothing held, closed when it
// goes, and started afresh at every opening, what the last one held closed and what it learnt
// forgotten.
#include "host/files.h"
#include "host/image_lock_parts.h"

namespace tarvolix::host {

OpenedImage::OpenedImage() : hold(std::make_unique<ImageHold>()) {}

OpenedImage::~OpenedImage() {
  closeImage(*this);
}

void restartImage(OpenedImage& image, const LocalName& name) {
  closeImage(image);
  image.identity = FileIdentity{};
  image.resolvedName.clear();
  image.editing = false;
  image.writeError = 0;
  image.name = name;
}

}  // namespace tarvolix::host
