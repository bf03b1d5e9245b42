// Whether local files that are to replace files of the image hold exactly the bytes they
// replace: such a file, with nothing recorded of its own, keeps what the image knows of it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/files.h"
#include "image/entry_table.h"
#include "tool/image_contents.h"

namespace tarvolix {

// A local file and the image file it is to replace.
struct Replacing {
  std::size_t index = 0;        // the image file's entry
  host::LocalName localName;    // the local file, or the folder that holds it at `pathInFolder`
  std::u16string pathInFolder;  // names between backslashes; empty for localName itself
  host::FileIdentity identity;  // the local file checked: no other is compared
};

// The entries among `replacing` whose local file holds the very bytes the image holds for
// them (those whose contents lie in the loaded image and have the local file's size). A file
// that cannot be read, or an image that cannot be read again, counts as changed.
std::vector<std::size_t> unchangedFiles(const EntryTable& table, std::vector<Replacing> replacing,
                                        ImageContents& contents);

}  // namespace tarvolix
