// Fuzz target: skipping through arbitrary bytes on helper threads must give what the decoder
// alone gives, skip by skip (counts, the bytes after, where the input is left, where the data
// was cut), never crash or read outside the file. The input, laid end to end until it makes
// enough chunks, is the stream; its first bytes choose the skips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/byte_stream.h"
#include "image/rle.h"
#include "image/skip_ahead.h"

using namespace tarvolix;

namespace {

constexpr std::size_t kChunk = 600;

struct File {
  std::vector<std::uint8_t> bytes;
};

int readAt(void* context, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
           std::size_t& got) {
  const auto& bytes = static_cast<File*>(context)->bytes;
  got = offset < bytes.size() ? std::min<std::size_t>(capacity, bytes.size() - offset) : 0;
  if (got > 0) std::memcpy(into, bytes.data() + offset, got);
  return 0;
}

struct Outcome {
  std::vector<std::size_t> produced;
  std::vector<std::uint8_t> copied;
  std::uint64_t position = 0;
  std::uint64_t cutAt = UINT64_MAX;
};

Outcome skipThrough(ByteSource& source, const std::vector<std::size_t>& plan) {
  Outcome outcome;
  RleDecoder decoder{&source};
  for (std::size_t count : plan) {
    outcome.produced.push_back(decoder.produce(nullptr, count));
    std::uint8_t piece[16];
    std::size_t got = decoder.produce(piece, sizeof piece);
    outcome.copied.insert(outcome.copied.end(), piece, piece + got);
  }
  outcome.position = source.position();
  if (decoder.cutAt) outcome.cutAt = *decoder.cutAt;
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  // Skips of up to 2^(k % 24) bytes, chosen by the first eight bytes.
  std::vector<std::size_t> plan;
  for (std::size_t i = 0; i < 8; ++i) {
    std::size_t scale = std::size_t{1} << (data[i] % 24);
    plan.push_back(scale + data[i] * 37u % scale);
  }
  plan.push_back(std::size_t{1} << 30);
  File file;
  while (file.bytes.size() < SkipAhead::kFewestChunks * kChunk + size) {
    file.bytes.insert(file.bytes.end(), data + 8, data + size);
  }

  ByteSource alone = memorySource(file.bytes);
  Outcome expected = skipThrough(alone, plan);
  Outcome got;
  {
    SkipAhead ahead(readAt, &file, file.bytes.size(), 2, kChunk);
    ByteSource source = ahead.source();
    got = skipThrough(source, plan);
  }
  if (got.produced != expected.produced || got.copied != expected.copied ||
      got.position != expected.position || got.cutAt != expected.cutAt) {
    std::abort();
  }
  return 0;
}
