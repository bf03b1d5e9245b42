// Reading the image file into the model, and replacing it safely with the saved model: a new
// file beside it, written, synced and closed, then renamed over it (or copied into it).
#pragma once

#include <optional>
#include <string>

#include "host/image_lock.h"
#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/image_error.h"
#include "image/image_reader.h"
#include "tool/local_contents.h"
#include "tool/stop.h"

namespace tarvolix {

// Opens the image of a run; for editing, it is locked against other editing runs.
[[nodiscard]] std::optional<Stop> openImageFile(const host::LocalName& name, bool forEditing,
                                                host::OpenedImage& opened);
// Loads the opened image from its start. What the load only notes (file contents, the tail)
// is read again from the same opened image when it is needed.
// A tail of up to `holdTailUpTo` bytes is kept in memory (Origin::memory). With
// `checkpoints`, the load notes the stream's checkpoints there as it goes (see loadImage).
[[nodiscard]] std::optional<Stop> readOpenedImage(
    host::OpenedImage& opened, Image& image, std::size_t holdTailUpTo = 0,
    std::vector<StreamCheckpoint>* checkpoints = nullptr);
// How much of a tail the commands that read the registry keep as the image loads.
constexpr std::size_t kHeldTailBytes = std::size_t{4} << 20;
// A source over the opened image from its first byte, for a second pass; readFailed when the
// image cannot be read from its start again.
[[nodiscard]] std::optional<ImageError> rereadOpenedImage(host::OpenedImage& opened,
                                                          ByteSource& source);
// What went wrong with the opened image, worded.
Stop openedImageError(const host::OpenedImage& opened, const ImageError& error);
// A drain that writes to the host::NewFile `file`.
int drainToNewFile(void* file, const std::uint8_t* bytes, std::size_t count);
// Replaces the image opened for editing with `image`, decoding what it only noted from the
// image again as it writes. On any failure the old file is left exactly as it was and no new
// file remains, except when a copy into the image failed midway: the complete new image then
// stays beside it, and the message names it.
// The contents of the entries given local files come from `localFiles`.
// With `showProgress`, a long save shows a progress line where standard error is a terminal.
// `written`, where given, receives the identity of the file the save put under the image's
// name (the new file, or the image's own where the new one was copied into it), with which a
// run that goes on over the saved image can check what it opens again.
[[nodiscard]] std::optional<Stop> writeOpenedImage(host::OpenedImage& opened, const Image& image,
                                                   LocalContents* localFiles = nullptr,
                                                   bool showProgress = false,
                                                   host::FileIdentity* written = nullptr);

// The same by name, each opening and closing the image itself.
[[nodiscard]] std::optional<Stop> readImageFile(const host::LocalName& name, Image& image);
[[nodiscard]] std::optional<Stop> writeImageFile(const host::LocalName& name, const Image& image);

}  // namespace tarvolix
