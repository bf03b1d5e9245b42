// The requests of a mounted image answered on the entry table: lookups as the image's own,
// contents through the checkpoints or the staged file, and every change checked against
// what the image can hold before it is made, so that the save cannot fail on it.
#include "tool/mount_model.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "host/host.h"
#include "host/local_tree.h"
#include "host/mount_files.h"
#include "host/windows_name_rule.h"
#include "image/format.h"
#include "image/paths.h"
#include "tool/mount_names.h"

namespace tarvolix {

namespace {

using Error = host::MountError;

// The largest size that fits the signed 32-bit size of an entry. write and resize check against it
// before they cast, so the cast cannot turn a size negative.
constexpr std::uint64_t kMaxFileSize = 0x7FFFFFFF;
constexpr std::uint32_t kReadOnly = 0x01;
// Staging copies 262144 bytes at a time, so a large file is never held in memory whole: one of
// 600000 bytes goes in pieces of 262144, 262144 and 75712.
constexpr std::size_t kCopyPiece = 1 << 18;

// Only a full disk and a file too big for the local system keep their meaning; any other failure
// of a staged file reaches the caller as io.
Error fileError(const host::Status& error) {
  if (error.is(ENOSPC)) return Error::noSpace;
  if (error.is(EFBIG)) return Error::tooBig;
  return Error::io;
}

// Whether the last name of a path a change gives a new entry is one the handheld's file
// system can hold: the mount takes no name that --add would refuse.
bool canHoldNewName(std::u16string_view imagePath) {
  // Expects a path without a folder's final backslash, since the name would otherwise come out
  // empty. With no backslash at all, npos + 1 wraps to 0 and the whole text is the name.
  return host::windowsCanHoldName(imagePath.substr(imagePath.rfind(u'\\') + 1));
}

// An open staged file, closed when it goes.
struct StagedFile {
  host::File file;
};

}  // namespace

// The image is held by reference and the stream by pointer, because restart swaps the stream while
// the image object stays the same. Both must outlive their use here. The staging folder is not
// made yet: the first staged file makes it.
MountModel::MountModel(Image& image, CheckpointedStream& stream, bool writable,
                       std::string stagingPrefix)
    : image_(image),
      stream_(&stream),
      writable_(writable),
      stagingPrefix_(std::move(stagingPrefix)) {}

// Builds the index on the first lookup after a change. Code that inserts, erases or moves entries
// must clear indexed_, or lookups would give indexes of the table as it was; an index found
// earlier is likewise stale after such a change.
const EntryIndex& MountModel::indexed() const {
  if (!indexed_) {
    index_.build(image_.table);
    indexed_ = true;
  }
  return index_;
}

// Returns an index exactly when error ends as none, so callers may test either one. A detached
// model answers io before it looks at the table.
std::optional<std::size_t> MountModel::lookUp(std::string_view path, Error& error) const {
  if (detached_) {
    error = Error::io;
    return std::nullopt;
  }
  std::u16string imagePath;
  error = imagePathOf(path, false, imagePath);
  // A name the image cannot hold names nothing in it.
  if (error == Error::invalid) error = Error::notFound;
  if (error != Error::none) return std::nullopt;
  std::optional<std::size_t> index = indexed().find(imagePath);
  if (!index) error = Error::notFound;
  return index;
}

// A folder's write permission follows the mount alone; a file also needs its own read-only bit
// clear.
host::MountEntryInfo MountModel::infoOf(std::size_t index) const {
  const Entry& entry = image_.table[index];
  host::MountEntryInfo info;
  info.folder = entry.isFolder();
  info.writable = writable_;
  if (entry.isFile()) {
    info.size = static_cast<std::uint64_t>(entry.size);
    info.writable = writable_ && (entry.attributes & kReadOnly) == 0;
    // The image keeps creation, last access and last write, in that order.
    info.created = entry.times[0];
    info.accessed = entry.times[1];
    info.modified = entry.times[2];
  }
  return info;
}

Error MountModel::inspect(std::string_view path, host::MountEntryInfo& info) {
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  // io is left out so that a detached mount reports its failure instead of an empty root.
  if (!index && error != Error::io) {
    // An image without a root folder still shows an (empty) root.
    std::u16string imagePath;
    if (imagePathOf(path, true, imagePath) == Error::none && imagePath == u"\\") {
      info = host::MountEntryInfo{true, 0, false};
      return Error::none;
    }
  }
  if (!index) return error;
  info = infoOf(*index);
  return Error::none;
}

Error MountModel::list(std::string_view path, void* list, host::MountListAdd add) {
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (error == Error::io) return error;
  std::u16string imagePath;
  // The root is recognised by its path as well as by its entry, because an image may have no entry
  // for it and must still be listable.
  bool root = imagePathOf(path, true, imagePath) == Error::none && imagePath == u"\\";
  if (!index && !root) return error;
  if (index && image_.table[*index].isFile()) return Error::notFolder;
  const EntryTable& table = image_.table;
  std::u16string folder = index ? table[*index].path : u"\\";
  // A folder's subtree follows it directly in the table, so the scan starts one past the folder
  // and ends at subtreeEnd. Without a root entry the whole table is scanned.
  std::size_t begin = index ? *index + 1 : 0;
  std::size_t end = index ? table.subtreeEnd(*index) : table.size();
  for (std::size_t i = begin; i < end; ++i) {
    const std::u16string& entryPath = table[i].path;
    if (parentPathLength(entryPath) != folder.size() ||
        !prefixEqualsNoCase(entryPath, folder, folder.size()) || !indexed().shown(table, i)) {
      continue;
    }
    std::optional<std::string> name = localNameOf(lastNameOf(entryPath));
    if (!add(list, *name, infoOf(i))) break;
  }
  return Error::none;
}

// Keeps the address of the file, which must stay valid while it is watched, and notes its present
// state for imageUnchanged to compare with. If the file cannot be inspected nothing is watched,
// and imageUnchanged then answers true.
void MountModel::watchImage(const host::File& file) {
  imageFile_ = host::inspectOpenFile(file, imageSeen_).ok() ? &file : nullptr;
}

// Compares size and the third stamp with those noted by watchImage. A watched file that can no
// longer be inspected counts as changed.
bool MountModel::imageUnchanged() const {
  if (imageFile_ == nullptr) return true;
  host::LocalFileInfo now;
  return !host::inspectOpenFile(*imageFile_, now) && now.size == imageSeen_.size &&
         now.stamps[2] == imageSeen_.stamps[2];
}

Error MountModel::open(std::string_view path, bool write, std::uint64_t& handle) {
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  if (!imageUnchanged()) return Error::io;
  const Entry& entry = image_.table[*index];
  if (entry.isFolder()) return Error::isFolder;
  if (write) {
    if (!writable_) return Error::readOnly;
    // Opening for writing copies the contents out of the image at once, so a failure to stage
    // shows at the open. It does not set changed_, as contents and times are still the same.
    if (Error staged = stage(*index, true); staged != Error::none) return staged;
  }
  // Numbers only go up, so a released handle's number is not given to a later open.
  handle = nextHandle_++;
  handles_[handle] = Handle{entry.path, write};
  return Error::none;
}

// A handle keeps a path, not an index, because indexes shift when entries come and go. The path is
// looked up anew at each use; renameHandles keeps it current, and a handle whose file was removed
// finds nothing.
std::optional<std::size_t> MountModel::fileOf(std::uint64_t handle) const {
  if (detached_) return std::nullopt;
  auto found = handles_.find(handle);
  if (found == handles_.end()) return std::nullopt;
  std::u16string_view path = found->second.path;
  std::optional<std::size_t> index = indexed().find(path);
  if (!index || !image_.table[*index].isFile()) return std::nullopt;
  return index;
}

Error MountModel::readStaged(const Entry& entry, std::uint64_t offset, std::uint8_t* into,
                             std::size_t count, std::size_t& got) const {
  StagedFile staged;
  if (host::Status error = host::openPrivateFile(stagedName(entry), staged.file))
    return fileError(error);
  got = 0;
  // One call may deliver less than was asked, so reading goes on until the count is met or a piece
  // of 0 bytes marks the end of the file. An early end is no error here: got tells how much came.
  while (got < count) {
    std::size_t piece = 0;
    if (host::Status error =
            host::readFileAt(staged.file, offset + got, into + got, count - got, piece)) {
      return fileError(error);
    }
    if (piece == 0) break;
    got += piece;
  }
  return Error::none;
}

Error MountModel::read(std::uint64_t handle, std::uint64_t offset, std::uint8_t* into,
                       std::size_t count, std::size_t& got) {
  got = 0;
  std::optional<std::size_t> index = fileOf(handle);
  if (!index) return Error::io;
  return readEntry(*index, offset, into, count, got);
}

Error MountModel::readFile(std::string_view path, std::uint64_t offset, std::uint8_t* into,
                           std::size_t count, std::size_t& got) {
  got = 0;
  if (detached_) return Error::io;
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  if (image_.table[*index].isFolder()) return Error::isFolder;
  return readEntry(*index, offset, into, count, got);
}

// The callers set got to 0 beforehand, so a read at or past the end succeeds with no bytes.
Error MountModel::readEntry(std::size_t index, std::uint64_t offset, std::uint8_t* into,
                            std::size_t count, std::size_t& got) {
  const Entry& entry = image_.table[index];
  auto size = static_cast<std::uint64_t>(entry.size);
  if (offset >= size) return Error::none;
  // Cuts the request at the end of the file: with size 10, offset 8 and count 100, 2 bytes are
  // read. The test above keeps the subtraction from wrapping.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
  if (entry.origin == Origin::supplied) return readStaged(entry, offset, into, count, got);
  // A file opened before the image was rewritten in place is not read from what replaced it.
  if (!imageUnchanged()) return Error::io;
  got = stream_->read(entry.imageOffset + offset, into, count);
  // The image holds every byte the load found: anything less is a read error.
  return got == count ? Error::none : Error::io;
}

// The key is used as a position in stagedNames_, so the entry must be a supplied one. The
// reference lasts only until another staged file is added.
const std::string& MountModel::stagedName(const Entry& entry) const {
  return stagedNames_[static_cast<std::size_t>(entry.suppliedKey)];
}

Error MountModel::newStagedFile(std::uint64_t& key) {
  if (stagingFolder_.empty()) {
    if (host::Status error = host::makePrivateFolder(stagingPrefix_, stagingFolder_)) {
      // An empty name means that there is no staging folder: the next call then tries to make it
      // again, and removeStaging has nothing to do.
      stagingFolder_.clear();
      return fileError(error);
    }
  }
  // The mount runs where local names are bytes: their narrow form is the name itself.
  std::string name =
      host::joinLocalName(stagingFolder_,
                          host::narrowToWide(std::to_string(stagedNames_.size() + 1)))
          .narrow();
  StagedFile staged;
  if (host::Status error = host::createPrivateFile(name, staged.file)) return fileError(error);
  // The save reads the very file made here.
  host::LocalFileInfo info;
  if (host::Status error = host::inspectOpenFile(staged.file, info)) return fileError(error);
  // The key from note must equal the position at which the name is added next, since stagedName
  // finds the name by it. The two lists therefore grow together here and are emptied together in
  // restart.
  key = stagedContents_.note(name, info.identity);
  stagedNames_.push_back(std::move(name));
  return Error::none;
}

// Makes the entry's contents come from a staged file that may be changed. With keepContents false
// the file ends up empty, which spares the copy when the old bytes are not wanted.
Error MountModel::stage(std::size_t index, bool keepContents) {
  const Entry& entry = image_.table[index];
  // Already staged: its file is kept as it is, or cut to nothing in place, without taking a new
  // key.
  if (entry.origin == Origin::supplied) {
    if (keepContents) return Error::none;
    StagedFile staged;
    if (host::Status error = host::openPrivateFile(stagedName(entry), staged.file))
      return fileError(error);
    if (host::Status error = host::resizeFile(staged.file, 0)) return fileError(error);
    image_.table.supplyContents(index, entry.suppliedKey, 0, entry.times);
    return Error::none;
  }
  std::uint64_t key = 0;
  if (Error error = newStagedFile(key); error != Error::none) return error;
  const std::string& name = stagedNames_[static_cast<std::size_t>(key)];
  auto size = keepContents ? static_cast<std::uint64_t>(entry.size) : 0;
  StagedFile staged;
  if (host::Status error = host::openPrivateFile(name, staged.file)) return fileError(error);
  std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kCopyPiece]);
  for (std::uint64_t at = 0; at < size;) {
    auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, size - at));
    if (stream_->read(entry.imageOffset + at, piece.get(), count) != count) return Error::io;
    if (host::Status error = host::writeFileAt(staged.file, at, piece.get(), count)) {
      return fileError(error);
    }
    at += count;
  }
  // The entry is switched over only after the whole copy succeeded. Until then it still reads from
  // the image, so a failure halfway leaves its contents as they were.
  image_.table.supplyContents(index, key, static_cast<std::int32_t>(size), entry.times);
  return Error::none;
}

Error MountModel::write(std::uint64_t handle, std::uint64_t offset, const std::uint8_t* bytes,
                        std::size_t count) {
  if (!writable_) return Error::readOnly;
  std::optional<std::size_t> index = fileOf(handle);
  if (!index) return Error::io;
  // The offset is tested first so that the subtraction cannot wrap, and the sum is never formed
  // before it is known to fit. At offset 2147483640, 7 bytes are still accepted and 8 are too
  // many.
  if (offset > kMaxFileSize || count > kMaxFileSize - offset) return Error::tooBig;
  // Needed although open has staged the file: a sync in between saves the image and restart drops
  // the staged files, so a handle that is still open must have its file staged again.
  if (Error error = stage(*index, true); error != Error::none) return error;
  const Entry& entry = image_.table[*index];
  {
    StagedFile staged;
    if (host::Status error = host::openPrivateFile(stagedName(entry), staged.file))
      return fileError(error);
    if (host::Status error = host::writeFileAt(staged.file, offset, bytes, count))
      return fileError(error);
  }
  // Writing inside the file leaves its size alone, and writing past the end extends it: with size
  // 100, 20 bytes at 40 keep 100, and 20 bytes at 90 make it 110.
  auto size = std::max<std::uint64_t>(static_cast<std::uint64_t>(entry.size), offset + count);
  std::array<FileTime, 3> times = entry.times;
  times[2] = host::currentFileTime();
  image_.table.supplyContents(*index, entry.suppliedKey, static_cast<std::int32_t>(size), times);
  changed_ = true;
  return Error::none;
}

// Nothing has to be flushed here, because write puts the bytes in the staged file and updates the
// table before it returns.
void MountModel::release(std::uint64_t handle) {
  handles_.erase(handle);
}

// Inserting shifts the entries behind the new one, so the index is marked stale; this is done on
// failure too, at the cost of one rebuild.
Error MountModel::insertEntry(Entry entry) {
  InsertResult result = image_.table.insert(std::move(entry));
  indexed_ = false;
  if (!result.error) return Error::none;
  switch (*result.error) {
    case InsertError::noParent:
      return Error::notFound;
    case InsertError::nameTaken:
      return Error::exists;
    case InsertError::tableFull:
      return Error::noSpace;
  }
  return Error::io;
}

Error MountModel::create(std::string_view path, std::uint64_t& handle) {
  if (!writable_) return Error::readOnly;
  std::u16string imagePath;
  if (Error error = imagePathOf(path, false, imagePath); error != Error::none) return error;
  // A taken name, a name that cannot be held and a full table are refused before a file is staged
  // for them. A missing parent shows only at the insertion, which is why the staged file is
  // removed there.
  if (indexed().find(imagePath)) return Error::exists;
  if (!canHoldNewName(imagePath)) return Error::invalid;
  if (image_.table.isFull()) return Error::noSpace;
  std::uint64_t key = 0;
  if (Error error = newStagedFile(key); error != Error::none) return error;
  Entry entry;
  entry.type = RecordCode::file;
  entry.attributes = 0x20;
  FileTime now = host::currentFileTime();
  entry.times = {now, now, now};
  entry.path = imagePath;
  entry.origin = Origin::supplied;
  entry.suppliedKey = key;
  if (Error error = insertEntry(std::move(entry)); error != Error::none) {
    (void)host::removeFile(stagedNames_[static_cast<std::size_t>(key)]);  // staged for nothing
    return error;
  }
  changed_ = true;
  handle = nextHandle_++;
  handles_[handle] = Handle{imagePath, true};
  return Error::none;
}

Error MountModel::resize(std::string_view path, std::uint64_t size) {
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  if (!writable_) return Error::readOnly;
  if (image_.table[*index].isFolder()) return Error::isFolder;
  if (size > kMaxFileSize) return Error::tooBig;
  // Cutting to 0 needs none of the old bytes, so they are not copied out of the image first. For
  // any other size they are copied whole, and the staged file is then resized.
  if (Error staged = stage(*index, size > 0); staged != Error::none) return staged;
  const Entry& entry = image_.table[*index];
  {
    StagedFile staged;
    if (host::Status failure = host::openPrivateFile(stagedName(entry), staged.file)) {
      return fileError(failure);
    }
    if (host::Status failure = host::resizeFile(staged.file, size)) return fileError(failure);
  }
  std::array<FileTime, 3> times = entry.times;
  times[2] = host::currentFileTime();
  image_.table.supplyContents(*index, entry.suppliedKey, static_cast<std::int32_t>(size), times);
  changed_ = true;
  return Error::none;
}

Error MountModel::remove(std::string_view path) {
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  if (!writable_) return Error::readOnly;
  const Entry& entry = image_.table[*index];
  if (entry.isFolder()) return Error::isFolder;
  // The name is copied before the erase, after which entry no longer refers to this file.
  // stagedNames_ keeps its slot, so the keys of other entries still fit.
  std::string staged = entry.origin == Origin::supplied ? stagedName(entry) : std::string();
  image_.table.erase(*index);
  indexed_ = false;
  if (!staged.empty()) (void)host::removeFile(staged);  // a leftover only takes room
  changed_ = true;
  return Error::none;
}

Error MountModel::makeFolder(std::string_view path) {
  if (!writable_) return Error::readOnly;
  std::u16string imagePath;
  if (Error error = imagePathOf(path, true, imagePath); error != Error::none) return error;
  // The root counts as existing even when the image has no entry for it, which the index alone
  // would not tell.
  if (indexed().find(imagePath) || imagePath == u"\\") return Error::exists;
  if (!canHoldNewName(imagePath)) return Error::invalid;
  if (image_.table.isFull()) return Error::noSpace;
  Entry entry;
  entry.type = RecordCode::folder;
  // The table marks a folder's path with a final backslash, while imagePathOf gives it without
  // one.
  entry.path = imagePath + u'\\';
  if (Error error = insertEntry(std::move(entry)); error != Error::none) return error;
  changed_ = true;
  return Error::none;
}

Error MountModel::removeFolder(std::string_view path) {
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  if (!writable_) return Error::readOnly;
  const Entry& entry = image_.table[*index];
  if (entry.isFile()) return Error::notFolder;
  if (entry.path == u"\\") return Error::invalid;  // the root stays
  // The subtree of an empty folder ends one past the folder itself. Entries that listings leave
  // out count as well, so a folder that lists as empty can still be refused.
  if (image_.table.subtreeEnd(*index) > *index + 1) return Error::notEmpty;
  image_.table.erase(*index);
  indexed_ = false;
  changed_ = true;
  return Error::none;
}

void MountModel::renameHandles(std::u16string_view from, std::u16string_view to) {
  for (auto& [id, handle] : handles_) {
    if (equalsNoCase(handle.path, from)) {
      handle.path = to;
    } else if (!from.empty() && from.back() == u'\\' && handle.path.size() > from.size() &&
               prefixEqualsNoCase(handle.path, from, from.size())) {
      handle.path = std::u16string(to) + handle.path.substr(from.size());
    }
  }
}

// Afterwards the files still read from the image stand in the table by rising image offset. With
// offsets 100, 300, 200, 400, the file at 200 is staged and the other three stay.
Error MountModel::stageOutOfOrder() {
  std::uint64_t reached = 0;
  for (std::size_t i = 0; i < image_.table.size(); ++i) {
    const Entry& entry = image_.table[i];
    if (!entry.isFile() || entry.origin != Origin::image) continue;
    if (entry.imageOffset < reached) {
      if (Error error = stage(i, true); error != Error::none) return error;
    } else {
      // Raised only by files that stay in the image; a staged one no longer has a place in that
      // order.
      reached = entry.imageOffset;
    }
  }
  return Error::none;
}

Error MountModel::rename(std::string_view from, std::string_view to) {
  Error error;
  std::optional<std::size_t> source = lookUp(from, error);
  if (!source) return error;
  if (!writable_) return Error::readOnly;
  EntryTable& table = image_.table;
  const Entry& moving = table[*source];
  if (moving.path == u"\\") return Error::invalid;
  bool folder = moving.isFolder();
  // Copied, because the erase and the move below change the table that moving refers to, and the
  // old path is needed after both.
  std::u16string oldPath = moving.path;  // a folder's with its final backslash
  std::u16string target;
  if (Error refused = imagePathOf(to, folder, target); refused != Error::none) return refused;
  if (target == u"\\") return Error::exists;
  if (!canHoldNewName(target)) return Error::invalid;
  std::u16string newPath = folder ? target + u'\\' : target;
  // A folder cannot go inside itself.
  if (folder && newPath.size() > oldPath.size() &&
      prefixEqualsNoCase(newPath, oldPath, oldPath.size())) {
    return Error::invalid;
  }
  // The index takes paths without the final backslash, hence target and not newPath. Case is
  // ignored, so renaming \Readme to \README finds the source itself.
  std::optional<std::size_t> replaced = indexed().find(target);
  if (replaced == source) replaced.reset();  // the same entry: only its letters change
  if (replaced) {
    const Entry& other = table[*replaced];
    // Something may be replaced only by its own kind, and a folder only when it is empty.
    if (other.isFolder() != folder) return folder ? Error::notFolder : Error::isFolder;
    if (other.isFolder() && table.subtreeEnd(*replaced) > *replaced + 1) return Error::notEmpty;
  }
  // Everything that could refuse the move is checked before anything is removed.
  if (!table.placementOf(newPath).parent) return Error::notFound;
  for (const Entry& entry : table.subtree(*source)) {
    if (newPath.size() + (entry.path.size() - oldPath.size()) > kMaxPathUnits) {
      return Error::nameTooLong;
    }
  }
  if (replaced) {
    const Entry& other = table[*replaced];
    std::string staged = other.origin == Origin::supplied ? stagedName(other) : std::string();
    table.erase(*replaced);
    indexed_ = false;
    if (!staged.empty()) (void)host::removeFile(staged);  // a leftover only takes room
    // The erase may have shifted the source, so its index is looked up again by the old path.
    source = table.find(oldPath);
    if (!source) return Error::io;
  }
  MoveResult moved = table.move(*source, newPath);
  indexed_ = false;
  if (moved.error) return Error::io;
  renameHandles(oldPath, newPath);
  changed_ = true;
  // Comes after the move, since the table's new order decides which files have to be staged.
  return stageOutOfOrder();
}

Error MountModel::setTimes(std::string_view path, const std::uint64_t* accessed,
                           const std::uint64_t* modified) {
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  if (!writable_) return Error::readOnly;
  // A folder keeps no stamps in the image: accepted, and nothing to keep.
  if (image_.table[*index].isFolder()) return Error::none;
  std::array<FileTime, 3> times = image_.table[*index].times;
  // A null pointer leaves that time as it was. The creation time, at position 0, is never touched.
  if (accessed != nullptr) times[1] = *accessed;
  if (modified != nullptr) times[2] = *modified;
  // Setting the times a file already has does not count as a change, so it alone causes no rewrite
  // of the image.
  if (times != image_.table[*index].times) {
    image_.table.setTimes(*index, times);
    changed_ = true;
  }
  return Error::none;
}

Error MountModel::setWritable(std::string_view path, bool writable) {
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  if (!writable_) return Error::readOnly;
  const Entry& entry = image_.table[*index];
  if (entry.isFolder()) return Error::none;  // a folder keeps no attributes in the image
  std::uint32_t attributes =
      writable ? entry.attributes & ~kReadOnly : entry.attributes | kReadOnly;
  // Only the read-only bit can differ here, and a request that alters nothing leaves the mount
  // unchanged.
  if (attributes != entry.attributes) {
    image_.table.setAttributes(*index, attributes);
    changed_ = true;
  }
  return Error::none;
}

Error MountModel::attributeNames(std::string_view path, std::string& names) {
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  // The answer is a list in which a null character ends each name: one name for a file, and an
  // empty list for a folder.
  names.clear();
  if (image_.table[*index].isFile()) {
    names.assign(kAttributesName);
    names += '\0';
  }
  return Error::none;
}

Error MountModel::getAttribute(std::string_view path, std::string_view name, std::string& value) {
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  if (name != kAttributesName || !image_.table[*index].isFile()) return Error::noAttribute;
  char text[16];
  // Eight digits with leading zeros, so attributes of 0x21 read as 00000021; with the closing null
  // that takes 9 of the 16 characters. setAttribute accepts this form back.
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(image_.table[*index].attributes));
  value = text;
  return Error::none;
}

Error MountModel::setAttribute(std::string_view path, std::string_view name,
                               std::string_view value) {
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  if (!writable_) return Error::readOnly;
  if (name != kAttributesName || !image_.table[*index].isFile()) return Error::notSupported;
  // Up to eight hexadecimal digits, with or without 0x, and a final line feed as echo adds.
  if (!value.empty() && value.back() == '\n') value.remove_suffix(1);
  // The prefix is dropped only when something follows it. A bare 0x stays whole and is refused
  // below, because x is no digit.
  if (value.size() > 2 && value[0] == '0' && (value[1] | 0x20) == 'x') value.remove_prefix(2);
  if (value.empty() || value.size() > 8) return Error::invalid;
  std::uint32_t attributes = 0;
  // OR with 0x20 folds capitals, so F counts as f, which is 15. For 21 the steps give 2, then 2 *
  // 16 + 1 = 33. Eight digits at most fill the 32 bits exactly, and nothing is stored until every
  // digit has been accepted.
  for (char digit : value) {
    int nibble = digit >= '0' && digit <= '9'                     ? digit - '0'
                 : (digit | 0x20) >= 'a' && (digit | 0x20) <= 'f' ? (digit | 0x20) - 'a' + 10
                                                                  : -1;
    if (nibble < 0) return Error::invalid;
    attributes = attributes << 4 | static_cast<std::uint32_t>(nibble);
  }
  if (attributes != image_.table[*index].attributes) {
    image_.table.setAttributes(*index, attributes);
    changed_ = true;
  }
  return Error::none;
}

std::vector<std::u16string> MountModel::leftOut() const {
  std::vector<std::u16string> paths;
  const EntryTable& table = image_.table;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::u16string& path = table[i].path;
    // What a left-out folder holds goes with it, unnamed.
    bool inside = std::any_of(paths.begin(), paths.end(), [&](const std::u16string& out) {
      return out.back() == u'\\' && prefixEqualsNoCase(path, out, out.size());
    });
    // A folder stands before its contents in the table, so it is already in paths when they are
    // reached.
    if (!inside && !indexed().shown(table, i)) paths.push_back(path);
  }
  return paths;
}

// save_ is expected to call restart once the image is saved, which clears changed_. After a failed
// save changed_ stays set, so the next sync tries again.
Error MountModel::sync() {
  if (detached_) return Error::io;
  if (!changed_ || save_ == nullptr) return Error::none;
  return save_(saveContext_);
}

// Called once the image object holds the newly loaded image. Handles are kept and find their files
// in the new table by path. removeStaging must run first, as it needs the names that are cleared
// next.
void MountModel::restart(CheckpointedStream& stream) {
  removeStaging();
  stagedNames_.clear();
  stagedContents_ = LocalContents();
  stream_ = &stream;
  changed_ = false;
  indexed_ = false;  // the table is the saved image's
}

void MountModel::removeStaging() {
  if (stagingFolder_.empty()) return;
  // What cannot be removed stays behind in the temporary folder; the save stands.
  for (const std::string& name : stagedNames_) (void)host::removeFile(name);
  (void)host::removeFolder(stagingFolder_);
  // Makes a second call harmless and lets the next staged file make a new folder.
  stagingFolder_.clear();
}

host::Status MountModel::keepStagedUnderTheirNames() {
  host::Status first;
  for (const Entry& entry : image_.table) {
    if (entry.origin != Origin::supplied) continue;
    std::string name = stagingFolder_;
    std::u16string_view rest = std::u16string_view(entry.path).substr(1);
    bool named = true;
    // Takes one folder name at a time off the front of rest and makes that folder, until only the
    // file's name is left. It stops at the first folder name without a local form.
    for (std::size_t slash; named && (slash = rest.find(u'\\')) != std::u16string_view::npos;) {
      std::optional<std::string> local = localNameOf(rest.substr(0, slash));
      named = local.has_value();
      if (named) {
        name = host::joinLocalName(name, rest.substr(0, slash)).narrow();
        host::Status error = host::makeFolder(name);
        // A folder that exists already is expected, since several staged files may share it.
        if (error && !error.is(EEXIST) && first.ok()) first = error;
      }
      rest.remove_prefix(slash + 1);
    }
    // A name with no local form keeps the staged file's own name.
    if (!named || !localNameOf(rest)) continue;
    host::Status error =
        host::moveFile(stagedName(entry), host::joinLocalName(name, rest).narrow());
    if (error && first.ok()) first = error;
  }
  return first;
}

}  // namespace tarvolix
