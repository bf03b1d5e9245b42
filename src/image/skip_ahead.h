// Skipping through an image's stream on a few threads: helpers read the chunks ahead of the
// decoder and walk their groups, so that a skip over whole chunks jumps from one to the next.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "image/byte_stream.h"
#include "image/stream_checkpoints.h"

namespace tarvolix {

// The image file is cut into chunks of `chunkSize` bytes. A helper reads chunk k with the 129
// bytes before it and walks a chain of groups through it from its first byte, noting where the
// chain steps; a chain that begins at a wrong byte soon steps where the stream's own chain does,
// and from there both are one. The decoder, skipping at a group's start in the last 129 bytes
// before chunk k, follows its own chain through the helper's bytes until it steps where the
// helper's did, and takes the helper's walk from there on: the position after the chunk's last
// group and the bytes the chunk's groups produce. It reads a chunk itself where the helper was
// not there first, where the chunk does not fit in the skip, where either chain meets the end of
// the data, and at the end of the file. What it gets is exactly what decoding the chunk gives.
class SkipAhead {
 public:
  static constexpr std::size_t kChunkSize = std::size_t{128} << 10;
  // The fewest chunks for which helpers pay their start.
  static constexpr std::uint64_t kFewestChunks = 8;

  // Over the file of `length` bytes that `readAt` reads, with up to `helpers` helper threads.
  SkipAhead(ReadAtFunction readAt, void* context, std::uint64_t length, unsigned helpers,
            std::size_t chunkSize = kChunkSize);
  SkipAhead(const SkipAhead&) = delete;
  SkipAhead& operator=(const SkipAhead&) = delete;
  // Stops the helpers and waits for them.
  ~SkipAhead();

  // A source over the file from its first byte, reading chunk by chunk, that skips through
  // this object (ByteSource::ahead). Its first read error ends it, as a fill's does.
  ByteSource source();

  // For a decoder at the start of a group at `source.position()` that may skip `room` more
  // bytes: passes whole chunks while it can, leaving `source` after them; returns the bytes
  // passed (0 where it passed none).
  std::uint64_t pass(ByteSource& source, std::uint64_t room);

 private:
  struct Chunk;
  static int fill(void* self, std::uint8_t* into, std::size_t capacity, std::size_t& got);
  void help();
  // Reads chunk `index` into `chunk` and walks it; false where it gives up.
  bool readAndWalk(Chunk& chunk, std::uint64_t index) const;
  // Walks `chunk`'s bytes, noting the helper's chain; false where it gives up.
  bool walk(Chunk& chunk) const;
  // The bytes chunk `index` produces from `position` and the position after it, or false.
  bool follow(const Chunk& chunk, std::uint64_t position, std::uint64_t room,
              std::uint64_t& produced, std::uint64_t& exit) const;
  void released(std::uint64_t chunk);
  // Wakes every wait after a chunk's state or the decoder's chunk changed.
  void changed();
  template <typename Condition>
  void waitUntil(Condition condition) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, condition);
  }

  ReadAtFunction readAt_;
  void* context_;
  std::uint64_t length_;
  std::size_t chunkSize_;
  std::uint64_t chunks_;            // chunks that lie whole in the file
  std::uint64_t readAtOffset_ = 0;  // where the source's next read begins
  std::uint64_t lastRefused_ = UINT64_MAX;
  std::vector<std::unique_ptr<Chunk>> slots_;
  std::atomic<std::uint64_t> nextToClaim_{1};
  std::atomic<std::uint64_t> decoderChunk_{0};  // the chunk the decoder reads or passes
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::thread> helpers_;
};

}  // namespace tarvolix
