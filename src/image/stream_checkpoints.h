// Random access into the decoded record stream: checkpoints noted in one pass (where the
// compressed bytes of every 64 KiB or so begin, with the decoder's state), and a reader that
// resumes from the nearest one, or continues a reader that stopped just before; between reads
// it may decode ahead what follows the last one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/image_error.h"
#include "image/rle.h"

namespace tarvolix {

// The decoder's whole state at one offset of the decoded stream.
struct StreamCheckpoint {
  std::uint64_t decoded = 0;   // offset in the decoded stream
  std::uint64_t input = 0;     // offset in the image file of the next compressed byte
  std::int32_t remaining = 0;  // RleDecoder::remaining there
  std::uint8_t runByte = 0;    // RleDecoder::runByte there
};

// A read far from every reader decodes up to this much before its first byte: a random 4 KiB
// read costs about as much as its request. 24 bytes per 64 KiB: 384 KiB for a 1 GiB stream.
constexpr std::uint64_t kCheckpointSpacing = std::uint64_t{1} << 16;

// Reads `image` from its first byte, checks that its header is `header` and that its stream
// is `length` bytes long where the load found its end, and notes a checkpoint at the start of the
// stream and after every `spacing` bytes of it.
[[nodiscard]] std::optional<ImageError> noteCheckpoints(ByteSource& image,
                                                        const ImageHeader& header,
                                                        std::optional<std::uint64_t> length,
                                                        std::vector<StreamCheckpoint>& checkpoints,
                                                        std::uint64_t spacing = kCheckpointSpacing);

// Reads up to `capacity` bytes of the image file from `offset`; `got` is 0 only at its end.
// Returns 0 or an error code.
using ReadAtFunction = int (*)(void* context, std::uint64_t offset, std::uint8_t* into,
                               std::size_t capacity, std::size_t& got);

// The image file read through a ReadAtFunction from `next` on, no further than `end`: the
// context of fillFromReadAt, which keeps the first read error in `error`.
struct ReadAtFile {
  ReadAtFunction readAt = nullptr;
  void* context = nullptr;
  std::uint64_t next = 0;
  std::uint64_t end = UINT64_MAX;
  int error = 0;
};

// A ByteSource's fill over a ReadAtFile.
int fillFromReadAt(void* file, std::uint8_t* into, std::size_t capacity, std::size_t& got);

// Starts `decoder` in the state `at` notes, over `source` reading `file` from `at.input`: what
// the source held is dropped, its buffer kept (one of `bufferSize` is made when it has none).
void restartAt(ByteSource& source, ReadAtFile& file, RleDecoder& decoder,
               const StreamCheckpoint& at, std::size_t bufferSize);

// Decodes any range of the stream. A few readers are kept: a read that begins where one
// stopped, or a little after it, goes on from there; any other starts at the nearest
// checkpoint before it. Memory: the checkpoints, the readers' buffers and what was decoded
// ahead.
class CheckpointedStream {
 public:
  CheckpointedStream(std::vector<StreamCheckpoint> checkpoints, ReadAtFunction readAt,
                     void* context);
  CheckpointedStream(const CheckpointedStream&) = delete;
  CheckpointedStream& operator=(const CheckpointedStream&) = delete;

  // Decodes `count` bytes from offset `at` of the decoded stream into `into`; returns how
  // many (fewer only where the data ends, or on a read error: see error()).
  std::size_t read(std::uint64_t at, std::uint8_t* into, std::size_t count);
  // The last read error of the image file, or 0.
  int error() const { return error_; }
  // Decodes a piece of what follows the last read (up to kAheadSize after where it ended),
  // which a next read there takes without decoding; for the time between reads, as a program
  // reading a file through asks for its next part only after it took the last. Returns
  // whether there is more to decode ahead.
  bool decodeAhead();

 private:
  static constexpr std::size_t kReaders = 4;
  // A reader started at a checkpoint fetches this much at once: about what it decodes to
  // reach a random read, and enough that a sequential one asks for the image seldom.
  static constexpr std::size_t kBufferSize = 1 << 16;
  // As much as the kernel asks a mounted file system for at once, in pieces short enough that
  // a request arriving meanwhile waits little.
  static constexpr std::size_t kAheadSize = 1 << 18;
  static constexpr std::size_t kAheadPiece = 1 << 15;

  struct Reader {
    ReadAtFile file;
    ByteSource source;
    RleDecoder decoder;
    std::uint64_t decoded = 0;  // the decoded offset it stands at
    std::uint64_t lastUse = 0;
    bool started = false;
  };

  Reader& readerFor(std::uint64_t at);
  void start(Reader& reader, const StreamCheckpoint& checkpoint);

  std::vector<StreamCheckpoint> checkpoints_;
  ReadAtFunction readAt_;
  void* context_;
  std::array<Reader, kReaders> readers_;
  std::uint64_t uses_ = 0;
  int error_ = 0;
  // The reader of the last read, and where that read ended.
  Reader* last_ = nullptr;
  std::uint64_t lastEnd_ = 0;
  // What was decoded ahead: the stream's bytes from aheadStart_, aheadLength_ of them.
  std::unique_ptr<std::uint8_t[]> ahead_;
  std::uint64_t aheadStart_ = 0;
  std::size_t aheadLength_ = 0;
};

}  // namespace tarvolix
