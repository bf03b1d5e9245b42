// Buffered byte sources and sinks: refilling, bulk copies and draining.
// The hot single-byte paths are inline in the header.
#include "image/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace tarvolix {

PageAlignedBuffer pageAlignedBuffer(std::size_t size) {
  constexpr std::size_t kAlignment = PageAlignedBuffer::kAlignment;
  PageAlignedBuffer buffer;
  // The spare kAlignment - 1 bytes guarantee that a page boundary with `size` bytes after it lies
  // inside the allocation, wherever the heap places it.
  buffer.storage.reset(new std::uint8_t[size + kAlignment - 1]);
  auto address = reinterpret_cast<std::uintptr_t>(buffer.storage.get());
  // An address 16 bytes past a boundary skips 4080 bytes. The outer modulo turns a skip of 4096
  // into 0 when the address is already aligned.
  buffer.bytes = buffer.storage.get() + (kAlignment - address % kAlignment) % kAlignment;
  buffer.size = size;
  return buffer;
}

bool ByteSource::refill() {
  if (next != end) return true;
  if (fill == nullptr || error != 0) return false;
  // Counts the finished buffer before bufferStart is reset, so position() runs on without a jump.
  consumedBeforeBuffer += static_cast<std::uint64_t>(end - bufferStart);
  std::size_t got = 0;
  error = fill(context, buffer.bytes, buffer.size, got);
  // Bytes delivered along with an error are dropped, and the source ends here.
  if (error != 0) got = 0;
  bufferStart = buffer.bytes;
  next = bufferStart;
  end = bufferStart + got;
  if (got == 0) fill = nullptr;  // the end is final
  return got != 0;
}

std::size_t ByteSource::take(std::uint8_t* into, std::size_t count) {
  std::size_t copied = 0;
  while (copied < count) {
    if (next == end && !refill()) break;
    std::size_t chunk = std::min(count - copied, static_cast<std::size_t>(end - next));
    // A null `into` still reads the input through refill, since a source can only move forward.
    if (into != nullptr) std::memcpy(into + copied, next, chunk);
    next += chunk;
    copied += chunk;
  }
  return copied;
}

// The bytes are not copied, so they must outlive the source. With `fill` left null, refill reports
// the end once they are used up.
ByteSource memorySource(std::span<const std::uint8_t> bytes) {
  ByteSource source;
  source.bufferStart = bytes.data();
  source.next = bytes.data();
  source.end = bytes.data() + bytes.size();
  source.inputSize = bytes.size();
  return source;
}

ByteSource callbackSource(FillFunction fill, void* context, std::size_t bufferSize) {
  ByteSource source;
  source.buffer = pageAlignedBuffer(bufferSize);
  source.fill = fill;
  source.context = context;
  source.bufferStart = source.buffer.bytes;
  source.next = source.bufferStart;
  // An empty window makes the first read call refill. inputSize stays unknown unless the caller
  // sets it.
  source.end = source.bufferStart;
  return source;
}

void ByteSink::putBeyondBuffer(const std::uint8_t* bytes, std::size_t count) {
  // put also sends a block here that exactly fills the free space. If it is smaller than the whole
  // buffer, it is copied without a flush and the next put drains it. A larger block needs the
  // flush first to keep the bytes in order.
  if (count >= buffer.size) {
    // Large blocks go straight through instead of being copied into the buffer.
    flush();
    if (error == 0) error = drain(context, bytes, count);
    return;
  }
  if (buffer.size - used < count) flush();
  std::memcpy(buffer.bytes + used, bytes, count);
  used += count;
}

void ByteSink::flush() {
  if (used > 0 && error == 0) error = drain(context, buffer.bytes, used);
  // Reset even after a failure, so that later puts still find room; their bytes are then discarded
  // here without calling `drain` again.
  used = 0;
}

static int appendToVector(void* context, const std::uint8_t* bytes, std::size_t count) {
  auto* into = static_cast<std::vector<std::uint8_t>*>(context);
  into->insert(into->end(), bytes, bytes + count);
  return 0;
}

ByteSink memorySink(std::vector<std::uint8_t>* into) {
  return callbackSink(appendToVector, into);
}

// Nothing flushes when the sink is destroyed, so the caller must call flush() at the end and only
// then check `error`.
ByteSink callbackSink(DrainFunction drain, void* context, std::size_t bufferSize) {
  ByteSink sink;
  sink.buffer = pageAlignedBuffer(bufferSize);
  sink.drain = drain;
  sink.context = context;
  return sink;
}

}  // namespace tarvolix
