// An image file's 32 attribute bits and creation stamp kept with a local file where the local
// file system has no place of its own for them: user extended attributes on POSIX systems.
#pragma once

#include <cstdint>
#include <optional>

#include <string_view>

#include "host/files.h"
#include "host/local_tree.h"

namespace tarvolix::host {

// The extended attributes that hold them: the bits as 8 hexadecimal digits ("00000027", as
// -l prints them), the creation stamp as the 16 hexadecimal digits of its FILETIME.
inline constexpr const char* kAttributesName = "user.tarvolix.attributes";
inline constexpr const char* kCreatedName = "user.tarvolix.created";
// Where a file or folder stood among the entries of its folder in the image, as 8 hexadecimal
// digits, so that adding the tree back keeps the image's order.
inline constexpr const char* kPlaceName = "user.tarvolix.place";

struct RecordedAttributes {
  std::uint32_t attributes = 0;
  std::uint64_t creation = 0;  // a FILETIME
};

// Whether this host keeps them in records of its own; false where the file system keeps
// attributes and creation itself (Windows).
bool attributesAreRecorded();
// Whether a local file with the hidden or system attribute is left out of the usual listings
// (on Windows, Explorer's and dir's), so that one written is worth a word.
bool attributesHideFiles();
// Records them on the open file, which the caller may write. Returns done, or why the file
// system keeps none (ENOTSUP where it has no user extended attributes); on a host that keeps
// no records, done with nothing done.
Status recordAttributes(const File& file, const RecordedAttributes& recorded);
// What is recorded on the open file: nothing when either record is missing or is not
// exactly in the form recordAttributes() writes.
std::optional<RecordedAttributes> recordedAttributes(const File& file);

// Records the place of the open file, or of the open folder.
Status recordPlace(const File& file, std::uint32_t place);
Status recordPlace(const LocalFolder& folder, std::uint32_t place);
// The place recorded on the file or folder `name` inside `folder`, never through a link.
std::optional<std::uint32_t> recordedPlace(const LocalFolder& folder, std::u16string_view name);

}  // namespace tarvolix::host
