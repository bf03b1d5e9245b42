// The requests of a mounted image answered on the entry table: lookups as the image's own,
// contents through the checkpoints or the staged file, and every change checked against
// what the image can hold before it is made, so that the save cannot fail on it.
#include "tool/mount/model.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "host/clock.h"
#include "host/files.h"
#include "host/local_tree.h"
#include "image/format.h"
#include "image/paths.h"
#include "tool/mount/names.h"

namespace tarvolix {

namespace {

using Error = host::MountError;

// Sizes go to supplyContents as std::int32_t, so this is the largest a file may reach; write and
// resize refuse anything beyond it with tooBig before they cast.
constexpr std::uint64_t kMaxFileSize = 0x7FFFFFFF;
constexpr std::uint32_t kReadOnly = 0x01;

// Whether the last name of a path a change gives a new entry is one the handheld's file
// system can hold: the mount takes no name that --add would refuse.
bool canHoldNewName(std::u16string_view imagePath) {
  // Of \docs\a.txt this tests a.txt. A path without a backslash is tested whole, as rfind then
  // gives npos and npos + 1 wraps to 0.
  return host::windowsCanHoldName(imagePath.substr(imagePath.rfind(u'\\') + 1));
}

}  // namespace

// The image is held by reference and the stream by address, so both must outlive their use here.
// The stream is a pointer because restart puts another in its place.
MountModel::MountModel(Image& image, CheckpointedStream& stream, bool writable,
                       std::string imagePath)
    : image_(image), stream_(&stream), writable_(writable), staging_(std::move(imagePath)) {}

// Builds the index at the first lookup after indexed_ was cleared. Inserting, erasing or moving an
// entry shifts positions in the table, so code that does so must clear indexed_. New contents,
// stamps or attributes leave paths and positions as they are, and the index stands.
const EntryIndex& MountModel::indexed() const {
  if (!indexed_) {
    index_.build(image_.table);
    indexed_ = true;
  }
  return index_;
}

// Gives either a position with `error` at none, or no position with the reason in `error`. The
// position holds only until the table next gains, loses or moves an entry. A detached model
// answers io before it touches the table.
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

// A file is writable only where the mount is and its read-only bit is clear; a folder follows the
// mount alone. Stamps are filled in for files only, as a folder keeps none.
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
  // An io error is passed on rather than taken for a missing root, or a detached model would show
  // an empty folder.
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

Error MountModel::list(std::string_view path, host::MountListing& listing) {
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (error == Error::io) return error;
  std::u16string imagePath;
  // The root is recognised by its path and not by its entry, so that an image without a root entry
  // can still be listed.
  bool root = imagePathOf(path, true, imagePath) == Error::none && imagePath == u"\\";
  if (!index && !root) return error;
  if (index && image_.table[*index].isFile()) return Error::notFolder;
  const EntryTable& table = image_.table;
  std::u16string folder = index ? table[*index].path : u"\\";
  // A folder's contents follow it in the table without a gap, up to subtreeEnd, so only that
  // stretch is walked. Without a root entry the whole table is.
  std::size_t begin = index ? *index + 1 : 0;
  std::size_t end = index ? table.subtreeEnd(*index) : table.size();
  for (std::size_t i = begin; i < end; ++i) {
    const std::u16string& entryPath = table[i].path;
    if (parentPathLength(entryPath) != folder.size() ||
        !prefixEqualsNoCase(entryPath, folder, folder.size()) || !indexed().shown(table, i)) {
      continue;
    }
    std::optional<std::string> name = localNameOf(lastNameOf(entryPath));
    // An entry that passed shown has a local name, so `name` holds a value. A listing that takes
    // no more ends the walk without an error.
    if (!listing.add(*name, infoOf(i))) break;
  }
  return Error::none;
}

// Keeps the address of `file`, which must stay open as long as the model may ask imageUnchanged.
// Where the file cannot be inspected nothing is watched, and imageUnchanged then answers true.
void MountModel::watchImage(const host::File& file) {
  imageFile_ = host::inspectOpenFile(file, imageSeen_).ok() ? &file : nullptr;
}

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
    // Staging at the open lets a failed copy be told here rather than at the first write. The
    // entry's contents stay the same, so changed_ is not set.
    if (Error staged = stage(*index, true); staged != Error::none) return staged;
  }
  handle = nextHandle_++;
  // The handle keeps a path and not a position, since positions shift while it is open;
  // renameHandles keeps the path current.
  handles_[handle] = Handle{entry.path, write};
  return Error::none;
}

// Finds the handle's entry anew for each request. An unknown handle, or one whose file was removed
// while open, gives nothing, which read and write turn into io.
std::optional<std::size_t> MountModel::fileOf(std::uint64_t handle) const {
  if (detached_) return std::nullopt;
  auto found = handles_.find(handle);
  if (found == handles_.end()) return std::nullopt;
  std::u16string_view path = found->second.path;
  std::optional<std::size_t> index = indexed().find(path);
  if (!index || !image_.table[*index].isFile()) return std::nullopt;
  return index;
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

Error MountModel::readEntry(std::size_t index, std::uint64_t offset, std::uint8_t* into,
                            std::size_t count, std::size_t& got) {
  const Entry& entry = image_.table[index];
  auto size = static_cast<std::uint64_t>(entry.size);
  // Reading at or past the end is no error and leaves `got` at 0. The test also keeps size -
  // offset below from wrapping: with size 10, offset 8 and count 5, the count is cut to 2.
  if (offset >= size) return Error::none;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
  // Staged contents do not depend on the image file, so they are read even after the image has
  // changed on disk.
  if (entry.origin == Origin::supplied) {
    return staging_.read(entry.suppliedKey, offset, into, count, got);
  }
  // A file opened before the image was rewritten in place is not read from what replaced it.
  if (!imageUnchanged()) return Error::io;
  got = stream_->read(entry.imageOffset + offset, into, count);
  // The image holds every byte the load found: anything less is a read error.
  return got == count ? Error::none : Error::io;
}

// Afterwards the entry's contents lie in a staged file, with its size and stamps kept, or with
// size 0 where `keepContents` is false. Calling it again with `keepContents` does nothing, so
// callers need not know whether the entry is staged. They set changed_ themselves.
Error MountModel::stage(std::size_t index, bool keepContents) {
  const Entry& entry = image_.table[index];
  if (entry.origin == Origin::supplied) {
    if (keepContents) return Error::none;
    if (Error error = staging_.resize(entry.suppliedKey, 0); error != Error::none) return error;
    image_.table.supplyContents(index, entry.suppliedKey, 0, entry.times);
    return Error::none;
  }
  // With size 0 no contents are copied, but the call still makes the staged file and gives its
  // key.
  auto size = keepContents ? static_cast<std::uint64_t>(entry.size) : 0;
  std::uint64_t key = 0;
  if (Error error = staging_.copyFromImage(*stream_, entry.imageOffset, size, key);
      error != Error::none) {
    return error;
  }
  // Noted before supplyContents replaces the entry's size and origin: holdBackUnfinished needs the
  // place in the image to bring the old contents back. A file made by create gets no such note,
  // which is how the two are told apart.
  originals_[key] = Original{entry.imageOffset, entry.size, entry.times};
  image_.table.supplyContents(index, key, static_cast<std::int32_t>(size), entry.times);
  return Error::none;
}

Error MountModel::write(std::uint64_t handle, std::uint64_t offset, const std::uint8_t* bytes,
                        std::size_t count) {
  if (!writable_) return Error::readOnly;
  std::optional<std::size_t> index = fileOf(handle);
  if (!index) return Error::io;
  // Testing the offset first keeps the subtraction from wrapping, and the sum offset + count is
  // never formed before it is known to fit. At offset 0x7FFFFFFE one byte is accepted and two are
  // refused.
  if (offset > kMaxFileSize || count > kMaxFileSize - offset) return Error::tooBig;
  // The open has staged the file, but restart empties the staging while handles stay open, so the
  // entry may lie in the image again.
  if (Error error = stage(*index, true); error != Error::none) return error;
  const Entry& entry = image_.table[*index];
  if (Error error = staging_.write(entry.suppliedKey, offset, bytes, count); error != Error::none) {
    return error;
  }
  // A write inside the file does not shorten it: with size 100, 20 bytes at 10 leave 100, and 20
  // bytes at 90 make it 110.
  auto size = std::max<std::uint64_t>(static_cast<std::uint64_t>(entry.size), offset + count);
  std::array<FileTime, 3> times = entry.times;
  times[2] = host::currentFileTime();
  image_.table.supplyContents(*index, entry.suppliedKey, static_cast<std::int32_t>(size), times);
  changed_ = true;
  return Error::none;
}

void MountModel::release(std::uint64_t handle) {
  // The staged file stays, as it holds the entry's contents until the save.
  handles_.erase(handle);
}

Error MountModel::insertEntry(Entry entry) {
  InsertResult result = image_.table.insert(std::move(entry));
  // Cleared even where the insert was refused, which costs no more than a rebuild at the next
  // lookup.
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
  // What can be refused without touching the disk is refused first. A missing parent shows only in
  // insertEntry, and the staged file is then discarded.
  if (indexed().find(imagePath)) return Error::exists;
  if (!canHoldNewName(imagePath)) return Error::invalid;
  if (image_.table.isFull()) return Error::noSpace;
  std::uint64_t key = 0;
  if (Error error = staging_.create(key); error != Error::none) return error;
  Entry entry;
  entry.type = RecordCode::file;
  entry.attributes = 0x20;
  FileTime now = host::currentFileTime();
  entry.times = {now, now, now};
  entry.path = imagePath;
  entry.origin = Origin::supplied;
  entry.suppliedKey = key;
  if (Error error = insertEntry(std::move(entry)); error != Error::none) {
    staging_.discard(key);  // staged for nothing
    return error;
  }
  changed_ = true;
  handle = nextHandle_++;
  handles_[handle] = Handle{imagePath, true};
  return Error::none;
}

Error MountModel::resize(std::string_view path, std::uint64_t size) {
  if (!writable_) return Error::readOnly;
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  if (image_.table[*index].isFolder()) return Error::isFolder;
  if (size > kMaxFileSize) return Error::tooBig;
  // Cutting to 0 needs none of the old contents, so they are not copied. For another size the
  // whole file is staged first and then resized.
  if (Error staged = stage(*index, size > 0); staged != Error::none) return staged;
  const Entry& entry = image_.table[*index];
  if (Error failure = staging_.resize(entry.suppliedKey, size); failure != Error::none) {
    return failure;
  }
  std::array<FileTime, 3> times = entry.times;
  times[2] = host::currentFileTime();
  image_.table.supplyContents(*index, entry.suppliedKey, static_cast<std::int32_t>(size), times);
  changed_ = true;
  return Error::none;
}

Error MountModel::remove(std::string_view path) {
  if (!writable_) return Error::readOnly;
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  const Entry& entry = image_.table[*index];
  if (entry.isFolder()) return Error::isFolder;
  // The key is taken out first, because `entry` refers into the table and must not be used after
  // the erase.
  std::optional<std::uint64_t> staged;
  if (entry.origin == Origin::supplied) staged = entry.suppliedKey;
  image_.table.erase(*index);
  indexed_ = false;
  if (staged) staging_.discard(*staged);
  changed_ = true;
  return Error::none;
}

Error MountModel::makeFolder(std::string_view path) {
  if (!writable_) return Error::readOnly;
  std::u16string imagePath;
  if (Error error = imagePathOf(path, true, imagePath); error != Error::none) return error;
  // The root is refused by its path as well, as an image may have no entry for it.
  if (indexed().find(imagePath) || imagePath == u"\\") return Error::exists;
  if (!canHoldNewName(imagePath)) return Error::invalid;
  if (image_.table.isFull()) return Error::noSpace;
  Entry entry;
  entry.type = RecordCode::folder;
  entry.path = imagePath + u'\\';
  if (Error error = insertEntry(std::move(entry)); error != Error::none) return error;
  changed_ = true;
  return Error::none;
}

Error MountModel::removeFolder(std::string_view path) {
  if (!writable_) return Error::readOnly;
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  const Entry& entry = image_.table[*index];
  if (entry.isFile()) return Error::notFolder;
  if (entry.path == u"\\") return Error::invalid;  // the root stays
  // The subtree counts the folder itself: for a folder at 4 an end of 5 means empty. Entries the
  // mount does not show count too, so a folder that lists as empty can still be refused.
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

// Restores the rule that files still read from the image have offsets that do not fall in table
// order. For offsets 0, 500, 200, 800 only the file at 200 is staged; `reached` stays at 500, so
// 800 passes. Equal offsets are let through.
Error MountModel::stageOutOfOrder() {
  std::uint64_t reached = 0;
  for (std::size_t i = 0; i < image_.table.size(); ++i) {
    const Entry& entry = image_.table[i];
    if (!entry.isFile() || entry.origin != Origin::image) continue;
    if (entry.imageOffset < reached) {
      if (Error error = stage(i, true); error != Error::none) return error;
    } else {
      reached = entry.imageOffset;
    }
  }
  return Error::none;
}

Error MountModel::rename(std::string_view from, std::string_view to) {
  if (!writable_) return Error::readOnly;
  Error error;
  std::optional<std::size_t> source = lookUp(from, error);
  if (!source) return error;
  EntryTable& table = image_.table;
  const Entry& moving = table[*source];
  if (moving.path == u"\\") return Error::invalid;
  bool folder = moving.isFolder();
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
  // Looked up without the final backslash, so a file and a folder of that name are both found.
  std::optional<std::size_t> replaced = indexed().find(target);
  if (replaced == source) replaced.reset();  // the same entry: only its letters change
  if (replaced) {
    const Entry& other = table[*replaced];
    // A folder cannot replace a file, nor a file a folder; the error names what the target is.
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
    std::optional<std::uint64_t> staged;
    if (other.origin == Origin::supplied) staged = other.suppliedKey;
    table.erase(*replaced);
    indexed_ = false;
    if (staged) staging_.discard(*staged);
    // Erasing shifts what follows: a source at 7 is at 6 once the entry at 3 is gone. It is found
    // again by the copied old path, as `moving` no longer holds.
    source = table.find(oldPath);
    if (!source) return Error::io;
  }
  MoveResult moved = table.move(*source, newPath);
  indexed_ = false;
  if (moved.error) return Error::io;
  renameHandles(oldPath, newPath);
  // Set before the staging below, since the table differs from the image even if that fails.
  changed_ = true;
  return stageOutOfOrder();
}

Error MountModel::setTimes(std::string_view path, const std::uint64_t* accessed,
                           const std::uint64_t* modified) {
  if (!writable_) return Error::readOnly;
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  // A folder keeps no stamps in the image: accepted, and nothing to keep.
  if (image_.table[*index].isFolder()) return Error::none;
  std::array<FileTime, 3> times = image_.table[*index].times;
  // A null pointer leaves that stamp as it is, and creation is not touched here. Stamps equal to
  // the old ones do not count as a change, so they cause no save.
  if (accessed != nullptr) times[1] = *accessed;
  if (modified != nullptr) times[2] = *modified;
  if (times != image_.table[*index].times) {
    image_.table.setTimes(*index, times);
    changed_ = true;
  }
  return Error::none;
}

Error MountModel::setWritable(std::string_view path, bool writable) {
  if (!writable_) return Error::readOnly;
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  const Entry& entry = image_.table[*index];
  if (entry.isFolder()) return Error::none;  // a folder keeps no attributes in the image
  // Only the read-only bit moves: 0x21 becomes 0x20 when made writable, and 0x20 becomes 0x21 when
  // made read-only.
  std::uint32_t attributes =
      writable ? entry.attributes & ~kReadOnly : entry.attributes | kReadOnly;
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
  names.clear();
  if (image_.table[*index].isFile()) {
    names.assign(kAttributesName);
    // Each name in such a list ends with a zero byte, which assign does not bring along. A folder
    // gives an empty list.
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
  // Eight digits and the final zero fit in `text`: 0x21 reads as 00000021, a form setAttribute
  // takes back.
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(image_.table[*index].attributes));
  value = text;
  return Error::none;
}

Error MountModel::setAttribute(std::string_view path, std::string_view name,
                               std::string_view value) {
  if (!writable_) return Error::readOnly;
  Error error;
  std::optional<std::size_t> index = lookUp(path, error);
  if (!index) return error;
  if (name != kAttributesName || !image_.table[*index].isFile()) return Error::notSupported;
  // Up to eight hexadecimal digits, with or without 0x, and a final line feed as echo adds.
  if (!value.empty() && value.back() == '\n') value.remove_suffix(1);
  // A bare 0x is not stripped and then fails at its x. The | 0x20 folds a capital X.
  if (value.size() > 2 && value[0] == '0' && (value[1] | 0x20) == 'x') value.remove_prefix(2);
  // Eight digits fill the 32 bits, so no digit is shifted out below. Leading zeros count towards
  // the eight.
  if (value.empty() || value.size() > 8) return Error::invalid;
  std::uint32_t attributes = 0;
  for (char digit : value) {
    int nibble = digit >= '0' && digit <= '9'                     ? digit - '0'
                 : (digit | 0x20) >= 'a' && (digit | 0x20) <= 'f' ? (digit | 0x20) - 'a' + 10
                                                                  : -1;
    if (nibble < 0) return Error::invalid;
    // Each digit moves the earlier ones up four bits: 1f gives 1, then 16 + 15 = 31.
    attributes = attributes << 4 | static_cast<std::uint32_t>(nibble);
  }
  if (attributes != image_.table[*index].attributes) {
    image_.table.setAttributes(*index, attributes);
    changed_ = true;
  }
  return Error::none;
}

// Walks in table order, so a left-out folder is already in `entries` when its contents come up and
// they can be passed over.
std::vector<MountModel::LeftOut> MountModel::leftOut() const {
  std::vector<LeftOut> entries;
  const EntryTable& table = image_.table;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::u16string& path = table[i].path;
    // What a left-out folder holds goes with it, unnamed.
    bool inside = std::any_of(entries.begin(), entries.end(), [&](const LeftOut& out) {
      return out.withContents && prefixEqualsNoCase(path, out.path, out.path.size());
    });
    if (inside || indexed().shown(table, i)) continue;
    LeftOut out{path, {}, !path.empty() && path.back() == u'\\'};
    // Not shown although its name has a local form: an entry before it has that name. What a
    // folder held twice holds is shown in the first, whose paths are its own.
    if (localNameOf(lastNameOf(path))) {
      std::u16string_view key = path;
      if (key.size() > 1 && key.back() == u'\\') key.remove_suffix(1);
      if (std::optional<std::size_t> first = indexed().find(key)) {
        out.takenBy = table[*first].path;
        // A folder whose name a file took goes with all it holds. Where another folder took it,
        // withContents is cleared and the contents are judged one by one.
        out.withContents = out.withContents && !table[*first].isFolder();
      }
    }
    entries.push_back(std::move(out));
  }
  return entries;
}

// Names a file once however many handles write to it, and by the table's path, so that handles
// differing only in letter case count as one.
std::vector<std::u16string> MountModel::openForWriting() const {
  std::vector<std::u16string> paths;
  for (const auto& [id, handle] : handles_) {
    if (!handle.write) continue;
    std::optional<std::size_t> index = indexed().find(handle.path);
    if (!index || !image_.table[*index].isFile()) continue;  // removed while open
    if (std::find(paths.begin(), paths.end(), image_.table[*index].path) == paths.end()) {
      paths.push_back(image_.table[*index].path);
    }
  }
  return paths;
}

// Answers whether the mount may end now. The first request is refused while files are open for
// writing, and the waiting is told; a repeated one is granted, and the files still open are noted
// for holdBackUnfinished.
bool MountModel::askedToEnd(bool again) {
  std::vector<std::u16string> writers = openForWriting();
  if (writers.empty()) return true;
  if (again) {
    unfinished_ = std::move(writers);
    return true;
  }
  if (tellWaiting_) tellWaiting_(writers);
  return false;
}

bool MountModel::mayEnd() {
  return openForWriting().empty();
}

// Puts files still being written back to what the image held, so that a save leaves out their
// half-written state. The returned keys name the staged files with that state, which are not
// discarded here. No value means that nothing may be saved.
std::optional<std::vector<MountModel::HeldBack>> MountModel::holdBackUnfinished() {
  std::vector<HeldBack> held;
  for (const std::u16string& path : unfinished_) {
    std::optional<std::size_t> index = indexed().find(path);
    if (!index || image_.table[*index].origin != Origin::supplied) continue;
    std::uint64_t key = image_.table[*index].suppliedKey;
    // Noted before the entry is erased or given other contents, as its key is lost to the table
    // then.
    held.push_back(HeldBack{path, key});
    auto original = originals_.find(key);
    if (original == originals_.end()) {
      // Made since the last save: not in the saved image at all.
      image_.table.erase(*index);
      indexed_ = false;
      continue;
    }
    // What it held in the image, read from the image again as a staged file of its own.
    std::uint64_t restored = 0;
    Error error =
        staging_.copyFromImage(*stream_, original->second.imageOffset,
                               static_cast<std::uint64_t>(original->second.size), restored);
    // Not even the old contents can be had, nor could the save have them: nothing is saved.
    if (error != Error::none) return std::nullopt;
    image_.table.supplyContents(*index, restored, original->second.size, original->second.times);
  }
  return held;
}

Error MountModel::sync() {
  if (detached_) return Error::io;
  // Without a save function this succeeds and the changes stay pending. changed_ is not cleared
  // here but in restart.
  if (!changed_ || !save_) return Error::none;
  return save_();
}

// To be called once the table is the saved image's: removing the staged files would leave entries
// that still point at them without contents. Open handles are kept and find their files again by
// path. `stream` must outlive its use here.
void MountModel::restart(CheckpointedStream& stream) {
  staging_.removeAll();
  originals_.clear();
  stream_ = &stream;
  changed_ = false;
  indexed_ = false;  // the table is the saved image's
}

}  // namespace tarvolix
