// Reading the image file into the model, and replacing it safely with the saved model: a new
// file beside it, written, synced and closed, then renamed over it (or copied into it).
#pragma once

#include <optional>
#include <string>

#include "host/host.h"
#include "image/entry_table.h"
#include "image/image_reader.h"
#include "tool/stop.h"

namespace tarvolix {

// Opens the image of a run; for editing, it is locked against other editing runs.
[[nodiscard]] std::optional<Stop> openImageFile(const std::string& name, bool forEditing,
                                                host::OpenedImage& opened);
// Loads the opened image from its start.
[[nodiscard]] std::optional<Stop> readOpenedImage(host::OpenedImage& opened, Image& image,
                                                  const LoadOptions& options = {});
// Replaces the image opened for editing with `image`. On any failure the old file is left
// exactly as it was and no new file remains, except when a copy into the image failed
// midway: the complete new image then stays beside it, and the message names it.
[[nodiscard]] std::optional<Stop> writeOpenedImage(host::OpenedImage& opened, const Image& image);

// The same by name, each opening and closing the image itself.
[[nodiscard]] std::optional<Stop> readImageFile(const std::string& name, Image& image,
                                                const LoadOptions& options = {});
[[nodiscard]] std::optional<Stop> writeImageFile(const std::string& name, const Image& image);

}  // namespace tarvolix
