// The order of a new file, shared by every platform: begin, write, stamp, sync, close, commit,
// folder sync, with the new file removed whenever a step fails or the new file is dropped.
//
// The life of a NewFile:
//
//   begin*() ---> begun ---write()---> written ---commit()---> committed
//     |             |                   |   ^                   (in its target's place; nothing
//     | fails       |                   +---+ write()            is left to remove)
//     v             |                   |
//   nothing made    | abandon(),        | a step of the commit fails: stamp, sync, close,
//                   | begin*() again,   | place, or the folder's sync (after which the file
//                   | the destructor    | stands in its target's place all the same)
//                   v                   v
//                abandoned <------------+------------> kept
//                (closed and removed;                  a copy into the image failed after
//                 the target as it was)                it began to write the image: the
//                                                      complete new image stays, under the
//                                                      name the failure gives
//
// A failed write() leaves the file written so far; the caller abandons it, or the destructor.
// finish() takes the commit's steps up to the move alone (on another thread than the commit,
// for one); the commit then only puts the file in place.
#include "host/new_file.h"

#include "host/new_file_parts.h"

namespace tarvolix::host {

namespace {

std::optional<NewFile::Failure> failed(NewFile::Step step, Status status) {
  if (status.ok()) return std::nullopt;
  return NewFile::Failure{step, std::move(status)};
}

}  // namespace

NewFile::NewFile() : parts_(std::make_unique<NewFileParts>()) {}

NewFile::~NewFile() {
  abandon();
}

std::optional<NewFile::Failure> NewFile::beginImage(OpenedImage& image) {
  abandon();
  *parts_ = NewFileParts();
  return failed(Step::begin, beginImageFile(image, *parts_));
}

std::optional<NewFile::Failure> NewFile::beginReplacing(const LocalName& name) {
  abandon();
  *parts_ = NewFileParts();
  return failed(Step::begin, beginReplacingFile(name, *parts_));
}

std::optional<NewFile::Failure> NewFile::beginInFolder(const LocalFolder& folder,
                                                       std::u16string_view name, Placing placing,
                                                       const LocalStamps& stamps,
                                                       std::uint32_t attributes, Found found,
                                                       bool unnamedOnly) {
  abandon();
  *parts_ = NewFileParts();
  parts_->placing = placing;
  parts_->found = found;
  parts_->unnamedOnly = unnamedOnly;
  parts_->stamped = true;
  parts_->stamps = stamps;
  parts_->attributes = attributes;
  return failed(Step::begin, beginFolderFile(folder, name, *parts_));
}

// An image's new file is sent on to the disk a step at a time as it is written, so that the
// sync before the commit finds most of it written already.
constexpr std::uint64_t kWritebackStep = 1 << 20;

std::optional<NewFile::Failure> NewFile::write(const std::uint8_t* bytes, std::size_t count) {
  std::optional<Failure> failure = failed(Step::write, writeFile(parts_->file, bytes, count));
  if (!failure && parts_->image != nullptr) {
    parts_->bytesWritten += count;
    if (parts_->bytesWritten - parts_->flushedTo >= kWritebackStep) {
      beginWriteback(parts_->file, parts_->flushedTo, parts_->bytesWritten - parts_->flushedTo);
      parts_->flushedTo = parts_->bytesWritten;
    }
  }
  return failure;
}

std::optional<NewFile::Failure> NewFile::finish() {
  if (parts_->finished) return std::nullopt;
  std::optional<Failure> failure;
  if (parts_->stamped) failure = failed(Step::stamp, stampNewFile(*parts_));
  // An earlier file is only given up for one that is safely on the disk.
  if (!failure && parts_->placing != Placing::noReplace) {
    failure = failed(Step::sync, syncFile(parts_->file));
  }
  // A new file made without a name is linked into place through its descriptor, then closed.
  if (!failure && !parts_->unnamed) failure = failed(Step::close, closeFile(parts_->file));
  if (failure) {
    if (!parts_->keptName.empty()) failure->status.concerning(parts_->keptName);
    abandon();
    return failure;
  }
  parts_->finished = true;
  return std::nullopt;
}

std::optional<NewFile::Failure> NewFile::commit() {
  std::optional<Failure> failure = finish();
  if (failure) return failure;
  failure = failed(Step::commit, placeNewFile(*parts_));
  if (!failure && parts_->unnamed) failure = failed(Step::close, closeFile(parts_->file));
  if (!failure && parts_->placing == Placing::replaceKeeping) {
    failure = failed(Step::folderSync, syncNewFileFolder(*parts_));
  }
  if (failure) {
    if (!parts_->keptName.empty()) failure->status.concerning(parts_->keptName);
    abandon();
  }
  return failure;
}

void NewFile::abandon() {
  abandonNewFile(*parts_);
}

const File& NewFile::file() const {
  return parts_->file;
}

const FileIdentity& NewFile::identity() const {
  return parts_->identity;
}

NewFile::NotKept NewFile::notKept() const {
  return parts_->notKept;
}

bool NewFile::unnamed() const {
  return parts_->unnamed;
}

bool NewFile::copiesIntoImage() const {
  return parts_->inPlace;
}

}  // namespace tarvolix::host
