// Decodes an image's whole record stream without keeping a byte, as fast as the decoder skips:
// the least time any command that reads the whole image can take.
// Usage: skip_decode IMAGE   (prints the decoded length)
#include <cstdint>
#include <cstdio>

#include "host/files.h"
#include "image/byte_stream.h"
#include "image/entry_table.h"
#include "image/rle.h"

using namespace tarvolix;

namespace {

// Reads as the tool reads its image: through the host, in pieces of the same size.
int fillFromFile(void* context, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
  return host::readFile(*static_cast<host::File*>(context), into, capacity, got).errorNumber();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skip_decode IMAGE\n");
    return 2;
  }
  host::File file;
  if (host::Status error = host::openForReading(argv[1], file)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], host::errorText(error.errorNumber()).c_str());
    return 2;
  }
  ByteSource source = callbackSource(fillFromFile, &file);
  if (source.take(nullptr, kHeaderSize) != kHeaderSize) {
    std::fprintf(stderr, "%s: shorter than a header\n", argv[1]);
    return 2;
  }
  RleDecoder decoder{&source};
  std::uint64_t decoded = 0;
  for (;;) {
    std::size_t got = decoder.produce(nullptr, std::size_t{1} << 30);
    decoded += got;
    if (got < std::size_t{1} << 30) break;
  }
  file.reset();
  if (source.error != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], host::errorText(source.error).c_str());
    return 2;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(decoded));
  return 0;
}
