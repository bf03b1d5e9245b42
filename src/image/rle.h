// The image's run-length codec: control byte 0x00 ends the data, 0x01-0x7F repeat the next
// byte c+1 times, 0x80-0xFF copy the next 256-c bytes. State lives across calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/byte_stream.h"

namespace tarvolix {

struct RleDecoder {
  static constexpr std::int32_t kEnded = -256;

  ByteSource* source = nullptr;
  // 0: a control byte is due; > 0: literal bytes still to copy; -k: k more copies of
  // runByte; kEnded: the end of data was met (for good).
  std::int32_t remaining = 0;
  std::uint8_t runByte = 0;
  // The input offset where the input ran out inside a group (inside a literal, or right
  // after a repeat's control byte): the data was cut short there rather than ended. The
  // encoder never writes such a stream. Unset while the data has not ended that way.
  std::optional<std::uint64_t> cutAt;

  // Produces up to `count` bytes into dst (only skipping them when dst is null); returns how
  // many (fewer only at the end of data).
  std::size_t produce(std::uint8_t* dst, std::size_t count);

  // For writers that leave holes where the data holds long runs of zeros: produce() that
  // stops before the first byte a repeat group of zeros holds, and the skip of such bytes.
  // Together they give exactly the bytes produce() gives.
  std::size_t produceUntilZeroRun(std::uint8_t* dst, std::size_t count);
  // Skips, without producing them, up to `limit` zero bytes that repeat groups hold from here
  // on: the rest of an open repeat of zeros and every repeat of zeros right after it. Returns
  // how many; 0 when the next byte is not one of them.
  std::size_t skipZeroRun(std::size_t limit);

 private:
  template <bool kStopAtZeros>
  std::size_t decode(std::uint8_t* dst, std::size_t count);
  // Decodes whole groups straight out of the source's buffer while each lies in it and fits
  // in the count (only skipping them when dst is null); returns the new number done.
  template <bool kStopAtZeros>
  std::size_t copyWholeGroups(std::uint8_t* dst, std::size_t done, std::size_t count);
  // The same without a destination, for produce(): runs of full groups many at a time.
  std::size_t skipWholeGroups(std::size_t done, std::size_t count);
  // Takes the next group's control byte (and a repeat's value byte) into the state.
  void beginGroup();
};

struct RleEncoder {
  static constexpr int kLiteralCapacity = 129;

  ByteSink* sink = nullptr;
  // 0: nothing held; 1..129: bytes held in literal; -3..-127: an open repeat of runByte.
  std::int32_t pending = 0;
  std::uint8_t literal[kLiteralCapacity] = {};
  std::uint8_t runByte = 0;

  void write(const std::uint8_t* src, std::size_t count);
  // Feeds `count` copies of `value`, giving the very groups write() of them would give,
  // without a buffer of them: a hole of a sparse file costs no reading and no memory.
  void writeRun(std::uint8_t value, std::uint64_t count);
  // Writes every held byte and the open repeat.
  void flush();

 private:
  // Adds bytes that start no repeat to the literal group, writing each group of 128 as
  // soon as a 130th byte would be held.
  void holdLiteral(const std::uint8_t* bytes, std::size_t count);
  // Writes the held bytes, then `count` more, as literal groups; nothing stays held.
  void writeLiterals(const std::uint8_t* bytes, std::size_t count);
  void writeLiteralGroup(const std::uint8_t* bytes, std::size_t count);
};

}  // namespace tarvolix
