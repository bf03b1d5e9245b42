// Writing a run of image entries into a local folder: folders recreated below it, files with
// their stamps and attributes, nothing outside it and nothing existing replaced unasked.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/local_tree.h"
#include "host/new_file.h"
#include "image/contents_source.h"
#include "image/entry_extraction.h"
#include "image/entry_table.h"
#include "image/image_error.h"
#include "tool/stop.h"

namespace tarvolix {

class ProgressLine;

struct WriteOutcome {
  int status = 0;  // 0, 1 when an existing local file was kept, 2 when an entry failed
  std::vector<Message> messages;  // one per entry not written, naming it
  // A write failed in a way every further file would (a full disk, a file-size limit): the
  // writing stopped there, after that one message.
  bool stoppedOnWriteError = false;
  // Why the contents could not be had: the writing stopped there.
  std::optional<ImageError> contentsFailure;
  // Files written without the record of their attributes and creation stamp, for a file
  // system that keeps none.
  std::uint64_t attributesNotRecorded = 0;
  // Files written without what their file system could not keep: permission bits, stamps.
  std::uint64_t permissionsNotKept = 0;
  std::uint64_t stampsNotKept = 0;
  // Files written hidden or system where that hides them from the usual listings.
  std::uint64_t hiddenWritten = 0;
};

// Told of each entry once it is written: a folder made or opened, a file put in place.
using EntryWritten = std::function<void(const Entry& entry)>;

// Whether a local folder of this host can hold `name` as the name of one file or folder: on
// Windows by the one rule of the names Windows can hold, which -x and --extract share.
bool localFolderCanHold(std::u16string_view name);

// Writes the planned entries into `folder`, named `folderName` (in the message of a local
// folder that refuses what goes into it); folders are created or, when they exist, written
// into. An entry that cannot be written is reported and left out with everything below it;
// the rest goes on. Existing files are kept unless `overwrite`. The image being read, `image`,
// is never replaced by one of its files. The contents come from `contents` (asked in table
// order); when it fails, nothing more is written. Which entries the local folder takes for
// one is found here, on the disk (see clashOf()).
WriteOutcome writeEntries(const ExtractionPlan& plan, const host::LocalFolder& folder,
                          const host::LocalName& folderName, bool overwrite,
                          const host::FileIdentity& image, ContentsSource& contents,
                          ProgressLine& progress, const EntryWritten& written = {});

}  // namespace tarvolix
