// The registry of the loaded image walked record by record, read from the tail where the model
// holds it or decoded again from the opened image.
#pragma once

#include <optional>

#include "host/image_lock.h"
#include "image/entry_table.h"
#include "image/image_error.h"
#include "image/registry_walk.h"

namespace tarvolix {

// Walks the registry of `image`, opened as `opened`, handing each record to `visitor` as it is
// read. When the image is no longer what the load read, says so instead of the registry's own
// fault.
[[nodiscard]] std::optional<ImageError> walkImageRegistry(host::OpenedImage& opened,
                                                          const Image& image,
                                                          RegistryVisitor& visitor);

}  // namespace tarvolix
