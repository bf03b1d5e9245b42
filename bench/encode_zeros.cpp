// Encodes a run of zero bytes as the save encodes a file's contents, from a buffer of zeros
// in pieces of 64 KiB, and writes the groups to a file: what --add of a file of zeros costs
// when every byte is read and encoded.
// Usage: encode_zeros OUTPUT [BYTES]   (default 2 GiB - 1)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/byte_stream.h"
#include "image/rle.h"

using namespace tarvolix;

namespace {

int drainToFile(void* file, const std::uint8_t* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, static_cast<std::FILE*>(file)) == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: encode_zeros OUTPUT [BYTES]\n");
    return 2;
  }
  std::uint64_t bytes = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : (1ull << 31) - 1;
  std::FILE* output = std::fopen(argv[1], "wb");
  if (output == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::vector<std::uint8_t> zeros(1 << 16, 0);
  ByteSink sink = callbackSink(drainToFile, output);
  RleEncoder encoder{&sink};
  for (std::uint64_t left = bytes; left > 0;) {
    std::size_t piece = left < zeros.size() ? static_cast<std::size_t>(left) : zeros.size();
    encoder.write(zeros.data(), piece);
    left -= piece;
  }
  encoder.flush();
  sink.flush();
  if (std::fclose(output) != 0 || sink.error != 0) {
    std::perror(argv[1]);
    return 2;
  }
  return 0;
}
