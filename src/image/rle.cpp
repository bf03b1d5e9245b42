// Run-length decoding and encoding of the record stream that follows the image header.
// Groups may span any number of read or write calls.
#include "image/rle.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "image/skip_ahead.h"

namespace tarvolix {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;

std::uint64_t load8(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The high bit of every byte of `word` that is zero, and no other bit.
std::uint64_t zeroBytes(std::uint64_t word) {
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The position in memory order of the first byte flagged in a non-zero zeroBytes() mask.
std::size_t firstFlagged(std::uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(mask)) / 8;
  }
}

// How many of the first `limit` bytes equal `value`.
std::size_t equalPrefix(const std::uint8_t* bytes, std::size_t limit, std::uint8_t value) {
  std::uint64_t pattern = value * kOnes;
  std::size_t at = 0;
  // Thirty-two bytes a round while they all match, then word by word to find the first
  // that does not.
  for (; at + 32 <= limit; at += 32) {
    std::uint64_t differ = (load8(bytes + at) ^ pattern) | (load8(bytes + at + 8) ^ pattern) |
                           (load8(bytes + at + 16) ^ pattern) | (load8(bytes + at + 24) ^ pattern);
    if (differ != 0) break;
  }
  for (; at + 8 <= limit; at += 8) {
    std::uint64_t differ = load8(bytes + at) ^ pattern;
    if (differ != 0) return at + firstFlagged(~zeroBytes(differ) & ~kLow7);
  }
  while (at < limit && bytes[at] == value) ++at;
  return at;
}

// The first index from `from` (at least 2) up to `count` whose byte equals the two before
// it, or `count` when there is none.
std::size_t findTriple(const std::uint8_t* bytes, std::size_t from, std::size_t count) {
  auto triplesEnding = [bytes](std::size_t at) {
    std::uint64_t middle = load8(bytes + at - 1);
    return zeroBytes((load8(bytes + at - 2) ^ middle) | (middle ^ load8(bytes + at)));
  };
  std::size_t at = from;
  // Sixteen positions a round: the two words' test is one branch.
  for (; at + 16 <= count; at += 16) {
    std::uint64_t first = triplesEnding(at);
    std::uint64_t second = triplesEnding(at + 8);
    if ((first | second) != 0) {
      return first != 0 ? at + firstFlagged(first) : at + 8 + firstFlagged(second);
    }
  }
  for (; at + 8 <= count; at += 8) {
    std::uint64_t equal = triplesEnding(at);
    if (equal != 0) return at + firstFlagged(equal);
  }
  for (; at < count; ++at) {
    if (bytes[at] == bytes[at - 1] && bytes[at] == bytes[at - 2]) return at;
  }
  return count;
}

// Copies or fills `count` bytes, at least kSize and at most twice as many, as two blocks of
// kSize that overlap in the middle: a few vector moves instead of a library call.
template <std::size_t kSize>
void copyTwoBlocks(std::uint8_t* dst, const std::uint8_t* src, std::size_t count) {
  std::memcpy(dst, src, kSize);
  std::memcpy(dst + count - kSize, src + count - kSize, kSize);
}

template <std::size_t kSize>
void fillTwoBlocks(std::uint8_t* dst, std::uint8_t value, std::size_t count) {
  std::memset(dst, value, kSize);
  std::memset(dst + count - kSize, value, kSize);
}

// Copies 1 to 128 bytes in straight-line code for each size class; a full literal group, the
// common case, is one block of 128. Only the class is a branch, so that a stream of groups
// of one size decodes at the speed of its moves.
inline void copyShort(std::uint8_t* dst, const std::uint8_t* src, std::size_t count) {
  if (count == 128) {
    std::memcpy(dst, src, 128);
  } else if (count >= 64) {
    copyTwoBlocks<64>(dst, src, count);
  } else if (count >= 32) {
    copyTwoBlocks<32>(dst, src, count);
  } else if (count >= 16) {
    copyTwoBlocks<16>(dst, src, count);
  } else if (count >= 8) {
    copyTwoBlocks<8>(dst, src, count);
  } else if (count >= 4) {
    copyTwoBlocks<4>(dst, src, count);
  } else {
    // 1 to 3 bytes: the first, the middle and the last, some of which coincide.
    dst[0] = src[0];
    dst[count / 2] = src[count / 2];
    dst[count - 1] = src[count - 1];
  }
}

// Fills 1 to 128 bytes in the same way; a full repeat group is one block of 128.
inline void fillShort(std::uint8_t* dst, std::uint8_t value, std::size_t count) {
  if (count == 128) {
    std::memset(dst, value, 128);
  } else if (count >= 64) {
    fillTwoBlocks<64>(dst, value, count);
  } else if (count >= 32) {
    fillTwoBlocks<32>(dst, value, count);
  } else if (count >= 16) {
    fillTwoBlocks<16>(dst, value, count);
  } else if (count >= 8) {
    fillTwoBlocks<8>(dst, value, count);
  } else if (count >= 4) {
    fillTwoBlocks<4>(dst, value, count);
  } else {
    dst[0] = value;
    dst[count / 2] = value;
    dst[count - 1] = value;
  }
}

// True when the `count` groups at `next` are all full repeats, the control byte 0x7F before
// each value: a run of one value longer than a group gives them.
bool fullRepeats(const std::uint8_t* next, std::size_t count) {
  unsigned differ = 0;
  for (std::size_t k = 0; k < count; ++k) differ |= next[2 * k] ^ 0x7Fu;
  return differ == 0;
}

// True when the `count` groups at `next` are all full literals, the control byte 0x80 before
// 128 bytes: incompressible data gives them.
bool fullLiterals(const std::uint8_t* next, std::size_t count) {
  unsigned differ = 0;
  for (std::size_t k = 0; k < count; ++k) differ |= next[129 * k] ^ 0x80u;
  return differ == 0;
}

}  // namespace

std::size_t RleDecoder::skipWholeGroups(std::size_t done, std::size_t count) {
  const std::uint8_t* next = source->next;
  const std::uint8_t* const end = source->end;
  // Each group's place depends on the one before, so that groups one by one take a load's
  // time each. Runs of full groups are skipped eight or four at a time instead: their control
  // bytes are read at once, without waiting on one another, and where they all say full the
  // next place is known without them.
  while (done < count && end - next >= 8 * 129) {
    unsigned control = *next;
    std::size_t room = count - done;
    if (control == 0x80) {
      if (room >= 8 * 128 && fullLiterals(next, 8)) {
        next += 8 * 129;
        done += 8 * 128;
        continue;
      }
      if (room >= 4 * 128 && fullLiterals(next, 4)) {
        next += 4 * 129;
        done += 4 * 128;
        continue;
      }
    } else if (control == 0x7F) {
      if (room >= 8 * 128 && fullRepeats(next, 8)) {
        next += 8 * 2;
        done += 8 * 128;
        continue;
      }
    } else if (control == 0) {
      ++next;
      remaining = kEnded;
      break;
    }
    std::size_t length = control >= 128 ? 256 - control : control + 1;
    if (length > room) break;
    next += control >= 128 ? 1 + length : 2;
    done += length;
  }
  source->next = next;
  return done;
}

template <bool kStopAtZeros>
std::size_t RleDecoder::copyWholeGroups(std::uint8_t* dst, std::size_t done, std::size_t count) {
  if (dst == nullptr && !kStopAtZeros) {
    done = skipWholeGroups(done, count);
    if (remaining == kEnded) return done;
  }
  const std::uint8_t* next = source->next;
  const std::uint8_t* const end = source->end;
  // 129 bytes hold the longest group: its control byte and 128 literal bytes.
  while (done < count && end - next >= 129) {
    unsigned control = *next;
    if (control >= 128) {
      std::size_t length = 256 - control;
      if (length > count - done) break;
      if (dst != nullptr) copyShort(dst + done, next + 1, length);
      next += 1 + length;
      done += length;
    } else if (control > 0) {
      std::size_t length = control + 1;
      if (length > count - done || (kStopAtZeros && next[1] == 0)) break;
      if (dst != nullptr) fillShort(dst + done, next[1], length);
      next += 2;
      done += length;
    } else {
      ++next;
      remaining = kEnded;
      break;
    }
  }
  source->next = next;
  return done;
}

void RleDecoder::beginGroup() {
  int control = source->get();
  if (control <= 0) {
    remaining = kEnded;
  } else if (control >= 128) {
    remaining = 256 - control;
  } else {
    int value = source->get();
    if (value < 0) {
      cutAt = source->position();
      remaining = kEnded;
      return;
    }
    runByte = static_cast<std::uint8_t>(value);
    remaining = -1 - control;
  }
}

template <bool kStopAtZeros>
std::size_t RleDecoder::decode(std::uint8_t* dst, std::size_t count) {
  std::size_t done = 0;
  while (done < count && remaining != kEnded) {
    if (remaining == 0) {
      done = copyWholeGroups<kStopAtZeros>(dst, done, count);
      if (done == count || remaining == kEnded) break;
      if (!kStopAtZeros && dst == nullptr && source->ahead != nullptr) {
        if (std::uint64_t passed = source->ahead->pass(*source, count - done)) {
          done += static_cast<std::size_t>(passed);
          continue;
        }
      }
      beginGroup();
      if (remaining == kEnded) break;
    }
    if (remaining < 0) {
      if (kStopAtZeros && runByte == 0) break;
      std::size_t run = std::min(count - done, static_cast<std::size_t>(-remaining));
      if (dst != nullptr) std::memset(dst + done, runByte, run);
      done += run;
      remaining += static_cast<std::int32_t>(run);
    } else {
      std::size_t wanted = std::min(count - done, static_cast<std::size_t>(remaining));
      std::size_t got = source->take(dst == nullptr ? nullptr : dst + done, wanted);
      done += got;
      remaining -= static_cast<std::int32_t>(got);
      if (got < wanted) {  // only the bytes the input holds are produced
        cutAt = source->position();
        remaining = kEnded;
      }
    }
  }
  return done;
}

std::size_t RleDecoder::produce(std::uint8_t* dst, std::size_t count) {
  return decode<false>(dst, count);
}

std::size_t RleDecoder::produceUntilZeroRun(std::uint8_t* dst, std::size_t count) {
  return decode<true>(dst, count);
}

std::size_t RleDecoder::skipZeroRun(std::size_t limit) {
  // Full repeats of zeros, as the encoder writes a long run of them: four in a word.
  static const std::uint8_t kFourFull[8] = {0x7F, 0, 0x7F, 0, 0x7F, 0, 0x7F, 0};
  const std::uint64_t fourFull = load8(kFourFull);
  std::size_t done = 0;
  while (done < limit) {
    if (remaining == 0) {
      // Whole repeats of zeros straight out of the source's buffer, sixteen full ones a step
      // while they come, then four, then one.
      const std::uint8_t* next = source->next;
      const std::uint8_t* const end = source->end;
      while (end - next >= 32 && limit - done >= 2048 &&
             ((load8(next) ^ fourFull) | (load8(next + 8) ^ fourFull) |
              (load8(next + 16) ^ fourFull) | (load8(next + 24) ^ fourFull)) == 0) {
        next += 32;
        done += 2048;
      }
      while (end - next >= 8 && limit - done >= 512 && load8(next) == fourFull) {
        next += 8;
        done += 512;
      }
      while (end - next >= 2 && next[1] == 0 && next[0] - 1u < 127u &&
             limit - done >= next[0] + 1u) {
        done += next[0] + 1u;
        next += 2;
      }
      source->next = next;
      if (done == limit) break;
      beginGroup();
    }
    if (remaining == kEnded || remaining >= 0 || runByte != 0) break;
    std::size_t run = std::min(limit - done, static_cast<std::size_t>(-remaining));
    done += run;
    remaining += static_cast<std::int32_t>(run);
  }
  return done;
}

void RleEncoder::holdLiteral(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  // A group of 128 is written whenever a 130th byte would be held: the held bytes and the
  // new ones are cut into groups of 128 from the front until at most 129 remain.
  if (pending > 128) {
    writeLiteralGroup(literal, 128);
    literal[0] = literal[128];
    pending = 1;
  }
  std::size_t held = static_cast<std::size_t>(pending);
  if (held + count <= kLiteralCapacity) {
    std::memcpy(literal + held, bytes, count);
    pending += static_cast<std::int32_t>(count);
    return;
  }
  sink->put(0x80);
  sink->put(literal, held);
  sink->put(bytes, 128 - held);
  bytes += 128 - held;
  count -= 128 - held;
  for (; count > kLiteralCapacity; bytes += 128, count -= 128) writeLiteralGroup(bytes, 128);
  std::memcpy(literal, bytes, count);
  pending = static_cast<std::int32_t>(count);
}

void RleEncoder::writeLiterals(const std::uint8_t* bytes, std::size_t count) {
  // Held bytes and new ones are cut into groups of 128 from the front, the last one shorter.
  std::size_t held = static_cast<std::size_t>(pending);
  std::size_t total = held + count;
  for (std::size_t at = 0; at < total;) {
    std::size_t group = std::min<std::size_t>(128, total - at);
    sink->put(static_cast<std::uint8_t>(256 - group));
    std::size_t fromHeld = at < held ? std::min(group, held - at) : 0;
    if (fromHeld > 0) sink->put(literal + at, fromHeld);
    if (fromHeld < group) sink->put(bytes + (at + fromHeld - held), group - fromHeld);
    at += group;
  }
  pending = 0;
}

void RleEncoder::writeLiteralGroup(const std::uint8_t* bytes, std::size_t count) {
  sink->put(static_cast<std::uint8_t>(256 - count));
  sink->put(bytes, count);
}

void RleEncoder::write(const std::uint8_t* src, std::size_t count) {
  std::size_t at = 0;
  while (at < count) {
    if (pending < 0) {
      // Extend the open repeat up to 128 copies; a different byte closes it and starts a
      // literal group.
      std::size_t room = static_cast<std::size_t>(128 + pending);
      std::size_t same = equalPrefix(src + at, std::min(room, count - at), runByte);
      at += same;
      pending -= static_cast<std::int32_t>(same);
      if (pending == -128) {
        sink->put(0x7F);
        sink->put(runByte);
        pending = 0;
        continue;
      }
      if (at == count) return;
      sink->put(static_cast<std::uint8_t>(-pending - 1));
      sink->put(runByte);
      literal[0] = src[at++];
      pending = 1;
      continue;
    }
    // Find the first byte that makes three equal bytes in a row with the held bytes before
    // it; everything before it joins the literal group.
    std::size_t triple;
    if (pending >= 2 && src[at] == literal[pending - 1] && src[at] == literal[pending - 2]) {
      triple = at;
    } else if (pending >= 1 && at + 1 < count && src[at + 1] == src[at] &&
               src[at] == literal[pending - 1]) {
      triple = at + 1;
    } else {
      triple = at + 2 <= count ? findTriple(src, at + 2, count) : count;
    }
    if (triple == count) {
      holdLiteral(src + at, count - at);
      return;
    }
    // Everything before the two copies that open a repeat of three is written as literal
    // groups, just as if it had been held byte by byte first.
    std::size_t stretch = triple - at;
    if (stretch >= 2) {
      writeLiterals(src + at, stretch - 2);
    } else {
      pending -= static_cast<std::int32_t>(2 - stretch);
      writeLiterals(nullptr, 0);
    }
    runByte = src[triple];
    pending = -3;
    at = triple + 1;
  }
}

void RleEncoder::writeRun(std::uint8_t value, std::uint64_t count) {
  std::uint8_t copies[128];
  std::memset(copies, value, sizeof copies);
  // Until a repeat of `value` is open the copies go through write(): three open one at most.
  while (count > 0 && !(pending < 0 && runByte == value)) {
    auto some = static_cast<std::size_t>(std::min<std::uint64_t>(count, 3));
    write(copies, some);
    count -= some;
  }
  if (count == 0) return;
  auto room = static_cast<std::uint64_t>(128 + pending);  // what the open repeat still takes
  if (count < room) {
    pending -= static_cast<std::int32_t>(count);
    return;
  }
  count -= room;
  sink->put(0x7F);
  sink->put(value);
  pending = 0;
  // From nothing held, every 128 copies make one full repeat, as in write().
  std::uint8_t groups[2 * 256];
  for (std::size_t i = 0; i < sizeof groups; i += 2) {
    groups[i] = 0x7F;
    groups[i + 1] = value;
  }
  for (std::uint64_t whole = count / 128; whole > 0;) {
    auto some = static_cast<std::size_t>(std::min<std::uint64_t>(whole, sizeof groups / 2));
    sink->put(groups, 2 * some);
    whole -= some;
  }
  if (count % 128 > 0) write(copies, static_cast<std::size_t>(count % 128));
}

void RleEncoder::flush() {
  if (pending > 128) {
    writeLiteralGroup(literal, 128);
    literal[0] = literal[128];
    pending = 1;
  }
  if (pending > 0) {
    writeLiteralGroup(literal, static_cast<std::size_t>(pending));
  } else if (pending < 0) {
    sink->put(static_cast<std::uint8_t>(-pending - 1));
    sink->put(runByte);
  }
  pending = 0;
}

}  // namespace tarvolix
