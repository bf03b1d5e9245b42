// The staged files of a writable mount, made exclusively in a private folder held open and
// reopened relative to it, each checked to be the file made, for every read, write and the
// save; after a failed save they are given the names of their entries there.
#include "tool/mount/staging.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "host/files.h"
#include "host/local_tree.h"
#include "host/mount/files.h"
#include "host/narrow_text.h"
#include "tool/mount/names.h"

namespace tarvolix {

namespace {

using Error = host::MountError;

constexpr std::size_t kCopyPiece = 1 << 18;

Error fileError(const host::Status& error) {
  if (error.is(ENOSPC)) return Error::noSpace;
  if (error.is(EFBIG)) return Error::tooBig;
  return Error::io;
}

}  // namespace

MountStaging::MountStaging(std::string imagePath) : imagePath_(std::move(imagePath)) {
  openThroughFolder();
}

void MountStaging::openThroughFolder() {
  contents_.openWith([this](std::uint64_t key, host::File& file) -> host::Status {
    if (key >= files_.size()) return ENOENT;
    return folder_.openFile(files_[key].name, files_[key].identity, file);
  });
}

Error MountStaging::open(std::uint64_t key, host::File& file) const {
  if (key >= files_.size()) return Error::io;
  if (host::Status error = folder_.openFile(files_[key].name, files_[key].identity, file)) {
    return fileError(error);
  }
  return Error::none;
}

Error MountStaging::create(std::uint64_t& key) {
  if (!folder_.held()) {
    std::size_t slash = imagePath_.rfind('/');
    std::string parent = slash == std::string::npos ? "" : imagePath_.substr(0, slash + 1);
    std::string prefix = imagePath_.substr(slash == std::string::npos ? 0 : slash + 1) + ".mount";
    if (host::othersMayChangeFolder(parent)) {
      if (host::Status error = host::privateFolder(parent)) return fileError(error);
    }
    if (host::Status error = host::HeldFolder::make(parent, prefix, folder_)) {
      return fileError(error);
    }
  }
  std::string name = std::to_string(files_.size() + 1);
  host::File file;
  host::FileIdentity identity;
  if (host::Status error = folder_.createFile(name, file, identity)) return fileError(error);
  // The mount runs where local names are bytes: their narrow form is the name itself. The
  // name serves the messages; the save opens the very file made here, through the folder held.
  key = contents_.note(host::joinLocalName(folder_.name(), host::narrowToWide(name)).narrow(),
                       identity);
  files_.push_back(Staged{std::move(name), identity});
  return Error::none;
}

Error MountStaging::copyFromImage(CheckpointedStream& stream, std::uint64_t offset,
                                  std::uint64_t size, std::uint64_t& key) {
  if (Error error = create(key); error != Error::none) return error;
  host::File file;
  if (Error error = open(key, file); error != Error::none) return error;
  std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kCopyPiece]);
  for (std::uint64_t at = 0; at < size;) {
    auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, size - at));
    if (stream.read(offset + at, piece.get(), count) != count) return Error::io;
    if (host::Status error = host::writeFileAt(file, at, piece.get(), count)) {
      return fileError(error);
    }
    at += count;
  }
  return Error::none;
}

Error MountStaging::read(std::uint64_t key, std::uint64_t offset, std::uint8_t* into,
                         std::size_t count, std::size_t& got) const {
  got = 0;
  host::File file;
  if (Error error = open(key, file); error != Error::none) return error;
  while (got < count) {
    std::size_t piece = 0;
    if (host::Status error = host::readFileAt(file, offset + got, into + got, count - got, piece)) {
      return fileError(error);
    }
    if (piece == 0) break;
    got += piece;
  }
  return Error::none;
}

Error MountStaging::write(std::uint64_t key, std::uint64_t offset, const std::uint8_t* bytes,
                          std::size_t count) {
  host::File file;
  if (Error error = open(key, file); error != Error::none) return error;
  if (host::Status error = host::writeFileAt(file, offset, bytes, count)) return fileError(error);
  return Error::none;
}

Error MountStaging::resize(std::uint64_t key, std::uint64_t size) {
  host::File file;
  if (Error error = open(key, file); error != Error::none) return error;
  if (host::Status error = host::resizeFile(file, size)) return fileError(error);
  return Error::none;
}

void MountStaging::discard(std::uint64_t key) {
  if (key < files_.size()) (void)folder_.removeFile(files_[key].name);
}

void MountStaging::removeAll() {
  if (folder_.held()) {
    // What cannot be removed stays behind in the private folder; the save stands.
    for (const Staged& staged : files_) (void)folder_.removeFile(staged.name);
    (void)folder_.remove();
  }
  files_.clear();
  contents_ = LocalContents();
  openThroughFolder();
}

host::Status MountStaging::keepAs(std::u16string_view path, std::uint64_t key, std::string& kept) {
  if (key >= files_.size()) return ENOENT;
  kept = folder_.name() + "/" + files_[key].name;
  std::u16string_view rest = path.substr(1);
  // Each image folder a folder of its own, held as it is made or found.
  std::vector<host::HeldFolder> folders;
  std::string keptName = folder_.name();
  for (std::size_t slash; (slash = rest.find(u'\\')) != std::u16string_view::npos;) {
    // A name with no local form keeps the staged file's own name.
    std::optional<std::string> local = localNameOf(rest.substr(0, slash));
    if (!local) return 0;
    const host::HeldFolder& in = folders.empty() ? folder_ : folders.back();
    host::HeldFolder inside;
    if (host::Status error = in.holdFolder(*local, inside)) return error;
    folders.push_back(std::move(inside));
    keptName += "/" + *local;
    rest.remove_prefix(slash + 1);
  }
  std::optional<std::string> last = localNameOf(rest);
  if (!last) return 0;
  const host::HeldFolder& into = folders.empty() ? folder_ : folders.back();
  if (host::Status error = folder_.moveFile(files_[key].name, into, *last)) return error;
  kept = keptName + "/" + *last;
  return 0;
}

host::Status MountStaging::keepUnderTheirNames(const EntryTable& table) {
  host::Status first;
  for (const Entry& entry : table) {
    if (entry.origin != Origin::supplied) continue;
    std::string kept;
    host::Status error = keepAs(entry.path, entry.suppliedKey, kept);
    if (error && first.ok()) first = error;
  }
  return first;
}

}  // namespace tarvolix
