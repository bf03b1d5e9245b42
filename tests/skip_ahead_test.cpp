// Skipping ahead on helper threads: whatever the helpers got to, every skip ends where the
// decoder alone ends it, with the same bytes after it, on streams of every kind and on ones
// made to keep the helpers' chains from ever meeting the stream's own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "content_kinds.h"
#include "image/byte_stream.h"
#include "image/rle.h"
#include "image/skip_ahead.h"
#include "image_builder.h"

namespace tarvolix {

namespace {

constexpr std::size_t kChunk = 4096;

Bytes mixedContent(std::size_t pieces, std::uint64_t seed) {
  Bytes content;
  std::mt19937_64 random(seed);
  for (std::size_t i = 0; i < pieces; ++i) {
    ContentKind kind = kContentKinds[random() % 3];
    Bytes piece = makeContent(kind, 1 + random() % 40000, random());
    content.insert(content.end(), piece.begin(), piece.end());
  }
  return content;
}

// The file the helpers and the decoder read, which counts what the decoder's thread read. A
// decoder that waits for the helpers (before each of its reads, a while at most for the helpers
// to read the chunk after it) lets them stay ahead of it, however the threads are scheduled.
struct MemoryFile {
  Bytes bytes;
  bool waitForHelpers = false;
  std::thread::id decoder = std::this_thread::get_id();
  std::size_t readByDecoder = 0;
  std::atomic<std::size_t> farthestByHelpers{0};  // the last chunk a helper read
};

int readMemoryAt(void* context, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                 std::size_t& got) {
  auto& file = *static_cast<MemoryFile*>(context);
  got = offset < file.bytes.size()
            ? std::min<std::size_t>(capacity, file.bytes.size() - static_cast<std::size_t>(offset))
            : 0;
  if (got > 0) std::memcpy(into, file.bytes.data() + offset, got);
  std::size_t chunk = static_cast<std::size_t>((offset + 129) / kChunk);
  if (std::this_thread::get_id() != file.decoder) {
    std::size_t farthest = file.farthestByHelpers;
    while (farthest < chunk && !file.farthestByHelpers.compare_exchange_weak(farthest, chunk)) {
    }
  } else {
    file.readByDecoder += got;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (file.waitForHelpers && chunk + 1 < file.bytes.size() / kChunk &&
           file.farthestByHelpers < chunk + 1 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  return 0;
}

struct Outcome {
  std::vector<std::size_t> produced;
  Bytes copied;
  std::uint64_t position = 0;
  std::optional<std::uint64_t> cutAt;
};

// Skips the plan's counts in turn, copying a few bytes after every third skip.
Outcome skipThrough(ByteSource& source, const std::vector<std::size_t>& plan) {
  Outcome outcome;
  RleDecoder decoder{&source};
  for (std::size_t i = 0; i < plan.size(); ++i) {
    outcome.produced.push_back(decoder.produce(nullptr, plan[i]));
    if (i % 3 == 2) {
      std::uint8_t piece[40];
      std::size_t got = decoder.produce(piece, sizeof piece);
      outcome.copied.insert(outcome.copied.end(), piece, piece + got);
    }
  }
  outcome.position = source.position();
  outcome.cutAt = decoder.cutAt;
  return outcome;
}

struct StreamCase {
  const char* name;
  Bytes stream;
  bool passesSomeChunks;  // where the decoder should leave most of the reading to the helpers
};

std::vector<StreamCase> streamCases() {
  std::vector<StreamCase> cases;
  Bytes mixed = encodeStream(mixedContent(60, 1));
  cases.push_back({"mixed content", mixed, true});
  cases.push_back(
      {"incompressible bytes", encodeStream(makeContent(ContentKind::noise, 600000, 2)), true});
  cases.push_back({"text", encodeStream(makeContent(ContentKind::text, 600000, 3)), true});
  // The data ends at a control byte 0 halfway, with more bytes after it.
  Bytes ended = mixed;
  ended[ended.size() / 2] = 0;
  cases.push_back({"ended halfway", ended, false});
  // Cut inside a literal group at the end.
  Bytes cut = encodeStream(makeContent(ContentKind::noise, 300000, 4));
  cut.resize(cut.size() - 60);
  cases.push_back({"cut inside a group", cut, false});
  // Every byte 0x80: literal groups of 128 holding 0x80, so that a chain begun on any other
  // byte of a group never steps where the stream's does.
  cases.push_back({"every byte 0x80", Bytes(300000, 0x80), false});
  // Repeats of three, two bytes each: more steps than a helper takes on a chunk.
  Bytes threes;
  for (std::size_t i = 0; i < 150000; ++i)
    threes.insert(threes.end(), {0x02, static_cast<std::uint8_t>(i)});
  cases.push_back({"repeats of three", threes, false});
  return cases;
}

TEST(SkipAhead, EverySkipEndsWhereTheDecoderAloneEndsIt) {
  for (const StreamCase& stream : streamCases()) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::string(stream.name) + ", plan " + std::to_string(seed));
      // Skips of every size: within a group, a few chunks, more than the whole stream.
      std::mt19937_64 random(seed);
      std::vector<std::size_t> plan;
      for (int i = 0; i < 40; ++i) {
        std::size_t scale = std::size_t{1} << (random() % 22);
        plan.push_back(random() % scale + (seed == 1 ? 300000 : 0));
      }
      plan.push_back(std::size_t{1} << 30);

      ByteSource alone = memorySource(stream.stream);
      Outcome expected = skipThrough(alone, plan);

      MemoryFile file{stream.stream, seed == 1};
      Outcome got;
      {
        SkipAhead ahead(readMemoryAt, &file, file.bytes.size(), 3, kChunk);
        ByteSource source = ahead.source();
        got = skipThrough(source, plan);
      }
      EXPECT_EQ(got.produced, expected.produced);
      EXPECT_EQ(got.copied, expected.copied);
      EXPECT_EQ(got.position, expected.position);
      EXPECT_EQ(got.cutAt, expected.cutAt);
      if (stream.passesSomeChunks && seed == 1) {
        EXPECT_LT(file.readByDecoder, file.bytes.size() / 2) << "the helpers were of no use";
      }
    }
  }
}

// A file too small for helpers, or a machine without another processor, is read in turn.
TEST(SkipAhead, WithoutHelpersTheSourceReadsTheFileInTurn) {
  Bytes stream = encodeStream(mixedContent(4, 5));
  for (unsigned helpers : {0u, 3u}) {
    MemoryFile file{stream};
    SkipAhead ahead(readMemoryAt, &file, stream.size(), helpers, stream.size());
    ByteSource source = ahead.source();
    EXPECT_EQ(source.ahead, nullptr);
    ByteSource alone = memorySource(stream);
    std::vector<std::size_t> plan = {1000, 1 << 30};
    Outcome got = skipThrough(source, plan);
    Outcome expected = skipThrough(alone, plan);
    EXPECT_EQ(got.produced, expected.produced);
    EXPECT_EQ(file.readByDecoder, stream.size());
  }
}

}  // namespace

}  // namespace tarvolix
