// What the POSIX host files share among themselves, with lastError() from last_error.h: open
// descriptors kept as files, names in a folder held open, file identities and the full sync.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/files.h"
#include "host/image_lock.h"
#include "host/last_error.h"

namespace tarvolix::host {

// Makes `descriptor` the handle of `file` when it is a regular file; otherwise closes it and
// returns EISDIR for a folder, EINVAL for anything else, or why it could not be looked at.
Status keepRegularFile(int descriptor, File& file);

// Syncs an open file or folder to the storage device itself: the full sync where the system
// has one, the plain one where there is none or the file system refuses it.
int syncDescriptor(int descriptor);

// Which file a status describes: its device and inode.
FileIdentity identityOf(const struct stat& status);

// Whether `name` in the open folder `folder` (or AT_FDCWD) is, itself and not through a link,
// the file `identity` names.
bool folderHolds(int folder, const char* name, const FileIdentity& identity);

// A path's folder part, up to and including its last '/' (empty when it has none), and the
// rest.
std::string folderPart(const std::string& path);
std::string basePart(const std::string& path);
// The descriptor of a folder held open, or AT_FDCWD for none (-1).
int descriptorOf(std::intptr_t folder);
// A file name as the calls on its folder take it: the last component in a folder held open
// (`folder`), else the whole name, relative to the current folder.
std::string nameInFolder(std::intptr_t folder, const std::string& name);

// Opens the folder `path` ("" for the current one) to hold while names are resolved in it: for
// reading, or where it may be searched and written but not read, as a path alone where the
// system has that (Linux). -1, with errno set, when it cannot be held.
int holdFolder(const std::string& path);

// The local bytes of a name inside a local folder: EINVAL for a name no POSIX folder can
// hold, EILSEQ for one that would not read back as the same name.
Status nativeName(std::u16string_view name, std::string& native);

// Whether the image's folder still holds the image under its resolved name, and the name as
// given still leads to it.
bool imageStillNamed(const OpenedImage& image);

// Gives the new file `created` the owner, group and permission bits in `status` (the image's),
// then the extended attributes and ACL of `image`; true when it now has all of them.
bool matchImage(int image, int created, const struct stat& status);

// The longest name, terminator included, that the signal cleanup can keep.
constexpr std::size_t kLongestRecordedName = 4096;

}  // namespace tarvolix::host
