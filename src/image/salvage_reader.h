// Reading a damaged image as far as it reads: the records decoded in step, each stretch where
// decoding lost its footing and where it found it again, and the tail when it was found whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/format.h"
#include "image/stream_checkpoints.h"

namespace tarvolix {

// One folder or file found in the image.
struct SalvagedEntry {
  RecordCode type = RecordCode::folder;
  // Absolute, as the image names it; for an entry found in a folder whose record the damage
  // took, below that folder: "\" and the entry's path from there.
  std::u16string path;
  // The file offset where the records of that unknown folder were found; unset when the path
  // is known.
  std::optional<std::uint64_t> foundAt;
  std::uint32_t attributes = 0;
  std::array<FileTime, 3> times = {};
  std::int32_t size = 0;        // as the record says
  std::uint64_t recovered = 0;  // bytes of the contents read in step from their start
  bool damaged = false;         // the damage reached the record or its contents
  bool sizeUnknown = false;     // the record's size itself was out of step
  StreamCheckpoint contents;    // where the contents begin
  std::uint64_t recordAt = 0;   // file offset of the compressed bytes holding its first byte
};

// A part of the image that could not be read in step.
struct SalvagedStretch {
  std::uint64_t start = 0;  // file offset from which the damage may reach
  std::uint64_t end = 0;    // where reading found its footing again (the file's length if never)
  std::vector<std::size_t> entries;  // the entries it reached (damaged, or left out)
  bool resumed = false;              // records were found again after it
  bool tail = false;                 // it took the tail, or ran into it
};

struct SalvagedTail {
  bool found = false;   // a record of the registry or of a database began the tail
  bool whole = false;   // and it decoded to a clean end of the data
  StreamCheckpoint at;  // where its first record code begins
  std::uint64_t length = 0;
};

struct SalvageResult {
  bool signature = false;  // the header holds the signature
  ImageHeader header = {};
  std::vector<SalvagedEntry> entries;  // in the order found; every folder before what it holds
  std::vector<SalvagedStretch> stretches;
  SalvagedTail tail;
  int readError = 0;  // the image file could not be read (then nothing after is trusted)
  std::uint64_t imageLength = 0;
};

// The most entries a salvage collects; the records beyond are counted as lost.
constexpr std::size_t kMaxSalvagedEntries = 65536;

// Reads the image of `length` bytes through `readAt` as far as it can: records in step, and
// past each fault the next place where decoding yields a plausible run of records. Memory:
// the entries, and buffers of a few hundred KiB.
SalvageResult salvageImage(ReadAtFunction readAt, void* context, std::uint64_t length);

// Decodes the contents of salvaged files again, one after another: contents that begin inside
// the bytes read for the file before are taken from there, so that files in the order found
// cost a read of the image a buffer of 64 KiB at a time, not a read each.
class SalvagedContentsReader {
 public:
  SalvagedContentsReader(ReadAtFunction readAt, void* context);
  ~SalvagedContentsReader();
  SalvagedContentsReader(const SalvagedContentsReader&) = delete;
  SalvagedContentsReader& operator=(const SalvagedContentsReader&) = delete;

  // Decodes `count` bytes from `at` and hands them to `drain` in pieces; false when the image
  // gave fewer (a read error or an image changed since), with `drainError` set when the drain
  // failed.
  bool copy(const StreamCheckpoint& at, std::uint64_t count, DrainFunction drain,
            void* drainContext, int& drainError);

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// The same for one file alone.
bool copySalvaged(ReadAtFunction readAt, void* context, const StreamCheckpoint& at,
                  std::uint64_t count, DrainFunction drain, void* drainContext, int& drainError);

// Whether a name could be a file's or folder's on the handheld: no control characters, none of
// \ / : * ? " < > | (a folder's may end with a backslash), no lone surrogates.
bool plausibleName(const std::u16string& name, bool folder);

}  // namespace tarvolix
