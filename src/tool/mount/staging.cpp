// The staged files of a writable mount, each made exclusively in a private folder and reopened
// without following links for every read and write; after a failed save they are given the
// names of their entries there.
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

MountStaging::MountStaging(std::string prefix) : prefix_(std::move(prefix)) {}

const std::string& MountStaging::nameOf(std::uint64_t key) const {
  return names_[static_cast<std::size_t>(key)];
}

Error MountStaging::create(std::uint64_t& key) {
  if (folder_.empty()) {
    if (host::Status error = host::makePrivateFolder(prefix_, folder_)) {
      folder_.clear();
      return fileError(error);
    }
  }
  // The mount runs where local names are bytes: their narrow form is the name itself.
  std::string name =
      host::joinLocalName(folder_, host::narrowToWide(std::to_string(names_.size() + 1))).narrow();
  host::File file;
  if (host::Status error = host::createPrivateFile(name, file)) return fileError(error);
  // The save reads the very file made here.
  host::LocalFileInfo info;
  if (host::Status error = host::inspectOpenFile(file, info)) return fileError(error);
  key = contents_.note(name, info.identity);
  names_.push_back(std::move(name));
  return Error::none;
}

Error MountStaging::copyFromImage(CheckpointedStream& stream, std::uint64_t offset,
                                  std::uint64_t size, std::uint64_t& key) {
  if (Error error = create(key); error != Error::none) return error;
  host::File file;
  if (host::Status error = host::openPrivateFile(nameOf(key), file)) return fileError(error);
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
  host::File file;
  if (host::Status error = host::openPrivateFile(nameOf(key), file)) return fileError(error);
  got = 0;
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
  if (host::Status error = host::openPrivateFile(nameOf(key), file)) return fileError(error);
  if (host::Status error = host::writeFileAt(file, offset, bytes, count)) return fileError(error);
  return Error::none;
}

Error MountStaging::resize(std::uint64_t key, std::uint64_t size) {
  host::File file;
  if (host::Status error = host::openPrivateFile(nameOf(key), file)) return fileError(error);
  if (host::Status error = host::resizeFile(file, size)) return fileError(error);
  return Error::none;
}

void MountStaging::discard(std::uint64_t key) {
  (void)host::removeFile(nameOf(key));
}

void MountStaging::removeAll() {
  if (!folder_.empty()) {
    // What cannot be removed stays behind in the temporary folder; the save stands.
    for (const std::string& name : names_) (void)host::removeFile(name);
    (void)host::removeFolder(folder_);
    folder_.clear();
  }
  names_.clear();
  contents_ = LocalContents();
}

host::Status MountStaging::keepUnderTheirNames(const EntryTable& table) {
  host::Status first;
  for (const Entry& entry : table) {
    if (entry.origin != Origin::supplied) continue;
    std::string name = folder_;
    std::u16string_view rest = std::u16string_view(entry.path).substr(1);
    bool named = true;
    for (std::size_t slash; named && (slash = rest.find(u'\\')) != std::u16string_view::npos;) {
      std::optional<std::string> local = localNameOf(rest.substr(0, slash));
      named = local.has_value();
      if (named) {
        name = host::joinLocalName(name, rest.substr(0, slash)).narrow();
        host::Status error = host::makeFolder(name);
        if (error && !error.is(EEXIST) && first.ok()) first = error;
      }
      rest.remove_prefix(slash + 1);
    }
    // A name with no local form keeps the staged file's own name.
    if (!named || !localNameOf(rest)) continue;
    host::Status error =
        host::moveFile(nameOf(entry.suppliedKey), host::joinLocalName(name, rest).narrow());
    if (error && first.ok()) first = error;
  }
  return first;
}

}  // namespace tarvolix
