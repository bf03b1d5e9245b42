// What went wrong while reading or writing an image, as data: the tool words it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvolix {

enum class ImageErrorKind {
  notAnImage,       // the header lacks the signature
  endOfData,        // the data ends inside the header or a record, or before the tail
  readFailed,       // the source reported `systemError`
  malformed,        // a count, size or path out of range, at `position`
  unknownRecord,    // `code`, at `position`, opens no record of the tree
  tooManyEntries,   // the tree holds more than kMaxEntries entries
  tableOutOfOrder,  // an entry that cannot be written where it stands
  writeFailed,      // the sink reported `systemError`
  imageChanged,     // a second pass over the image did not find what the load read
  localOpenFailed,  // a local file whose contents are to be saved cannot be opened
  localReadFailed,  // such a file fails to read, or no longer holds the size it was checked with
};

struct ImageError {
  ImageErrorKind kind = ImageErrorKind::malformed;
  std::uint64_t position = 0;  // offset in the decoded stream, where the kind has one
  std::int32_t code = 0;       // the record code, for unknownRecord
  int systemError = 0;         // the error number, for readFailed and writeFailed
  std::size_t entry = 0;       // the table index of the file, for localOpenFailed and
                               // localReadFailed
};

}  // namespace tarvolix
