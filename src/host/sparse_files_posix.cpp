// Holes on POSIX systems: skipped with lseek and kept by a final ftruncate, found with
// SEEK_DATA and SEEK_HOLE where the system has them (Linux, macOS, the BSDs, Solaris).
#include "host/sparse_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/posix_host.h"

namespace tarvolix::host {

namespace {

int descriptorOf(const File& file) {
  return static_cast<int>(file.handle());
}

}  // namespace

std::uint64_t holeSize(const File& file) {
  struct stat status {};
  if (::fstat(descriptorOf(file), &status) != 0 || status.st_blksize <= 0) return 0;
  return static_cast<std::uint64_t>(status.st_blksize);
}

Status skipHole(const File& file, std::uint64_t count) {
  if (count > static_cast<std::uint64_t>(INT64_MAX)) return EFBIG;
  if (::lseek(descriptorOf(file), static_cast<off_t>(count), SEEK_CUR) < 0) return lastError();
  return 0;
}

Status endAtWritePosition(const File& file) {
  off_t here = ::lseek(descriptorOf(file), 0, SEEK_CUR);
  if (here < 0) return lastError();
  while (::ftruncate(descriptorOf(file), here) != 0) {
    if (errno != EINTR) return lastError();
  }
  return 0;
}

Status findData(const File& file, std::uint64_t& hole, std::uint64_t& data) {
  hole = 0;
  data = UINT64_MAX;
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
  int descriptor = descriptorOf(file);
  off_t here = ::lseek(descriptor, 0, SEEK_CUR);
  if (here < 0) return lastError();
  off_t start = ::lseek(descriptor, here, SEEK_DATA);
  if (start < 0) {
    if (errno != ENXIO) {  // the file system cannot tell: all of it is data
      return ::lseek(descriptor, here, SEEK_SET) < 0 ? lastError() : 0;
    }
    // No data from here to the end: the rest is one hole.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return lastError();
    off_t end = status.st_size > here ? status.st_size : here;
    if (::lseek(descriptor, end, SEEK_SET) < 0) return lastError();
    hole = static_cast<std::uint64_t>(end - here);
    data = 0;
    return 0;
  }
  off_t end = ::lseek(descriptor, start, SEEK_HOLE);
  if (end < 0 || ::lseek(descriptor, start, SEEK_SET) < 0) return lastError();
  hole = static_cast<std::uint64_t>(start - here);
  data = static_cast<std::uint64_t>(end - start);
#else
  (void)file;
#endif
  return 0;
}

}  // namespace tarvolix::host
