// What the platform host files share about an opened image: the fresh start of every
// opening. Only files of the host include this.
#pragma once

#include <string>

#include "host/host.h"

namespace tarvolix::host {

// Closes what `image` held and forgets what its last opening learnt, so that it can be opened
// again by `name`.
void restartImage(OpenedImage& image, const std::string& name);

}  // namespace tarvolix::host
