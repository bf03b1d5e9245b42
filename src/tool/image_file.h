// Reading the image file into the model, and replacing it safely with the saved model: a new
// file beside it, written, synced and closed, then renamed over it.
#pragma once

#include <optional>
#include <string>

#include "image/entry_table.h"
#include "image/image_reader.h"
#include "tool/stop.h"

namespace tarvolix {

[[nodiscard]] std::optional<Stop> readImageFile(const std::string& name, Image& image,
                                                const LoadOptions& options = {});

// Replaces the image file with `image`. On any failure the old file is left exactly as it
// was and no new file remains.
[[nodiscard]] std::optional<Stop> writeImageFile(const std::string& name, const Image& image);

}  // namespace tarvolix
