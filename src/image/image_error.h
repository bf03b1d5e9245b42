// What went wrong while reading or writing an image, as data: the tool words it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvolix {

enum class ImageErrorKind {
  notAnImage,        // the header lacks the signature
  endOfData,         // the data ends inside the header or a record, or before the tail
  readFailed,        // the source reported `systemError`
  malformed,         // a count, size or path out of range, at `position`
  unknownRecord,     // `code`, at `position`, opens no record of the tree (or of the registry)
  tooManyEntries,    // the tree holds more than kMaxEntries entries
  tableOutOfOrder,   // an entry that cannot be written where it stands
  writeFailed,       // the sink reported `systemError`
  imageChanged,      // a second pass over the image did not find what the load read
  sourceOpenFailed,  // the contents of a file to be saved cannot be had from their source
  sourceReadFailed,  // they fail to read, or no longer have the size they were noted with
  // The registry of the tail:
  tailEnded,         // no record code where one is due
  tailHasExtraData,  // bytes after the Up record that ends the registry
  tailCutOff,        // a record, at `position`, runs past the end of the tail
};

struct ImageError {
  ImageErrorKind kind = ImageErrorKind::malformed;
  std::uint64_t position = 0;  // offset in the decoded stream (in the tail, for the registry),
                               // where the kind has one
  std::int32_t code = 0;       // the record code, for unknownRecord
  int systemError = 0;         // the error number, for readFailed and writeFailed
  std::size_t entry = 0;       // the table index of the file, for sourceOpenFailed and
                               // sourceReadFailed
};

// The data ran out before what was being read did (on an image cut short, that is the cut).
inline bool dataRanOut(const ImageError& error) {
  return error.kind == ImageErrorKind::tailEnded || error.kind == ImageErrorKind::tailCutOff;
}

}  // namespace tarvolix
