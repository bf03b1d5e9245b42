// The image of one run, opened once by its name and, for editing, locked against other
// editing runs. image_lock_posix.cpp, image_lock_windows.cpp; image_lock.cpp for both.
#pragma once

#include <memory>
#include <optional>

#include "host/files.h"
#include "host/local_name.h"
#include "host/status.h"

namespace tarvolix::host {

// The image of one run, opened once by its name and read through `file`. An image opened for
// editing has its name resolved once and is locked against other editing runs until it is
// closed; its replacement goes to the very file that was read.
struct OpenedImage;
// Closes the image and gives up its lock; what was learnt about it stays.
void closeImage(OpenedImage& image);
// The file an editing run locks through, where the host keeps its lock in a file of its own.
std::optional<FileIdentity> lockFileIdentity(const OpenedImage& image);
// The file through which editing runs lock the image `name` leads to, where the host keeps its
// lock in a file of its own: beside the file the name resolves to, or, while it resolves to
// none (another run putting its new image in place), beside the target its links name.
std::optional<LocalName> imageLockFileName(const LocalName& name);

// What an editing run holds besides the image's file, as the platform code keeps it.
struct ImageHold;

struct OpenedImage {
  OpenedImage();
  OpenedImage(const OpenedImage&) = delete;
  OpenedImage& operator=(const OpenedImage&) = delete;
  ~OpenedImage();

  File file;
  FileIdentity identity;
  LocalName name;           // as given
  NativeName resolvedName;  // editing: the file the name led to, links resolved
  bool editing = false;
  Status writeError;  // editing: why the image cannot be written (it is then not locked)
  std::unique_ptr<ImageHold> hold;  // never null
};

// How long an editing run waits for another one to finish with the image.
constexpr int kEditWaitMilliseconds = 5000;

// Opens a regular file for reading from its start, closing what `image` held before; a pipe,
// device or folder is refused at once, without waiting for a pipe's writer.
Status openImageForReading(const LocalName& name, OpenedImage& image);
// The same, and locks the image against other editing runs, waiting at most `waitMilliseconds`
// (then StatusKind::imageBusy). Readers take no lock. A lock ends with the process, however it
// ends.
Status openImageForEditing(const LocalName& name, OpenedImage& image,
                           int waitMilliseconds = kEditWaitMilliseconds);

}  // namespace tarvolix::host
