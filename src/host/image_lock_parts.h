// What the platform host files share about an opened image: what an editing run holds besides
// the image's file, and the fresh start of every opening. Only files of the host include this.
#pragma once

#include <cstdint>
#include <string>

#include "host/image_lock.h"
#include "host/local_name.h"

namespace tarvolix::host {

struct ImageHold {
  std::intptr_t folder = -1;  // editing, where the host can: the resolved file's folder, held
  std::intptr_t lock = -1;    // editing, where the host locks through a file of its own
};

// Closes what `image` held and forgets what its last opening learnt, so that it can be opened
// again by `name`.
void restartImage(OpenedImage& image, const LocalName& name);

}  // namespace tarvolix::host
