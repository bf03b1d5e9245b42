// A new file written beside the file it is to become and put in its place only once complete:
// the image's save, the file of -x and each file that --extract writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/files.h"
#include "host/image_lock.h"
#include "host/local_tree.h"

namespace tarvolix::host {

struct NewFileParts;

// The new file is made in the target's folder, held open where the host can, under a name of
// its own, and recorded so that a run ended from outside (a signal, a console event) removes
// it. Until the commit succeeds the target is untouched; a new file that is not committed is
// removed when it is destroyed, but for a copy into the image that failed midway (its
// Failure names the kept file).
class NewFile {
 public:
  // How the commit puts the new file in its target's place.
  enum class Placing {
    // Only while nothing has the name.
    noReplace,
    // Over whatever has the name, a link itself and never what it points to; the new file has
    // stamps and attributes of its own.
    replace,
    // The same, but a regular file replaced hands on its permission bits (on Windows all that
    // ReplaceFileW keeps); the folder is flushed after the move.
    replaceKeeping,
  };
  // stamp: giving a file in a local folder its stamps. folderSync: the new file has taken the
  // target's place, but the flush of their folder failed, so the move may not survive a power
  // cut.
  enum class Step { begin, write, stamp, sync, close, commit, folderSync };
  struct Failure {
    Step step;
    Status status;  // after a copy into the image failed midway, it names the kept new image
  };

  NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // Begins replacing an image opened for editing (replaceKeeping): the new file gets the
  // image's owner, group, permission bits, extended attributes and ACL where the host allows;
  // where it cannot get them all, or the image has further names, the commit copies it into
  // the image instead of moving it. The commit first checks that the image is still the file
  // its name leads to (else StatusKind::imageReplaced, nothing changed). Fails with the image's
  // writeError when it cannot be written.
  [[nodiscard]] std::optional<Failure> beginImage(OpenedImage& image);
  // Begins a file of the current folder that need not exist yet (replaceKeeping): a missing
  // one is made with the permission bits of any new file. Only a regular file or a link is
  // replaced, and a name the host would take for another is refused (EINVAL).
  [[nodiscard]] std::optional<Failure> beginReplacing(const LocalName& name);
  // What the caller found under a name it looked up itself just before, never through a
  // link, so that the name need not be looked up again; lookUp where it did not.
  enum class Found { lookUp, nothing, folder, other };
  // Begins the file `name` inside `folder` (noReplace or replace), which the commit gives
  // `stamps` (a stamp with no time is left alone; hosts that keep no creation time ignore it)
  // and `attributes`. A folder of that name is refused (EISDIR), and so is any other entry
  // without replace (EEXIST); EINVAL or EILSEQ for a name the folder cannot hold.
  // With `unnamedOnly`, a file system where the new file cannot be made without a name
  // (unnamed()) refuses it (ENOTSUP), so that it is never recorded for the run's cleanup.
  [[nodiscard]] std::optional<Failure> beginInFolder(const LocalFolder& folder,
                                                     std::u16string_view name, Placing placing,
                                                     const LocalStamps& stamps,
                                                     std::uint32_t attributes,
                                                     Found found = Found::lookUp,
                                                     bool unnamedOnly = false);

  // Appends bytes to the new file.
  [[nodiscard]] std::optional<Failure> write(const std::uint8_t* bytes, std::size_t count);
  // Gives the new file its stamps, syncs it (always where it replaces an image or a file of
  // -x, else only where it replaces an earlier file), closes it, puts it in place and flushes
  // the folder where the placing asks for it. On failure the new file is removed (or kept).
  [[nodiscard]] std::optional<Failure> commit();
  // The commit's first steps alone, which a commit after it does not take again: the stamps,
  // the sync, and for a new file with a name the close. On failure the new file is removed.
  [[nodiscard]] std::optional<Failure> finish();
  // Closes the new file if it is still open and removes it, unless it was kept.
  void abandon();

  // The open new file, for the host's calls on a file being written (holes, recorded
  // attributes); write() is the way to append to it.
  const File& file() const;
  // Which file the new file begun in a folder is: what its target's name leads to once it is
  // committed.
  const FileIdentity& identity() const;
  // Whether the new file has no name until the commit links it at its target's name.
  bool unnamed() const;

  // What a file in a local folder, or the file of -x, was to be given and the file system
  // could not keep (memory cards: FAT has no permission bits); the commit goes on without.
  struct NotKept {
    bool permissions = false;
    bool stamps = false;
  };
  NotKept notKept() const;
  // Whether the commit of an image copies the new file into the image's own file rather than
  // moving it into its place (see beginImage): which file the image's name then leads to.
  bool copiesIntoImage() const;

 private:
  std::unique_ptr<NewFileParts> parts_;
};

}  // namespace tarvolix::host
