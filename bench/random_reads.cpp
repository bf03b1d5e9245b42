// Reads 4 KiB blocks at random places spread over the files named on its command line, each
// block by its own pread, as a viewer jumping through a mounted image would.
// Usage: random_reads COUNT SEED FILE...   Prints the bytes read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: random_reads COUNT SEED FILE...\n");
    return 2;
  }
  long count = std::strtol(argv[1], nullptr, 10);
  std::mt19937_64 random(std::strtoull(argv[2], nullptr, 10));
  struct File {
    int descriptor;
    off_t size;
  };
  std::vector<File> files;
  for (int i = 3; i < argc; ++i) {
    int descriptor = ::open(argv[i], O_RDONLY);
    struct stat status;
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
      std::perror(argv[i]);
      return 2;
    }
    if (status.st_size >= 4096) files.push_back({descriptor, status.st_size});
  }
  if (files.empty()) return 2;
  char block[4096];
  long long total = 0;
  for (long i = 0; i < count; ++i) {
    const File& file = files[random() % files.size()];
    auto at = static_cast<off_t>(random() % static_cast<std::uint64_t>(file.size - 4096 + 1));
    ssize_t got = ::pread(file.descriptor, block, sizeof block, at);
    if (got < 0) {
      std::perror("pread");
      return 2;
    }
    total += got;
  }
  std::printf("%lld\n", total);
  return 0;
}
