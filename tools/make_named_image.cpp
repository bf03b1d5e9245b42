// Writes an image whose root folder holds one small file of each name listed, for tests of
// names that the tool itself refuses to put into an image (device names, streams, final dots).
// Usage: make_named_image OUTPUT NAMES   (NAMES: a file of UTF-8 names, one a line)
#include <cstdio>
#include <fstream>
#include <string>

#include "host/narrow_text.h"
#include "image_builder.h"

using namespace tarvolix;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_named_image OUTPUT NAMES\n");
    return 2;
  }
  std::ifstream names(argv[2]);
  if (!names) {
    std::perror(argv[2]);
    return 2;
  }
  StreamBuilder stream;
  stream.start().folder(u"\\");
  for (std::string name; std::getline(names, name);) {
    if (!name.empty()) stream.file(host::utf16FromUtf8(name), bytesOf("odd"));
  }
  stream.up().database(u"Contacts");
  Bytes image = encodeImage(stream.bytes);
  return writeWhole(argv[1], image) ? 0 : 2;
}
