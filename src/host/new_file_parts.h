// The platform steps of a new file, which NewFile puts in order (new_file.cpp): each platform's
// new_file_* and replace_* files implement them. Only files of the host include this.
#pragma once

#include <string>
#include <string_view>

#include "host/files.h"
#include "host/image_lock.h"
#include "host/local_tree.h"
#include "host/new_file.h"

namespace tarvolix::host {

// A new file and where it goes, as the platform code keeps them.
struct NewFileParts {
  File file;
  NewFile::Placing placing = NewFile::Placing::replaceKeeping;
  // Where the host resolves names in an open folder: the folder both names are in (held by
  // the image, the local folder or `heldFolder`), or -1 for names taken from the current folder.
  std::intptr_t folder = -1;
  File heldFolder;           // the folder of -x, where the host holds it itself
  NativeName targetName;     // the file to be replaced or made: in `folder`, or a whole name
  NativeName temporaryName;  // the new file, in the same folder; empty once moved or removed
  // The new file was made without a name, which it gets only when the commit links it at its
  // target's name, still open; it vanishes with its last descriptor if it is not committed.
  bool unnamed = false;
  bool unnamedOnly = false;      // begun for a file that is to be made without a name or not at all
  bool finished = false;         // stamped, synced and, but for an unnamed file, closed
  OpenedImage* image = nullptr;  // the image being replaced, if it is one
  // For a file in a local folder: the stamps and attributes that the commit gives it.
  NewFile::Found found = NewFile::Found::lookUp;  // what the caller found under the name
  FileIdentity identity;                          // the new file's, where begun in a folder
  bool stamped = false;
  LocalStamps stamps = {};
  std::uint32_t attributes = 0;
  // The new file could not be given everything the image has (owner, group, permission bits,
  // extended attributes and ACL), or the image has further names: the commit then copies the
  // finished new file into the image instead of moving it.
  bool inPlace = false;
  // For a copy into the image: the new file as the run wrote it, open for reading, so that
  // the copy reads that very file and not whatever its name leads to by then.
  File written;
  std::uint64_t bytesWritten = 0;  // how many bytes of an image were written
  std::uint64_t flushedTo = 0;     // and how many of them are on their way to the disk
  // A copy into the image failed after it began to write the image: the complete new image
  // stays, under this name.
  std::string keptName;
  // What the file system could not give the new file (it has no permission bits, or no
  // stamps, of its own); the file is written and put in place all the same.
  NewFile::NotKept notKept;
};

// new_file_*: the new file made beside its target and recorded for the cleanup, and its
// removal.
Status beginImageFile(OpenedImage& image, NewFileParts& parts);
Status beginReplacingFile(const LocalName& name, NewFileParts& parts);
Status beginFolderFile(const LocalFolder& folder, std::u16string_view name, NewFileParts& parts);
// Gives the open new file the stamps (and, where the host sets them on the open file, the
// attributes) it was begun with.
Status stampNewFile(NewFileParts& parts);
void abandonNewFile(NewFileParts& parts);

// replace_*: puts the closed new file in its target's place, as `placing` asks; then flushes
// their folder, so that the move survives a power cut.
Status placeNewFile(NewFileParts& parts);
Status syncNewFileFolder(NewFileParts& parts);

}  // namespace tarvolix::host
