// One file of the image written into a local file, the one way -x and --extract both do it:
// alias and image checks, a new file with holes for runs of zeros, put in place once complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "host/files.h"
#include "host/local_tree.h"
#include "host/new_file.h"
#include "image/contents_source.h"
#include "image/entry_table.h"
#include "image/image_error.h"

namespace tarvolix {

// What a run of --extract learns of the local file systems it writes into, by device, so that
// it asks each only once: those that keep no records of attributes, the size from which a run
// of zeros is left as a hole, and those where a new file is made without a name.
struct LocalFileSystems {
  std::vector<std::uint64_t> keepingNoRecords;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> holeSizes;
  std::vector<std::uint64_t> makingUnnamedFiles;

  bool keepsRecords(std::uint64_t device) const;
  std::optional<std::uint64_t> holeSize(std::uint64_t device) const;
  bool makesUnnamedFiles(std::uint64_t device) const;
};

// What a name inside a local folder led to, looked up once before the file is written:
// `status` ENOENT where nothing has the name.
struct LocalNameFound {
  host::Status status;
  host::LocalFileInfo found;
};

// Where the file goes.
struct LocalFileTarget {
  // --extract: the name `name` inside the open folder `folder`, never followed through a link,
  // which the caller looked up just before (`found`); the file gets the entry's stamps and
  // attributes and replaces a file of that name only when `replace`. Where the file system
  // keeps no attributes of its own, they are recorded beside the file with its `place` among
  // the entries of its folder, unless `systems` knows its file system to keep no records.
  static LocalFileTarget inFolder(const host::LocalFolder& folder, std::u16string_view name,
                                  const LocalNameFound& found, bool replace, std::uint32_t place,
                                  LocalFileSystems& systems) {
    return {&folder, name, &found, nullptr, replace, place, &systems};
  }
  // -x: the file of the current folder named `name`, which it replaces, keeping its permission
  // bits; the entry's stamps and attributes are not given to it.
  static LocalFileTarget inCurrentFolder(const host::LocalName& name) {
    return {nullptr, {}, nullptr, &name, true, 0, nullptr};
  }

  const host::LocalFolder* folder;
  std::u16string_view name;          // inside `folder`
  const LocalNameFound* found;       // what `name` led to, where `folder` is given
  const host::LocalName* localName;  // in the current folder, where `folder` is null
  bool replace;
  std::uint32_t place;
  LocalFileSystems* systems;  // where `folder` is given
};

struct LocalFileWritten {
  enum class Outcome {
    written,
    // The name is an alias of a local entry of another name (a Windows short name), so that
    // writing through it would reach that entry; or the file was put in place through such an
    // alias made meanwhile.
    aliasOfAnother,
    // The name leads to the image being read, which its own file would replace.
    theImage,
    // The new file could not be begun (`status`: EEXIST where the name is taken and not to be
    // replaced, EISDIR for a folder there, ELOOP for a link, EINVAL or EILSEQ for a name the
    // folder cannot hold).
    notBegun,
    // Writing the new file, giving it its stamps, syncing or closing it failed, or the flush
    // of its folder after it was put in place (`status`).
    notWritten,
    // The written file could not be put in place (`status`; EEXIST for a name taken
    // meanwhile when not replacing).
    notPlaced,
    // The image did not give the contents (`contentsFailure`); nothing was put in place.
    contentsFailed,
  };
  Outcome outcome = Outcome::written;
  host::Status status;
  std::optional<ImageError> contentsFailure;
  // Written: what the file system could not keep, and whether the record of the attributes
  // could not be made where the file system keeps none.
  host::NewFile::NotKept notKept;
  bool attributesNotRecorded = false;
  // Written in a folder: which file now has the name.
  host::FileIdentity identity;

  bool ok() const { return outcome == Outcome::written; }
};

// A file of --extract written ahead, while earlier files are still being put in place: made
// without a name, its contents written, recorded, stamped and synced; the name it is to take
// is not yet looked at.
struct PreparedLocalFile {
  host::NewFile file;
  bool attributesNotRecorded = false;
};

// Writes `entry`'s contents, which `contents` gives, into a new file for `name` inside
// `folder` (given its place there), with holes from `holeSize` zeros on, and records its
// attributes unless `recordsKept` is false. False, with nothing kept, where anything failed:
// also where the file system cannot make a file without a name. Touches nothing of the run's
// but `prepared`, so that several may run at once.
bool prepareLocalFile(const host::LocalFolder& folder, std::u16string_view name, bool replace,
                      std::uint32_t place, const Entry& entry, std::uint64_t holeSize,
                      bool recordsKept, ContentsSource& contents, PreparedLocalFile& prepared);

// Writes `entry`'s contents, which `contents` gives, into `target`, refusing a name that
// is an alias of another local entry or that leads to the image `image`. Where `prepared`
// holds the file written ahead for that target, the same checks come first, and then that
// file is put in place instead.
LocalFileWritten writeLocalFile(const LocalFileTarget& target, const Entry& entry,
                                const host::FileIdentity& image, ContentsSource& contents,
                                PreparedLocalFile* prepared = nullptr);

}  // namespace tarvolix
