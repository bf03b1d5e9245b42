// Buffered sources and sinks: positions across refills, the end and errors of a callback,
// and large blocks passing through a sink.
#include <gtest/gtest.h>

#include <cerrno>

#include "image/byte_stream.h"
#include "image_builder.h"

namespace tarvolix {

namespace {

// Input held in memory and dealt out at most `chunk` bytes per call, so a source has to refill
// several times even when its buffer has room for more.
struct Chunks {
  Bytes bytes;
  std::size_t at = 0;
  std::size_t chunk = 3;
  int errorAfter = -1;  // fail on this call
  int calls = 0;
};

// Compares the call number before raising it: `errorAfter` = 1 fails the second call, and -1
// matches none. Once the bytes run out it returns 0 with `got` = 0, which is how the end is told
// from an error.
int fillChunks(void* context, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
  auto* chunks = static_cast<Chunks*>(context);
  if (chunks->calls++ == chunks->errorAfter) return EIO;
  got = std::min({capacity, chunks->chunk, chunks->bytes.size() - chunks->at});
  std::copy_n(chunks->bytes.begin() + static_cast<long>(chunks->at), got, into);
  chunks->at += got;
  return 0;
}

// The eight bytes arrive as 3, 3 and 2, so the four taken after 'a' straddle a refill: "bc" from
// the first piece, "de" from the second.
TEST(ByteSource, PositionCountsEveryByteAcrossRefills) {
  Chunks chunks{bytesOf("abcdefgh")};
  ByteSource source = callbackSource(fillChunks, &chunks, 4);
  EXPECT_EQ(source.get(), 'a');
  std::uint8_t into[4];
  EXPECT_EQ(source.take(into, 4), 4u);
  EXPECT_EQ(source.position(), 5u);
  // A null destination skips bytes yet still counts them; only "fgh" is left of the ten asked for,
  // hence 5 + 3 = 8.
  EXPECT_EQ(source.take(nullptr, 10), 3u);
  EXPECT_EQ(source.position(), 8u);
  EXPECT_EQ(source.get(), -1);
  EXPECT_EQ(source.error, 0);
}

TEST(ByteSource, AnErrorEndsTheInputAndIsKept) {
  Chunks chunks{bytesOf("abcdefgh")};
  chunks.errorAfter = 1;
  ByteSource source = callbackSource(fillChunks, &chunks, 16);
  std::uint8_t into[8];
  // The first fill's "abc" is still delivered although the second fill fails.
  EXPECT_EQ(source.take(into, 8), 3u);
  EXPECT_EQ(source.error, EIO);
  EXPECT_EQ(source.get(), -1);
}

// Counts the bytes offered even though it refuses them, so a second call after the failure would
// show in the total.
int failingDrain(void* context, const std::uint8_t*, std::size_t count) {
  *static_cast<std::size_t*>(context) += count;
  return ENOSPC;
}

TEST(ByteSink, KeepsOrderForSmallAndLargeWritesAndStopsAtTheFirstError) {
  Bytes out;
  ByteSink sink = callbackSink(memorySink(&out).drain, &out, 4);
  sink.put('a');
  Bytes large = bytesOf("0123456789");
  // Ten bytes exceed the four-byte buffer while 'a' still waits in it; 'a' must come out first.
  sink.put(large.data(), large.size());
  sink.put('b');
  sink.flush();
  EXPECT_EQ(out, bytesOf("a0123456789b"));

  std::size_t drained = 0;
  ByteSink failing = callbackSink(failingDrain, &drained, 4);
  for (char c : std::string("abcdefghij")) failing.put(static_cast<std::uint8_t>(c));
  failing.flush();
  EXPECT_EQ(failing.error, ENOSPC);
  EXPECT_EQ(drained, 4u);  // nothing more is handed over after the failure
}

TEST(PageAlignedBuffer, FileBuffersStartOnAPageBoundary) {
  auto onPageBoundary = [](const PageAlignedBuffer& buffer) {
    return reinterpret_cast<std::uintptr_t>(buffer.bytes) % 4096 == 0;
  };
  for (std::size_t size : {std::size_t{1}, std::size_t{4095}, std::size_t{1} << 18}) {
    PageAlignedBuffer buffer = pageAlignedBuffer(size);
    EXPECT_TRUE(onPageBoundary(buffer)) << size;
    EXPECT_EQ(buffer.size, size);
    buffer.bytes[size - 1] = 1;  // the whole size lies inside the storage
  }
  // Null callbacks suffice, as nothing is read or written here.
  ByteSource source = callbackSource(nullptr, nullptr);
  ByteSink sink = callbackSink(nullptr, nullptr);
  EXPECT_TRUE(onPageBoundary(source.buffer));
  EXPECT_TRUE(onPageBoundary(sink.buffer));
}

}  // namespace

}  // namespace tarvolix
