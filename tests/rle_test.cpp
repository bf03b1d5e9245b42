// The run-length codec: the worked examples, the end of data in every position, and the
// property that any split of the input gives the same output as a plain reference encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>

#include "image/byte_stream.h"
#include "image/rle.h"
#include "image_builder.h"

namespace tarvolix {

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

// The encoder as the algorithm states it: one byte at a time, with no look-ahead.
struct ByteByByteEncoder {
  Bytes out;
  std::int32_t pending = 0;
  std::uint8_t literal[129] = {};
  std::uint8_t runByte = 0;

  void putLiteral(std::int32_t count) {
    out.push_back(static_cast<std::uint8_t>(256 - count));
    out.insert(out.end(), literal, literal + count);
  }
  void write(std::uint8_t b) {
    if (pending < 0) {
      if (b == runByte) {
        if (--pending == -128) {
          out.insert(out.end(), {0x7F, runByte});
          pending = 0;
        }
      } else {
        out.insert(out.end(), {static_cast<std::uint8_t>(-pending - 1), runByte});
        literal[0] = b;
        pending = 1;
      }
    } else if (pending >= 2 && b == literal[pending - 1] && b == literal[pending - 2]) {
      if (pending > 2) putLiteral(pending - 2);
      runByte = b;
      pending = -3;
    } else {
      if (pending > 128) {
        putLiteral(128);
        literal[0] = literal[128];
        pending = 1;
      }
      literal[pending++] = b;
    }
  }
  void flush() {
    if (pending > 128) {
      putLiteral(128);
      literal[0] = literal[128];
      pending = 1;
    }
    if (pending > 0) putLiteral(pending);
    if (pending < 0) out.insert(out.end(), {static_cast<std::uint8_t>(-pending - 1), runByte});
    pending = 0;
  }
};

Bytes byteByByteEncode(const Bytes& input) {
  ByteByByteEncoder encoder;
  for (std::uint8_t b : input) encoder.write(b);
  encoder.flush();
  return encoder.out;
}

// The decoder as the algorithm states it: each byte taken from the source by itself. A file
// that ends inside a group ends the data there, and that is noted as a cut.
struct ByteByByteDecoder {
  ByteSource* source;
  std::int32_t remaining = 0;
  std::uint8_t runByte = 0;
  std::optional<std::uint64_t> cutAt;

  int next() {
    if (remaining == 0) {
      int control = source->get();
      if (control <= 0) {
        remaining = -256;
      } else if (control >= 128) {
        remaining = 256 - control;
      } else {
        int value = source->get();
        if (value < 0) cutAt = source->position();
        remaining = value < 0 ? -256 : -1 - control;
        runByte = static_cast<std::uint8_t>(value);
      }
    }
    if (remaining == -256) return -1;
    if (remaining < 0) {
      ++remaining;
      return runByte;
    }
    int value = source->get();
    if (value < 0) {
      cutAt = source->position();
      remaining = -256;
      return -1;
    }
    --remaining;
    return value;
  }
  std::size_t produce(std::uint8_t* dst, std::size_t count) {
    std::size_t done = 0;
    for (int value; done < count && (value = next()) >= 0; ++done) {
      if (dst != nullptr) dst[done] = static_cast<std::uint8_t>(value);
    }
    return done;
  }
};

// Input that lands on every boundary of the fast paths: runs just under, at and over the
// repeat limit, literal stretches around the group size, pairs, and noise, in pieces that
// share values so that runs also form across them.
Bytes boundaryInput(std::mt19937& random) {
  static const std::size_t kLengths[] = {1,   2,   3,   4,   7,   8,   9,   15,  16,
                                         17,  31,  32,  33,  125, 126, 127, 128, 129,
                                         130, 131, 255, 256, 257, 258, 259};
  Bytes input;
  std::size_t pieces = random() % 24;
  for (std::size_t p = 0; p < pieces; ++p) {
    std::size_t length = random() % 2 ? kLengths[random() % std::size(kLengths)] : random() % 700;
    auto value = static_cast<std::uint8_t>(random() % 3);
    switch (random() % 4) {
      case 0:  // a run
        input.insert(input.end(), length, value);
        break;
      case 1:  // noise, seldom three equal in a row
        for (std::size_t k = 0; k < length; ++k) input.push_back(random() & 0xFF);
        break;
      case 2:  // pairs that never make three
        for (std::size_t k = 0; k < length; ++k) input.push_back((k / 2 % 2) ? 7 : value);
        break;
      default:  // few values, so runs of every short length
        for (std::size_t k = 0; k < length; ++k) input.push_back(random() % 2 ? value : 9);
        break;
    }
  }
  return input;
}

// Call sizes from single bytes up to whole blocks.
std::size_t randomCallSize(std::mt19937& random) {
  switch (random() % 4) {
    case 0:
      return 1 + random() % 3;
    case 1:
      return 1 + random() % 140;
    case 2:
      return 1 + random() % 3000;
    default:
      return std::size_t{1} << 20;
  }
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

TEST(RleEncoder, MatchesTheByteByByteEncoderOnEverySplit) {
  std::mt19937 random(2024);
  for (int trial = 0; trial < 600; ++trial) {
    Bytes input = boundaryInput(random);
    Bytes out;
    ByteSink sink = callbackSink(
        [](void* context, const std::uint8_t* bytes, std::size_t count) {
          auto* into = static_cast<Bytes*>(context);
          into->insert(into->end(), bytes, bytes + count);
          return 0;
        },
        &out, 1 + random() % 300);
    RleEncoder encoder{&sink};
    for (std::size_t at = 0; at < input.size();) {
      std::size_t count = std::min(randomCallSize(random), input.size() - at);
      encoder.write(input.data() + at, count);
      at += count;
    }
    encoder.flush();
    sink.flush();
    ASSERT_EQ(out, byteByByteEncode(input)) << "trial " << trial;
  }
}

// Decodes `stream` with calls of the given sizes; how many bytes each produced, the bytes,
// and where the stream was found cut.
struct DecodeResult {
  std::vector<std::size_t> results;
  Bytes produced;
  std::optional<std::uint64_t> cutAt;
};

DecodeResult decode(const Bytes& stream, const std::vector<std::size_t>& counts) {
  ByteSource source = memorySource(stream);
  RleDecoder decoder{&source};
  DecodeResult result;
  for (std::size_t count : counts) {
    Bytes into(count, 0xEE);
    result.results.push_back(decoder.produce(into.data(), count));
    result.produced.insert(result.produced.end(), into.begin(), into.end());
  }
  result.cutAt = decoder.cutAt;
  return result;
}

struct DecodeCase {
  const char* label;
  Bytes stream;
  std::vector<std::size_t> counts;
  std::vector<std::size_t> results;
  Bytes produced;  // 0xEE marks bytes the decoder did not produce
  std::optional<std::uint64_t> cutAt = std::nullopt;
};

TEST(RleDecoder, GroupsAndTheEndOfData) {
  const DecodeCase cases[] = {
      {"repeat of two", {0x01, 0x41}, {2}, {2}, {0x41, 0x41}},
      {"literal of one", {0xFF, 0x09, 0x02, 0x33}, {4}, {4}, {0x09, 0x33, 0x33, 0x33}},
      {"literal of 128", concat({0x80}, distinct(128)), {128}, {128}, distinct(128)},
      {"end byte is sticky", {0x00, 0x02, 0x41}, {1, 1}, {0, 0}, {0xEE, 0xEE}},
      {"end of file where a control is due",
       {0x01, 0x41},
       {2, 1, 1},
       {2, 0, 0},
       {0x41, 0x41, 0xEE, 0xEE}},
      {"short read keeps what was produced", {0x01, 0x41}, {3}, {2}, {0x41, 0x41, 0xEE}},
      {"file ends after a repeat's control", {0xFF, 0x05, 0x07}, {2}, {1}, {0x05, 0xEE}, 3},
      {"file ends inside a literal",
       {0xFC, 0x01, 0x02},
       {4, 1},
       {2, 0},
       {0x01, 0x02, 0xEE, 0xEE, 0xEE},
       3},
      {"file ends right after a literal's control",
       {0x02, 0x07, 0x80},
       {4},
       {3},
       {0x07, 0x07, 0x07, 0xEE},
       3},
      {"cut found by a call that asks for no more than the file holds",
       {0xFE, 0x01},
       {1, 1},
       {1, 0},
       {0x01, 0xEE},
       2},
  };
  for (const DecodeCase& c : cases) {
    DecodeResult result = decode(c.stream, c.counts);
    EXPECT_EQ(result.results, c.results) << c.label;
    EXPECT_EQ(result.produced, c.produced) << c.label;
    EXPECT_EQ(result.cutAt, c.cutAt) << c.label;
  }
}

TEST(RleDecoder, NullDestinationSkipsAsManyBytes) {
  Bytes stream = {0xFD, 0x10, 0x20, 0x30, 0x02, 0x40};
  ByteSource source = memorySource(stream);
  RleDecoder decoder{&source};
  EXPECT_EQ(decoder.produce(nullptr, 2), 2u);
  std::uint8_t next[3] = {};
  EXPECT_EQ(decoder.produce(next, 3), 3u);
  EXPECT_EQ(next[0], 0x30);
  EXPECT_EQ(next[2], 0x40);
  EXPECT_EQ(decoder.produce(nullptr, 5), 1u);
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

// A source that hands out at most `chunk` bytes per fill, so groups straddle its buffer.
struct ChunkedBytes {
  const Bytes* bytes;
  std::size_t at = 0;
  std::size_t chunk = 1;
};

ByteSource chunkedSource(ChunkedBytes& state) {
  return callbackSource(
      [](void* context, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
        auto* from = static_cast<ChunkedBytes*>(context);
        got = std::min({capacity, from->chunk, from->bytes->size() - from->at});
        if (got > 0) std::memcpy(into, from->bytes->data() + from->at, got);
        from->at += got;
        return 0;
      },
      &state, state.chunk);
}

// Valid streams from the encoder, and raw streams of arbitrary groups with end bytes and a
// cut-off last group, among them runs of up to 20 full literals or full repeats in a row, as
// incompressible data and long runs give.
Bytes randomStream(std::mt19937& random) {
  if (random() % 2) return encode(boundaryInput(random));
  static const std::uint8_t kControls[] = {0x00, 0x01, 0x02, 0x7E, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
  Bytes stream;
  std::size_t groups = random() % 60;
  std::size_t fullRun = 0;  // groups still to come of a run of full ones
  std::uint8_t fullControl = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    if (fullRun == 0 && random() % 8 == 0) {
      fullRun = 1 + random() % 20;
      fullControl = random() % 2 ? 0x80 : 0x7F;
    }
    std::uint8_t control = fullRun > 0    ? fullControl
                           : random() % 2 ? kControls[random() % std::size(kControls)]
                                          : static_cast<std::uint8_t>(random() & 0xFF);
    if (fullRun > 0) --fullRun;
    stream.push_back(control);
    std::size_t follow = control == 0 ? 0 : control < 128 ? 1 : 256 - control;
    for (std::size_t k = 0; k < follow; ++k) stream.push_back(random() & 0xFF);
  }
  if (!stream.empty() && random() % 2) stream.resize(random() % stream.size());
  return stream;
}

TEST(RleDecoder, MatchesTheByteByByteDecoderCallForCall) {
  std::mt19937 random(4711);
  for (int trial = 0; trial < 600; ++trial) {
    Bytes stream = randomStream(random);
    ChunkedBytes fastBytes{&stream, 0, random() % 3 ? 1 + random() % 400 : 1 << 16};
    ChunkedBytes plainBytes{&stream};
    ByteSource fastSource = chunkedSource(fastBytes);
    ByteSource plainSource = chunkedSource(plainBytes);
    RleDecoder fast{&fastSource};
    ByteByByteDecoder plain{&plainSource};
    for (int call = 0; call < 60; ++call) {
      // Calls of every size, now and then only skipping the bytes.
      std::size_t count = randomCallSize(random) % 5000;
      bool discard = random() % 4 == 0;
      Bytes fastInto(count, 0xEE);
      Bytes plainInto = fastInto;
      ASSERT_EQ(fast.produce(discard ? nullptr : fastInto.data(), count),
                plain.produce(discard ? nullptr : plainInto.data(), count))
          << "trial " << trial << " call " << call;
      ASSERT_EQ(fastInto, plainInto) << "trial " << trial << " call " << call;
      ASSERT_EQ(fastSource.position(), plainSource.position())
          << "trial " << trial << " call " << call;
      ASSERT_EQ(fast.cutAt, plain.cutAt) << "trial " << trial << " call " << call;
    }
  }
}

// Encodes `before`, a run of `count` copies of `value` fed as one run, then `after`, through
// a sink whose buffer is small enough for the run's groups to straddle it.
Bytes encodeWithRun(const Bytes& before, std::uint8_t value, std::uint64_t count,
                    const Bytes& after, std::size_t sinkBuffer) {
  Bytes out;
  ByteSink sink = callbackSink(
      [](void* context, const std::uint8_t* bytes, std::size_t size) {
        auto* into = static_cast<Bytes*>(context);
        into->insert(into->end(), bytes, bytes + size);
        return 0;
      },
      &out, sinkBuffer);
  RleEncoder encoder{&sink};
  if (!before.empty()) encoder.write(before.data(), before.size());
  encoder.writeRun(value, count);
  if (!after.empty()) encoder.write(after.data(), after.size());
  encoder.flush();
  sink.flush();
  return out;
}

TEST(RleEncoder, ARunGivesTheGroupsOfItsCopies) {
  // Lengths around the repeat limit and its multiples, where the run's bulk path begins and
  // ends, and long ones.
  static const std::uint64_t kCounts[] = {0,   1,   2,   3,   4,    125,   126,    127,
                                          128, 129, 130, 131, 255,  256,   257,    258,
                                          383, 384, 385, 641, 5000, 65537, 1000003};
  std::mt19937 random(31337);
  for (int trial = 0; trial < 500; ++trial) {
    Bytes before = boundaryInput(random);
    Bytes after = boundaryInput(random);
    // Zeros, the byte the input before ends with (so the run extends an open repeat or held
    // copies), or any other.
    std::uint8_t value = random() % 3 == 0   ? 0
                         : random() % 2 == 0 ? (before.empty() ? 1 : before.back())
                                             : static_cast<std::uint8_t>(random());
    std::uint64_t count = random() % 2 ? kCounts[random() % std::size(kCounts)] : random() % 2000;
    Bytes whole = before;
    whole.insert(whole.end(), count, value);
    whole.insert(whole.end(), after.begin(), after.end());
    ASSERT_EQ(encodeWithRun(before, value, count, after, 1 + random() % 600),
              byteByByteEncode(whole))
        << "trial " << trial << ": " << before.size() << " bytes, then " << count << " of "
        << int{value};
  }
}

// How many bytes the repeat groups of zeros in `stream` hold, up to its end of data.
std::uint64_t zeroRepeatBytes(const Bytes& stream) {
  std::uint64_t total = 0;
  for (std::size_t at = 0; at < stream.size() && stream[at] != 0;) {
    std::uint8_t control = stream[at];
    if (control >= 128) {
      at += 1 + (256 - control);
      continue;
    }
    if (at + 1 >= stream.size()) break;  // cut after the control byte: no value, no bytes
    if (stream[at + 1] == 0) total += control + 1u;
    at += 2;
  }
  return total;
}

struct SparseDecode {
  Bytes produced;  // the skipped runs as zeros
  std::uint64_t skipped = 0;
  std::optional<std::uint64_t> cutAt;
};

// Decodes with produceUntilZeroRun() and skipZeroRun() in turn, in calls of random sizes.
SparseDecode decodeSkippingZeros(ByteSource& source, std::mt19937& random) {
  RleDecoder decoder{&source};
  SparseDecode result;
  for (;;) {
    std::size_t zeros = decoder.skipZeroRun(1 + randomCallSize(random) % 700);
    result.skipped += zeros;
    result.produced.insert(result.produced.end(), zeros, 0);
    Bytes into(1 + randomCallSize(random) % 5000, 0xEE);
    std::size_t got = decoder.produceUntilZeroRun(into.data(), into.size());
    result.produced.insert(result.produced.end(), into.begin(),
                           into.begin() + static_cast<long>(got));
    if (zeros == 0 && got == 0) break;
  }
  result.cutAt = decoder.cutAt;
  return result;
}

TEST(RleDecoder, ZeroRunsSkippedAndTheRestProducedGiveEveryByte) {
  std::mt19937 random(8128);
  for (int trial = 0; trial < 600; ++trial) {
    // Encoded inputs full of zero runs of every length, foreign streams, streams cut short.
    Bytes stream;
    if (random() % 2) {
      stream = randomStream(random);
    } else {
      Bytes input = boundaryInput(random);
      for (std::uint8_t& byte : input) byte = byte == 1 ? 0 : byte;
      input.insert(input.begin() + static_cast<long>(random() % (input.size() + 1)),
                   random() % 3000, 0);
      stream = encode(input);
      if (random() % 4 == 0 && !stream.empty()) stream.resize(random() % stream.size());
    }
    ChunkedBytes plainBytes{&stream};
    ByteSource plainSource = chunkedSource(plainBytes);
    ByteByByteDecoder plain{&plainSource};
    Bytes expected(stream.size() * 128 + 1);
    expected.resize(plain.produce(expected.data(), expected.size()));

    ChunkedBytes sparseBytes{&stream, 0, random() % 3 ? 1 + random() % 400 : 1 << 16};
    ByteSource sparseSource = chunkedSource(sparseBytes);
    SparseDecode sparse = decodeSkippingZeros(sparseSource, random);
    ASSERT_EQ(sparse.produced, expected) << "trial " << trial;
    // Every byte of a repeat of zeros is skipped, none is produced.
    ASSERT_EQ(sparse.skipped, zeroRepeatBytes(stream)) << "trial " << trial;
    ASSERT_EQ(sparse.cutAt, plain.cutAt) << "trial " << trial;
  }
}

}  // namespace

}  // namespace tarvolix
