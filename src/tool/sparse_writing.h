// Writing a local file out of an image with a hole wherever the image holds a run of zeros of
// at least a block of the local file system: the file reads the same and takes less disk.
#pragma once

#include "host/files.h"
#include "image/contents_source.h"

namespace tarvolix {

struct SparseWriting {
  const host::File& file;
  std::uint64_t holeSize;   // host::holeSize() of the file
  bool endsInHole = false;  // the last bytes were left as a hole: the file must be ended there

  // Where the contents go: bytes written, long runs of zeros skipped (where the host leaves
  // holes at all).
  ContentsDrain drain();
  // Ends the file after a hole at its end.
  host::Status finish() const;
};

}  // namespace tarvolix
