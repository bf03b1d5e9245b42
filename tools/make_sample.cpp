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
  return writeWhole(argv[1], image) ? 0 : 2;
}
