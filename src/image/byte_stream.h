// Buffered byte sources and sinks that the codec reads and writes: over memory for tests,
// or over any file through a fill or drain callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace tarvolix {

class SkipAhead;

// Fills `into` with up to `capacity` bytes; sets `got` to 0 at the end. Returns 0 or an
// error code.
using FillFunction = int (*)(void* context, std::uint8_t* into, std::size_t capacity,
                             std::size_t& got);
// Writes all `count` bytes; returns 0 or an error code.
using DrainFunction = int (*)(void* context, const std::uint8_t* bytes, std::size_t count);
// Takes `count` zero bytes without being handed them (a writer leaves a hole); returns 0 or
// an error code.
using HoleFunction = int (*)(void* context, std::uint64_t count);

// A heap buffer that begins on a page boundary: the system copies file data to and from
// such a buffer at full speed, while some processors copy far slower when the buffer sits at
// an unlucky offset from the page it copies.
struct PageAlignedBuffer {
  static constexpr std::size_t kAlignment = 4096;

  std::unique_ptr<std::uint8_t[]> storage;
  std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
};

PageAlignedBuffer pageAlignedBuffer(std::size_t size);

struct ByteSource {
  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;
  std::uint64_t consumedBeforeBuffer = 0;  // offset of `bufferStart` in the whole input
  const std::uint8_t* bufferStart = nullptr;
  PageAlignedBuffer buffer;     // empty for a memory source
  FillFunction fill = nullptr;  // null: nothing follows the current bytes
  void* context = nullptr;
  int error = 0;                         // first error reported by `fill`; the source then ends
  std::uint64_t inputSize = UINT64_MAX;  // the whole input's length, when known
  SkipAhead* ahead = nullptr;            // where set, skipping passes whole chunks through it

  // Offset of the next byte from the start of the input.
  std::uint64_t position() const {
    return consumedBeforeBuffer + static_cast<std::uint64_t>(next - bufferStart);
  }
  // How many bytes are still to come at most (UINT64_MAX when the length is not known).
  std::uint64_t bytesLeft() const {
    std::uint64_t at = position();
    return inputSize == UINT64_MAX ? UINT64_MAX : inputSize > at ? inputSize - at : 0;
  }
  // Makes at least one byte available; false at the end of the input or after an error.
  bool refill();
  // The next byte, or -1 at the end of the input.
  int get() {
    if (next == end && !refill()) return -1;
    return *next++;
  }
  // Copies up to `count` bytes to `into` (skips them when it is null); returns how many
  // were taken (fewer only at the end).
  std::size_t take(std::uint8_t* into, std::size_t count);
};

ByteSource memorySource(std::span<const std::uint8_t> bytes);
ByteSource callbackSource(FillFunction fill, void* context, std::size_t bufferSize = 1 << 18);

struct ByteSink {
  PageAlignedBuffer buffer;
  std::size_t used = 0;
  DrainFunction drain = nullptr;
  void* context = nullptr;
  int error = 0;  // first error reported by `drain`; later output is dropped

  void put(std::uint8_t byte) {
    if (used == buffer.size) flush();
    buffer.bytes[used++] = byte;
  }
  void put(const std::uint8_t* bytes, std::size_t count) {
    if (buffer.size - used > count) {
      std::memcpy(buffer.bytes + used, bytes, count);
      used += count;
    } else {
      putBeyondBuffer(bytes, count);
    }
  }
  // Hands every buffered byte to `drain`.
  void flush();
  // The block does not fit in the buffer's free space: drains first, and hands a block
  // larger than the buffer to `drain` directly.
  void putBeyondBuffer(const std::uint8_t* bytes, std::size_t count);
};

// A sink that appends everything to `*into` (once flushed).
ByteSink memorySink(std::vector<std::uint8_t>* into);
ByteSink callbackSink(DrainFunction drain, void* context, std::size_t bufferSize = 1 << 16);

}  // namespace tarvolix
