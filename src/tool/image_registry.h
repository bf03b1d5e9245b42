// The registry of the loaded image as data, read from the tail where the model holds it or
// decoded again from the opened image.
#pragma once

#include <optional>

#include "host/image_lock.h"
#include "image/entry_table.h"
#include "image/image_error.h"
#include "image/registry_model.h"

namespace tarvolix {

// Reads the registry of `image`, opened as `opened`. When the image is no longer what the
// load read, says so instead of the registry's own fault.
[[nodiscard]] std::optional<ImageError> readImageRegistry(host::OpenedImage& opened,
                                                          const Image& image, Registry& registry);

}  // namespace tarvolix
