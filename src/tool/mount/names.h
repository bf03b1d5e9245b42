// Between the mounted folder's names and the image's paths: a local path ('/' between names,
// in the locale's encoding) becomes an image path, and an image name is shown only when it
// has an exact local form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/mount/service.h"
#include "image/entry_table.h"

namespace tarvolix {

// The image path of a local path, without a folder's final backslash; the root is a single
// backslash. invalid: a name with no exact UTF-16 form, or holding a backslash (the image's
// separator); nameTooLong: longer than the image holds, `folder` counting the final backslash.
host::MountError imagePathOf(std::string_view localPath, bool folder, std::u16string& path);

// The local form of a name of the image; none where it has no exact one, or where it cannot
// be a local name (empty, "." or "..", holding '/' or NUL).
std::optional<std::string> localNameOf(std::u16string_view name);

// The last name of an entry's path (a folder's without its final backslash).
std::u16string_view lastNameOf(std::u16string_view path);

}  // namespace tarvolix
