// Run-length decoding and encoding of the record stream that follows the image header.
// Groups may span any number of read or write calls.
#include "image/rle.h"

#include <algorithm>
#include <cstring>

std::size_t RleDecoder::produce(std::uint8_t* dst, std::size_t count) {
  std::size_t done = 0;
  while (done < count && remaining != kEnded) {
    if (remaining == 0) {
      int control = source->get();
      if (control <= 0) {
        remaining = kEnded;
        break;
      }
      if (control >= 128) {
        remaining = 256 - control;
      } else {
        int value = source->get();
        if (value < 0) {  // the file ends inside the group: that is the end of the data
          remaining = kEnded;
          break;
        }
        runByte = static_cast<std::uint8_t>(value);
        remaining = -1 - control;
      }
    }
    if (remaining < 0) {
      std::size_t run = std::min(count - done, static_cast<std::size_t>(-remaining));
      if (dst != nullptr) std::memset(dst + done, runByte, run);
      done += run;
      remaining += static_cast<std::int32_t>(run);
    } else {
      std::size_t wanted = std::min(count - done, static_cast<std::size_t>(remaining));
      std::size_t got = source->take(dst == nullptr ? nullptr : dst + done, wanted);
      done += got;
      remaining -= static_cast<std::int32_t>(got);
      if (got < wanted) remaining = kEnded;  // only the bytes the file holds are produced
    }
  }
  return done;
}

int RleDecoder::read(std::uint8_t* dst, std::int32_t count) {
  if (count <= 0) {
    reset();
    return 0;
  }
  std::uint8_t scratch[256];
  std::size_t total = static_cast<std::size_t>(count);
  std::size_t done = 0;
  int last = -1;
  while (done < total) {
    std::uint8_t* into = dst != nullptr ? dst + done : scratch;
    std::size_t chunk = dst != nullptr ? total - done : std::min(total - done, sizeof scratch);
    std::size_t got = produce(into, chunk);
    if (got > 0) last = into[got - 1];
    done += got;
    if (got < chunk) return -1;
  }
  return last;
}

void RleEncoder::write(const std::uint8_t* src, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t b = src[i];
    if (pending < 0) {
      if (b == runByte) {
        if (--pending == -128) {
          sink->put(0x7F);
          sink->put(runByte);
          pending = 0;
        }
      } else {
        sink->put(static_cast<std::uint8_t>(-pending - 1));
        sink->put(runByte);
        literal[0] = b;
        pending = 1;
      }
    } else if (pending >= 2 && b == literal[pending - 1] && b == literal[pending - 2]) {
      // The two held copies leave the literal group and open a repeat of three.
      std::int32_t kept = pending - 2;
      if (kept > 0) {
        sink->put(static_cast<std::uint8_t>(256 - kept));
        sink->put(literal, static_cast<std::size_t>(kept));
      }
      runByte = b;
      pending = -3;
    } else {
      if (pending > 128) {
        sink->put(0x80);
        sink->put(literal, 128);
        literal[0] = literal[128];
        pending = 1;
      }
      literal[pending++] = b;
    }
  }
}

void RleEncoder::flush() {
  if (pending > 128) {
    sink->put(0x80);
    sink->put(literal, 128);
    literal[0] = literal[128];
    pending = 1;
  }
  if (pending > 0) {
    sink->put(static_cast<std::uint8_t>(256 - pending));
    sink->put(literal, static_cast<std::size_t>(pending));
  } else if (pending < 0) {
    sink->put(static_cast<std::uint8_t>(-pending - 1));
    sink->put(runByte);
  }
  pending = 0;
}
