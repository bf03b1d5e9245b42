// The files a mount works with beside the image: reads of the image at any offset, and the
// private staging folder that holds changed files until the image is saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host.h"

namespace tarvolix::host {

// Every call returns 0 or an error code for errorText().

// Reads up to `capacity` bytes from `offset`; `got` is 0 only at the end of the file.
int readFileAt(const File& file, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
               std::size_t& got);
int writeFileAt(const File& file, std::uint64_t offset, const std::uint8_t* bytes,
                std::size_t count);
int resizeFile(const File& file, std::uint64_t size);

// Creates a new folder, that only this user can enter, named `prefix` and a few letters.
int makePrivateFolder(const std::string& prefix, std::string& folder);
// Creates a new empty file, that only this user can read, opened for reading and writing.
int createPrivateFile(const std::string& name, File& file);
// Opens an existing file for reading and writing, never through a link.
int openPrivateFile(const std::string& name, File& file);
int removeFile(const std::string& name);
int makeFolder(const std::string& name);
// Removes an empty folder.
int removeFolder(const std::string& name);
// Moves a file to a name that must be free.
int moveFile(const std::string& from, const std::string& to);

}  // namespace tarvolix::host
