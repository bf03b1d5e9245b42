// Binds the image reader and writer to real files through the host layer, and words what
// went wrong with the image file.
#include "tool/image_file.h"

#include <algorithm>
#include <thread>

#include "host/console.h"
#include "host/files.h"
#include "host/image_lock.h"
#include "host/new_file.h"
#include "host/save_leftovers.h"
#include "image/image_reader.h"
#include "image/image_writer.h"
#include "image/skip_ahead.h"
#include "image/stream_cursor.h"
#include "tool/messages.h"
#include "tool/progress_line.h"

namespace tarvolix {

namespace {

// Bound as the callback of the source that rereadOpenedImage makes. `context` is the host::File
// inside the OpenedImage, so that object must stay alive and in place as long as the source is
// read.
int fillFromFile(void* context, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
  return host::readFile(*static_cast<host::File*>(context), into, capacity, got).errorNumber();
}

int readImageAt(void* context, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                std::size_t& got) {
  return host::readFileAt(*static_cast<host::File*>(context), offset, into, capacity, got)
      .errorNumber();
}

// The helpers that skip ahead: three at most, and none without a processor beside this one.
unsigned skipHelpers() {
  unsigned processors = std::thread::hardware_concurrency();
  return processors > 1 ? std::min(processors - 1, 3u) : 0;
}

// A save stopped by a local file. One inside a local tree is named, as the command line did
// not name it; a file the command line named keeps the bare message.
Stop saveError(const ImageError& error, const EntryTable& table, const LocalContents* localFiles,
               const std::string& imageName) {
  bool opening = error.kind == ImageErrorKind::sourceOpenFailed;
  bool local = opening || error.kind == ImageErrorKind::sourceReadFailed;
  std::string shown;
  if (local && localFiles != nullptr && error.entry < table.size()) {
    shown = localFiles->nameInFolder(table[error.entry].suppliedKey);
  }
  if (shown.empty()) {
    // The bare message, which names the file only where the messages follow the locale.
    Stop stop = messages::imageError(error, imageName);
    if (local && localFiles != nullptr && error.entry < table.size()) {
      stop.messages[0].name = localFiles->givenName(table[error.entry].suppliedKey);
    }
    return stop;
  }
  return opening ? messages::stop(MessageId::localOpenFailedFor, shown)
                 : messages::stop(MessageId::localReadFailedFor, shown);
}

}  // namespace

// Turns the optional failure of NewFile::write into the drain convention, where 0 means the bytes
// were taken and anything else stops the copy.
int drainToNewFile(void* file, const std::uint8_t* bytes, std::size_t count) {
  auto failure = static_cast<host::NewFile*>(file)->write(bytes, count);
  return failure ? failure->status.errorNumber() : 0;
}

std::optional<Stop> openImageFile(const host::LocalName& name, bool forEditing,
                                  host::OpenedImage& opened) {
  host::Status error = forEditing ? host::openImageForEditing(name, opened)
                                  : host::openImageForReading(name, opened);
  if (error) return messages::fileError(2, messages::localName(name), error);
  // Holding the lock, this run may remove what saves killed before left beside the image.
  if (forEditing) {
    std::vector<host::LocalName> removed;
    host::removeSaveLeftovers(opened, removed);
    std::string told;
    for (const host::LocalName& leftover : removed) {
      told += messages::textOf(
          messages::message(MessageId::saveLeftoverRemoved, messages::localName(leftover)));
    }
    if (!told.empty()) host::writeStandardError(told);
  }
  return std::nullopt;
}

// Shared by the first load and every later pass. The rewind comes first because earlier reads have
// moved the position of the same open file; `source` is assigned only once it succeeds.
std::optional<ImageError> rereadOpenedImage(host::OpenedImage& opened, ByteSource& source) {
  if (host::Status error = host::rewindFile(opened.file)) {
    return ImageError{ImageErrorKind::readFailed, 0, 0, error.errorNumber()};
  }
  source = callbackSource(fillFromFile, &opened.file);
  // A length of 0 is what some special files report; their length stays unknown.
  std::uint64_t size = 0;
  // A failed size query is not an error here: inputSize is simply left unset, as for a length of
  // 0.
  if (host::fileSize(opened.file, size).ok() && size > 0) source.inputSize = size;
  return std::nullopt;
}

Stop openedImageError(const host::OpenedImage& opened, const ImageError& error) {
  return messages::imageError(error, messages::localName(opened.name));
}

std::optional<Stop> readOpenedImage(host::OpenedImage& opened, Image& image,
                                    std::size_t holdTailUpTo,
                                    std::vector<StreamCheckpoint>* checkpoints) {
  ByteSource source;
  std::optional<ImageError> error = rereadOpenedImage(opened, source);
  // A large file the load skips through is walked ahead on a few threads (a load that notes
  // checkpoints sees every group itself). A file of unknown length is read in turn, as it is.
  std::optional<SkipAhead> ahead;
  if (!error && checkpoints == nullptr && source.inputSize != UINT64_MAX) {
    ahead.emplace(readImageAt, &opened.file, source.inputSize, skipHelpers());
    source = ahead->source();
  }
  if (!error) error = loadImage(source, image, holdTailUpTo, checkpoints);
  if (error) return openedImageError(opened, *error);
  return std::nullopt;
}

std::optional<Stop> writeOpenedImage(host::OpenedImage& opened, const Image& image,
                                     LocalContents* localFiles, bool showProgress,
                                     host::FileIdentity* written) {
  const std::string name = messages::localName(opened.name);
  // Refuse a table the writer cannot write before anything on disk is touched.
  if (auto error = checkTableOrder(image.table)) return messages::imageError(*error, name);

  host::NewFile replacement;
  if (auto failure = replacement.beginImage(opened)) {
    return messages::fileError(2, name, failure->status);
  }
  ByteSource old;
  if (auto error = rereadOpenedImage(opened, old)) return messages::imageError(*error, name);
  ByteSink sink = callbackSink(drainToNewFile, &replacement);
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  for (const Entry& entry : image.table) {
    if (entry.isFile()) {
      ++files;
      bytes += static_cast<std::uint64_t>(entry.size);
    }
  }
  ProgressLine progress = ProgressLine::onStandardError(files, bytes);
  SaveProgress told;
  if (showProgress) {
    told.fileWritten = [](void* line, std::uint64_t size) {
      static_cast<ProgressLine*>(line)->advance(size, true);
    };
    told.context = &progress;
  }
  std::optional<ImageError> error = saveImage(image, &old, sink, localFiles, told);
  progress.finish();
  if (error) return saveError(*error, image.table, localFiles, name);
  if (written != nullptr) {
    host::LocalFileInfo info;
    if (replacement.copiesIntoImage()) {
      *written = opened.identity;
    } else if (host::Status failure = host::inspectOpenFile(replacement.file(), info)) {
      return messages::fileError(2, name, failure);
    } else {
      *written = info.identity;
    }
  }
  if (auto failure = replacement.commit()) {
    bool closing = failure->step == host::NewFile::Step::close;
    Stop stop = messages::fileError(closing ? -1 : 2, name, failure->status);
    if (!failure->status.name().empty()) {
      return messages::newImageKept(stop, failure->status.name());
    }
    return stop;
  }
  return std::nullopt;
}

std::optional<Stop> readImageFile(const host::LocalName& name, Image& image) {
  host::OpenedImage opened;
  // A failed open returns before closeImage; past this point both outcomes reach it.
  if (auto stop = openImageFile(name, false, opened)) return stop;
  std::optional<Stop> stop = readOpenedImage(opened, image);
  host::closeImage(opened);
  return stop;
}

std::optional<Stop> writeImageFile(const host::LocalName& name, const Image& image) {
  host::OpenedImage opened;
  // Opened for editing, which writeOpenedImage requires, and closed only after the replacement has
  // ended. No local files are passed, so the table's contents must come from memory or the old
  // image.
  if (auto stop = openImageFile(name, true, opened)) return stop;
  std::optional<Stop> stop = writeOpenedImage(opened, image);
  host::closeImage(opened);
  return stop;
}

}  // namespace tarvolix
