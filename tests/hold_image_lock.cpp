// Holds an image's editing lock until its standard input ends, so that tests can show what
// editing runs and readers do meanwhile. Prints "locked" once the lock is held.
// Usage: hold_image_lock IMAGE
#include <cstdio>

#include "host/image_lock.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hold_image_lock IMAGE\n");
    return 2;
  }
  tarvolix::host::OpenedImage image;
  if (tarvolix::host::Status error = tarvolix::host::openImageForEditing(argv[1], image)) {
    std::fprintf(stderr, "%s: cannot lock (%d)\n", argv[1], error.errorNumber());
    return 2;
  }
  std::puts("locked");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
