// Writes an image whose one large file has the given size, for tests and benchmarks at scale;
// optionally writes that file's contents too, to compare with what the tool extracts.
// Usage: make_large_image OUTPUT KIBIBYTES [CONTENTS_OUTPUT]
#include <cstdio>
#include <cstdlib>

#include "image_builder.h"

using namespace tarvolix;

namespace {

// Mostly bytes that do not compress, with a run of one byte now and then, so that the
// image holds both kinds of group.
Bytes largeContents(std::size_t size) {
  Bytes contents(size);
  std::uint32_t state = 2463534242u;
  for (std::size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    contents[i] = i % 65536 < 300 ? 0x20 : static_cast<std::uint8_t>(state);
  }
  return contents;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: make_large_image OUTPUT KIBIBYTES [CONTENTS_OUTPUT]\n");
    return 2;
  }
  std::size_t size = std::strtoull(argv[2], nullptr, 10) * 1024;
  Bytes contents = largeContents(size);
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .folder(u"Data")
      .file(u"large.bin", contents)
      .file(u"small.txt", bytesOf("small\r\n"))
      .up()
      .up()
      .registryKey(u"HKEY_LOCAL_MACHINE", u"")
      .registryValue(u"Owner", 1, utf16Bytes(u"Taro"))
      .up()
      .database(u"Contacts", bytesOf("record"));
  bool ok = writeWhole(argv[1], encodeImage(stream.bytes));
  if (ok && argc == 4) ok = writeWhole(argv[3], contents);
  return ok ? 0 : 2;
}
