// Walking a local file or folder that is to be added to an image: what it holds, in the
// order the entries go into the image, with every local check made before anything changes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/local_tree.h"
#include "tool/stop.h"

namespace tarvolix {

// One entry of the local tree, every folder before what it holds.
struct LocalItem {
  std::u16string path;        // relative to the image folder added into; a folder's ends with '\'
  host::LocalName localName;  // for messages
  bool isFolder = false;
  std::uint32_t attributes = 0;
  host::LocalStamps stamps = {};
  std::uint64_t size = 0;
  host::FileIdentity identity;  // of a file: the one the save is to read
  bool recorded = false;        // attributes and creation came from a record kept with the file
  // The file itself, held open from the walk for the save to read (when the run may hold that
  // many files open; else the save opens it again, and checks it is the same file).
  host::File file;
};

struct LocalTree {
  std::vector<LocalItem> items;
  bool singleFile = false;           // the local name is a file, the one item
  std::u16string folderPath;         // the named folder's own item, or empty for its contents only
  std::vector<std::string> skipped;  // links and special files, by their local names
};

// Walks the local file or folder `name` (a link there is followed: the user named it),
// refusing a path longer than `pathRoom` units and more entries than an image holds. A
// folder whose name has no last component ("/", ".", "..") adds only what it holds. Links
// and special files inside are not followed and are listed in `skipped`. Refuses a local
// name with no exact UTF-16 form or with a character the image uses as separator, and two
// names in one folder that the image would take for the same (ASCII letter case folded).
// Every file is opened once, here, and refused when it cannot be opened or is larger than an
// entry can hold; it is held open for the save. The files `leftOut` names (the run's own: the image
// and its lock file) are passed over without a word, and so is every entry inside the folder
// for whose relative path (a folder's ending with a backslash) `excluded` says so, with
// everything in it.
std::optional<Stop> walkLocalTree(
    const host::LocalName& name, std::size_t pathRoom,
    const std::vector<host::FileIdentity>& leftOut, LocalTree& tree,
    const std::function<bool(const std::u16string& path)>& excluded = {});

}  // namespace tarvolix
