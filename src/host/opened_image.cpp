// The fresh start of every opening of an image, the same on every platform: what the last
// opening held is closed and what it learnt is forgotten.
#include "host/opened_image.h"

namespace tarvolix::host {

void restartImage(OpenedImage& image, const std::string& name) {
  closeImage(image);
  image.identity = FileIdentity{};
  image.resolvedName.clear();
  image.editing = false;
  image.writeError = 0;
  image.name = name;
}

}  // namespace tarvolix::host
