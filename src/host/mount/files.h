// The files a mount works with beside the image: reads of the image at any offset, and the
// private staging folder that holds changed files until the image is saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/files.h"

namespace tarvolix::host {

// Every call returns its Status.

// Reads up to `capacity` bytes from `offset`; `got` is 0 only at the end of the file.
Status readFileAt(const File& file, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                  std::size_t& got);
Status writeFileAt(const File& file, std::uint64_t offset, const std::uint8_t* bytes,
                   std::size_t count);
Status resizeFile(const File& file, std::uint64_t size);

// Creates a new folder, that only this user can enter, named `prefix` and a few letters.
Status makePrivateFolder(const std::string& prefix, std::string& folder);
// Creates a new empty file, that only this user can read, opened for reading and writing.
Status createPrivateFile(const std::string& name, File& file);
// Opens an existing file for reading and writing, never through a link.
Status openPrivateFile(const std::string& name, File& file);
Status removeFile(const std::string& name);
Status makeFolder(const std::string& name);
// Removes an empty folder.
Status removeFolder(const std::string& name);
// Moves a file to a name that must be free.
Status moveFile(const std::string& from, const std::string& to);

}  // namespace tarvolix::host
