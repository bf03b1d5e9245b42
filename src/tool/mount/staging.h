// The staged files of a writable mount: each changed file's contents, kept in a private folder
// held open until the save writes them into the image, known to the save by a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/mount/files.h"
#include "host/mount/service.h"
#include "image/entry_table.h"
#include "image/stream_checkpoints.h"
#include "tool/local_contents.h"

namespace tarvolix {

class MountStaging {
 public:
  // The folder is made when the first file is staged: beside the image file `imagePath`,
  // named after it, or where other users may change what the image's folder holds, in a
  // private folder of this user's own (host::privateFolder), so that none of them can move it
  // away or put anything in its place.
  explicit MountStaging(std::string imagePath);
  MountStaging(const MountStaging&) = delete;
  MountStaging& operator=(const MountStaging&) = delete;

  using Error = host::MountError;

  // A new empty staged file, and the key the save knows it by.
  Error create(std::uint64_t& key);
  // A new staged file holding `size` bytes of the image's stream from `offset`.
  Error copyFromImage(CheckpointedStream& stream, std::uint64_t offset, std::uint64_t size,
                      std::uint64_t& key);
  Error read(std::uint64_t key, std::uint64_t offset, std::uint8_t* into, std::size_t count,
             std::size_t& got) const;
  Error write(std::uint64_t key, std::uint64_t offset, const std::uint8_t* bytes,
              std::size_t count);
  Error resize(std::uint64_t key, std::uint64_t size);
  // A staged file no entry holds any more; a leftover only takes room.
  void discard(std::uint64_t key);

  // The staged files, as the save reads them.
  LocalContents& contents() { return contents_; }
  // The staging folder, empty while nothing was staged.
  const std::string& folder() const { return folder_.name(); }
  // After a successful save: removes the staged files and their folder; staging starts anew.
  void removeAll();
  // After a failed save: gives the staged file of every entry of `table` its path in the
  // image (local names, one folder per image folder) inside the staging folder, so that the
  // changed files can be found there. Returns the first failure, if any.
  host::Status keepUnderTheirNames(const EntryTable& table);
  // The same for one staged file, kept for the entry `path` that no longer holds it; `kept`
  // is where it is then (under its staged name where the path has no local form).
  host::Status keepAs(std::u16string_view path, std::uint64_t key, std::string& kept);

 private:
  struct Staged {
    std::string name;  // in the folder
    host::FileIdentity identity;
  };

  Error open(std::uint64_t key, host::File& file) const;
  // The save reads each staged file through the folder held, as the file made.
  void openThroughFolder();

  std::string imagePath_;
  host::HeldFolder folder_;
  std::vector<Staged> files_;  // by key
  LocalContents contents_;     // the same, noted for the save
};

}  // namespace tarvolix
