// Writes the project's sample image to the file named on its command line.
// Usage: make_sample OUTPUT
#include <cstdio>

#include "image_builder.h"

using namespace tarvolix;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT\n");
    return 2;
  }
  Bytes image = encodeImage(sampleStream());
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  return 0;
}
