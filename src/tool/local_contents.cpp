// Reads a noted local file for the save through the host, in pieces of 64 KiB and a sparse
// file's holes by their length alone, checking that it still has the size it was noted with.
#include "tool/local_contents.h"

#include <algorithm>
#include <cstring>

#include "host/console.h"
#include "host/files.h"
#include "host/local_tree.h"
#include "host/sparse_files.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

constexpr std::size_t kPiece = 1 << 16;

}  // namespace

std::uint64_t LocalContents::note(host::LocalName name, const host::FileIdentity& identity,
                                  std::u16string pathInFolder, host::File held) {
  files_.push_back(LocalFile{std::move(name), std::move(pathInFolder), identity, std::move(held)});
  return files_.size() - 1;
}

std::string LocalContents::givenName(std::uint64_t key) const {
  return key < files_.size() ? messages::localName(files_[key].name) : std::string();
}

std::string LocalContents::nameInFolder(std::uint64_t key) const {
  if (key >= files_.size() || files_[key].pathInFolder.empty()) return {};
  const LocalFile& file = files_[key];
  host::LocalName name = file.name;
  std::u16string_view rest = file.pathInFolder;
  for (std::size_t slash; (slash = rest.find(u'\\')) != std::u16string_view::npos;) {
    name = host::joinLocalName(name, rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
  }
  return messages::localName(host::joinLocalName(name, rest));
}

host::Status LocalContents::openInTree(const LocalFile& noted, host::File& file) {
  std::u16string_view path = noted.pathInFolder;
  std::size_t lastSlash = path.rfind(u'\\');
  std::u16string_view folderPath =
      lastSlash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, lastSlash);
  std::u16string_view name =
      lastSlash == std::u16string_view::npos ? path : path.substr(lastSlash + 1);
  if (!held_ || held_->tree != noted.name.native() || held_->path != folderPath) {
    held_.reset();
    HeldFolder opened{noted.name.native(), std::u16string(folderPath), {}};
    if (host::Status error = host::openLocalFolder(noted.name, opened.folder)) return error;
    for (std::size_t slash; (slash = folderPath.find(u'\\')) != std::u16string_view::npos;) {
      host::LocalFolder inner;
      if (host::Status error =
              host::openLocalSubfolder(opened.folder, folderPath.substr(0, slash), inner)) {
        return error;
      }
      opened.folder = std::move(inner);
      folderPath.remove_prefix(slash + 1);
    }
    if (!folderPath.empty()) {
      host::LocalFolder inner;
      if (host::Status error = host::openLocalSubfolder(opened.folder, folderPath, inner)) {
        return error;
      }
      opened.folder = std::move(inner);
    }
    held_ = std::move(opened);
  }
  return host::openLocalFileForReading(held_->folder, name, file);
}

std::optional<ImageError> LocalContents::copyOf(const Entry& entry, const ContentsDrain& drain) {
  if (entry.suppliedKey >= files_.size()) {
    return ImageError{ImageErrorKind::sourceOpenFailed};
  }
  LocalFile& noted = files_[entry.suppliedKey];
  auto length = static_cast<std::uint64_t>(entry.size);
  // A file held open since it was checked is that file; its reading tells its size.
  host::File local = std::move(noted.held);
  if (!local.isOpen()) {
    host::Status error = open_ ? open_(entry.suppliedKey, local)
                         : noted.pathInFolder.empty()
                             ? host::openRegularFileForReading(noted.name, local)
                             : openInTree(noted, local);
    if (error) return ImageError{ImageErrorKind::sourceOpenFailed};
    // Another file at the name is not the one checked, whatever its size.
    host::LocalFileInfo info;
    if (host::inspectOpenFile(local, info) || info.identity != noted.identity) {
      return ImageError{ImageErrorKind::sourceOpenFailed};
    }
    if (info.size != length) return ImageError{ImageErrorKind::sourceReadFailed};
  }
  if (!piece_) piece_.reset(new std::uint8_t[kPiece]);
  std::uint8_t* piece = piece_.get();
  auto failed = [](int drainError) {
    return ImageError{ImageErrorKind::writeFailed, 0, 0, drainError};
  };
  // The data of a sparse file is read run by run; its holes are zeros that no read needs.
  std::uint64_t left = length;
  // A file of one piece is read whole: the zeros of any hole in it cost less to read than to
  // ask where the holes are.
  std::uint64_t dataLeft = length <= kPiece ? UINT64_MAX : 0;
  for (;;) {
    if (dataLeft == 0) {
      std::uint64_t hole = 0;
      if (host::findData(local, hole, dataLeft) || hole > left) {
        return ImageError{ImageErrorKind::sourceReadFailed};
      }
      if (hole > 0) {
        if (drain.hole != nullptr && hole >= drain.minimumHole) {
          if (int drainError = drain.hole(drain.context, hole)) return failed(drainError);
        } else {
          std::memset(piece, 0, kPiece);
          for (std::uint64_t zeros = hole; zeros > 0;) {
            auto some = static_cast<std::size_t>(std::min<std::uint64_t>(zeros, kPiece));
            if (int drainError = drain.drain(drain.context, piece, some)) return failed(drainError);
            zeros -= some;
          }
        }
        left -= hole;
      }
      // Past the end, what a file system tells of its data can be anything: read on to see.
      if (dataLeft == 0) dataLeft = UINT64_MAX;
    }
    std::size_t got = 0;
    auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, dataLeft));
    if (host::readFile(local, piece, wanted, got) || got > left) {
      return ImageError{ImageErrorKind::sourceReadFailed};
    }
    if (got == 0) {
      if (left != 0) return ImageError{ImageErrorKind::sourceReadFailed};
      return std::nullopt;
    }
    if (int drainError = drain.drain(drain.context, piece, got)) return failed(drainError);
    left -= got;
    dataLeft -= got;
    // A read of a regular file that gives less than asked has met its end: with every byte
    // in, the file holds just its size and needs no further read to say so.
    if (left == 0 && got < wanted) return std::nullopt;
  }
}

}  // namespace tarvolix
