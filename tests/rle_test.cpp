// The run-length codec: the worked examples, the end of data in every position, and the
// property that any split of the input gives the same output as a plain reference encoding.
#include <gtest/gtest.h>

#include <random>

#include "image/byte_stream.h"
#include "image/rle.h"
#include "image_builder.h"

namespace {

Bytes encode(const Bytes& input) {
  Bytes out;
  ByteSink sink = memorySink(&out);
  RleEncoder encoder{&sink};
  if (!input.empty()) encoder.write(input.data(), input.size());
  encoder.flush();
  sink.flush();
  return out;
}

// The same scheme stated as a whole-input rule: every maximal run of three or more equal
// bytes becomes repeats of at most 128 (a leftover of one or two joins the literal bytes),
// and the literal bytes between runs are cut into groups of 128.
Bytes referenceEncode(const Bytes& input) {
  Bytes out;
  Bytes literal;
  auto flushLiteral = [&] {
    for (std::size_t at = 0; at < literal.size(); at += 128) {
      std::size_t count = std::min<std::size_t>(128, literal.size() - at);
      out.push_back(static_cast<std::uint8_t>(256 - count));
      out.insert(out.end(), literal.begin() + at, literal.begin() + at + count);
    }
    literal.clear();
  };
  for (std::size_t i = 0; i < input.size();) {
    std::size_t j = i;
    while (j < input.size() && input[j] == input[i]) ++j;
    std::size_t run = j - i;
    if (run >= 3) flushLiteral();
    while (run >= 3) {
      std::size_t chunk = std::min<std::size_t>(run, 128);
      out.push_back(static_cast<std::uint8_t>(chunk - 1));
      out.push_back(input[i]);
      run -= chunk;
    }
    literal.insert(literal.end(), run, input[i]);
    i = j;
  }
  flushLiteral();
  return out;
}

Bytes repeated(std::size_t count, std::uint8_t value) {
  return Bytes(count, value);
}

Bytes distinct(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct EncodeCase {
  const char* label;
  Bytes input;
  Bytes expected;
};

TEST(RleEncoder, WorkedExamples) {
  const EncodeCase cases[] = {
      {"nothing", {}, {}},
      {"three equal", repeated(3, 0x41), {0x02, 0x41}},
      {"two equal", repeated(2, 0x41), {0xFE, 0x41, 0x41}},
      {"mixed", {0x41, 0x42, 0x41, 0x41, 0x41, 0x42}, {0xFE, 0x41, 0x42, 0x02, 0x41, 0xFF, 0x42}},
      {"128 equal", repeated(128, 7), {0x7F, 7}},
      {"129 equal", repeated(129, 7), {0x7F, 7, 0xFF, 7}},
      {"130 equal", repeated(130, 7), {0x7F, 7, 0xFE, 7, 7}},
      {"131 equal", repeated(131, 7), {0x7F, 7, 0x02, 7}},
      {"128 distinct", distinct(128), concat({0x80}, distinct(128))},
      {"129 distinct", distinct(129), concat(concat({0x80}, distinct(128)), {0xFF, 128})},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(encode(c.input), c.expected) << c.label;
    EXPECT_EQ(referenceEncode(c.input), c.expected) << c.label << " (reference)";
  }
}

TEST(RleEncoder, AnySplitMatchesTheReference) {
  std::mt19937 random(12345);
  for (int trial = 0; trial < 400; ++trial) {
    // Inputs mixing runs of every length with noise, so groups straddle write calls.
    Bytes input;
    std::size_t pieces = random() % 40;
    for (std::size_t p = 0; p < pieces; ++p) {
      std::uint8_t value = static_cast<std::uint8_t>(random() % 4);
      std::size_t length = random() % 3 == 0 ? random() % 300 : random() % 4;
      input.insert(input.end(), length, value);
    }
    Bytes out;
    ByteSink sink = memorySink(&out);
    RleEncoder encoder{&sink};
    for (std::size_t at = 0; at < input.size();) {
      std::size_t count = std::min<std::size_t>(1 + random() % 200, input.size() - at);
      encoder.write(input.data() + at, count);
      at += count;
    }
    encoder.flush();
    sink.flush();
    ASSERT_EQ(out, referenceEncode(input)) << "trial " << trial;
  }
}

// Decodes `stream` with reads of the given sizes; each result and the bytes produced.
struct DecodeResult {
  std::vector<int> results;
  Bytes produced;
};

DecodeResult decode(const Bytes& stream, const std::vector<std::int32_t>& counts) {
  ByteSource source = memorySource(stream);
  RleDecoder decoder{&source};
  DecodeResult result;
  for (std::int32_t count : counts) {
    Bytes into(count > 0 ? static_cast<std::size_t>(count) : 0, 0xEE);
    result.results.push_back(decoder.read(into.data(), count));
    result.produced.insert(result.produced.end(), into.begin(), into.end());
  }
  return result;
}

struct DecodeCase {
  const char* label;
  Bytes stream;
  std::vector<std::int32_t> counts;
  std::vector<int> results;
  Bytes produced;  // 0xEE marks bytes the decoder did not produce
};

TEST(RleDecoder, GroupsAndTheEndOfData) {
  const DecodeCase cases[] = {
      {"repeat of two", {0x01, 0x41}, {2}, {0x41}, {0x41, 0x41}},
      {"literal of one", {0xFF, 0x09, 0x02, 0x33}, {4}, {0x33}, {0x09, 0x33, 0x33, 0x33}},
      {"literal of 128", concat({0x80}, distinct(128)), {128}, {127}, distinct(128)},
      {"end byte is sticky", {0x00, 0x02, 0x41}, {1, 1}, {-1, -1}, {0xEE, 0xEE}},
      {"end of file where a control is due",
       {0x01, 0x41},
       {2, 1, 1},
       {0x41, -1, -1},
       {0x41, 0x41, 0xEE, 0xEE}},
      {"short read keeps what was produced", {0x01, 0x41}, {3}, {-1}, {0x41, 0x41, 0xEE}},
      {"count of zero resets", {0x00}, {1, 0}, {-1, 0}, {0xEE}},
      {"file ends after a repeat's control", {0xFF, 0x05, 0x07}, {2}, {-1}, {0x05, 0xEE}},
      {"file ends inside a literal",
       {0xFC, 0x01, 0x02},
       {4, 1},
       {-1, -1},
       {0x01, 0x02, 0xEE, 0xEE, 0xEE}},
  };
  for (const DecodeCase& c : cases) {
    DecodeResult result = decode(c.stream, c.counts);
    EXPECT_EQ(result.results, c.results) << c.label;
    EXPECT_EQ(result.produced, c.produced) << c.label;
  }
}

TEST(RleDecoder, ResetAfterTheEndReadsOnFromTheSource) {
  Bytes stream = {0x00, 0x01, 0x41};
  ByteSource source = memorySource(stream);
  RleDecoder decoder{&source};
  EXPECT_EQ(decoder.read(nullptr, 1), -1);
  EXPECT_EQ(decoder.read(nullptr, 0), 0);
  EXPECT_EQ(decoder.read(nullptr, 2), 0x41);
}

TEST(RleDecoder, NullDestinationReturnsEachByte) {
  Bytes stream = {0xFD, 0x10, 0x20, 0x30};
  ByteSource source = memorySource(stream);
  RleDecoder decoder{&source};
  EXPECT_EQ(decoder.read(nullptr, 1), 0x10);
  EXPECT_EQ(decoder.read(nullptr, 1), 0x20);
  EXPECT_EQ(decoder.read(nullptr, 1), 0x30);
  EXPECT_EQ(decoder.read(nullptr, 1), -1);
}

TEST(RleCodec, RandomInputsRoundTripThroughRandomReads) {
  std::mt19937 random(777);
  for (int trial = 0; trial < 200; ++trial) {
    Bytes input;
    std::size_t pieces = random() % 30;
    for (std::size_t p = 0; p < pieces; ++p) {
      std::size_t length = random() % 2 ? random() % 260 : random() % 3;
      std::uint8_t value = static_cast<std::uint8_t>(random());
      for (std::size_t k = 0; k < length; ++k) {
        input.push_back(random() % 3 ? value : static_cast<std::uint8_t>(random()));
      }
    }
    Bytes stream = encode(input);
    ByteSource source = memorySource(stream);
    RleDecoder decoder{&source};
    Bytes output;
    for (;;) {
      Bytes chunk(1 + random() % 150);
      std::size_t got = decoder.produce(chunk.data(), chunk.size());
      output.insert(output.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
      if (got < chunk.size()) break;
    }
    ASSERT_EQ(output, input) << "trial " << trial;
  }
}

}  // namespace
