// The leftovers of saves that were cut short: a run killed while it saved (SIGKILL, a power
// cut) leaves its full-size new image beside the image under the name the save gave it.
#pragma once

#include <vector>

#include "host/image_lock.h"
#include "host/local_name.h"

namespace tarvolix::host {

// Removes, beside the image opened for editing, the new images of the form the save names them
// that no live run holds: this run holds the image's lock, so no other run is saving it. Only
// regular files of this user's with one name are removed, never a link or a folder, nor a file
// of another user's. `removed` receives the name of each file removed.
void removeSaveLeftovers(const OpenedImage& image, std::vector<LocalName>& removed);

}  // namespace tarvolix::host
