// The local files whose contents a save copies into the image (-c, --add): each noted by the
// command that gives an entry its contents, and read only when the save reaches that entry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/local_tree.h"
#include "image/contents_source.h"

namespace tarvolix {

class LocalContents final : public ContentsSource {
 public:
  // Notes the local file `name`, or with a `pathInFolder` the file at that path (names
  // between backslashes) inside the local folder `name`, as the file `identity` that was
  // checked, and returns the key its entry carries (Origin::supplied). With `held`, that file
  // open since it was checked, the save reads it and opens nothing.
  std::uint64_t note(host::LocalName name, const host::FileIdentity& identity,
                     std::u16string pathInFolder = {}, host::File held = {});
  // Files that their names do not reach safely (a writable mount's staged files, in a folder
  // held open) are opened by `open` instead, by key; the name then serves the messages alone.
  using Opener = std::function<host::Status(std::uint64_t key, host::File& file)>;
  void openWith(Opener open) { open_ = std::move(open); }
  // The contents as a save reads them. The name must still lead to the file checked (not one
  // put there since, nor one reached through a folder exchanged for a link) and hold exactly
  // the size it was noted with; one inside a folder is reached without following a link.
  [[nodiscard]] std::optional<ImageError> copyOf(const Entry& entry,
                                                 const ContentsDrain& drain) override;
  using ContentsSource::copyOf;
  // The local name of the file noted inside a folder under `key`, as the messages that name
  // it show it; empty for a file the command line named itself.
  std::string nameInFolder(std::uint64_t key) const;
  // The name the command line gave the file noted under `key` (or the folder it is in), as
  // messages show it.
  std::string givenName(std::uint64_t key) const;

 private:
  struct LocalFile {
    host::LocalName name;
    std::u16string pathInFolder;
    host::FileIdentity identity;
    host::File held;
  };

  // The folder of the file read last, held open for the next file of the same folder, as a
  // save reads a folder's files one after another: its tree's name and its path in the tree.
  struct HeldFolder {
    host::NativeName tree;
    std::u16string path;
    host::LocalFolder folder;
  };

  // Opens the noted file inside its folder, reached from the tree's folder without following
  // a link, through the folder held from the file before where it is the same.
  host::Status openInTree(const LocalFile& noted, host::File& file);

  std::vector<LocalFile> files_;
  Opener open_;
  std::unique_ptr<std::uint8_t[]> piece_;
  std::optional<HeldFolder> held_;
};

}  // namespace tarvolix
