// Files on POSIX systems: file descriptors read, written and synced to the storage device
// itself (the full sync where the system has one), and closed by their owner.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/faults.h"
#include "host/files.h"
#include "host/posix_host.h"

namespace tarvolix::host {

namespace {

int plainSync(std::intptr_t handle) {
  while (::fsync(static_cast<int>(handle)) != 0) {
    if (errno != EINTR) return lastError();
  }
  return 0;
}

#ifdef F_FULLFSYNC
// macOS: fsync hands the data to the drive, which may hold it in its cache and write it out
// of order; F_FULLFSYNC also has the drive write its cache out.
int fullSync(std::intptr_t handle) {
  while (::fcntl(static_cast<int>(handle), F_FULLFSYNC) == -1) {
    if (errno != EINTR) return lastError();
  }
  return 0;
}
constexpr SyncCall kFullSync = fullSync;
#else
// Elsewhere fsync itself has the drive write its cache out.
constexpr SyncCall kFullSync = nullptr;
#endif

}  // namespace

void File::reset() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

int syncDescriptor(int descriptor) {
  return syncToStorage(descriptor, kFullSync, plainSync);
}

Status openForReading(const LocalName& name, File& file) {
  int descriptor = ::open(name.native().c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  file = File(descriptor);
  return 0;
}

Status openRegularFileForReading(const LocalName& name, File& file) {
  // Non-blocking, so that opening a pipe does not wait; regular files ignore the flag.
  int descriptor = ::open(name.native().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  return keepRegularFile(descriptor, file);
}

Status keepRegularFile(int descriptor, File& file) {
  struct stat status {};
  int error = 0;
  if (::fstat(descriptor, &status) != 0) {
    error = lastError();
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    error = EINVAL;
  }
  if (error != 0) {
    ::close(descriptor);
    return error;
  }
  file = File(descriptor);
  return 0;
}

void beginWriteback(const File& file, std::uint64_t offset, std::uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  (void)::sync_file_range(static_cast<int>(file.handle()), static_cast<off64_t>(offset),
                          static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)offset;
  (void)length;
#endif
}

Status readFile(const File& file, std::uint8_t* buffer, std::size_t capacity, std::size_t& got) {
  for (;;) {
    ssize_t count = ::read(static_cast<int>(file.handle()), buffer, capacity);
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return 0;
    }
    if (errno != EINTR) return lastError();
  }
}

Status readFileAt(const File& file, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                  std::size_t& got) {
  for (;;) {
    ssize_t count =
        ::pread(static_cast<int>(file.handle()), into, capacity, static_cast<off_t>(offset));
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return 0;
    }
    if (errno != EINTR) return lastError();
  }
}

Status fileSize(const File& file, std::uint64_t& size) {
  struct stat status {};
  if (::fstat(static_cast<int>(file.handle()), &status) != 0) return lastError();
  size = static_cast<std::uint64_t>(status.st_size);
  return 0;
}

Status rewindFile(const File& file) {
  return ::lseek(static_cast<int>(file.handle()), 0, SEEK_SET) == 0 ? 0 : lastError();
}

Status seekFile(const File& file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return EINVAL;
  auto to = static_cast<off_t>(offset);
  return ::lseek(static_cast<int>(file.handle()), to, SEEK_SET) == to ? 0 : lastError();
}

Status writeFile(const File& file, const std::uint8_t* bytes, std::size_t count) {
  if (int error = injectedFailure(FileOperation::write)) return error;
  while (count > 0) {
    ssize_t written = ::write(static_cast<int>(file.handle()), bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

Status syncFile(const File& file) {
  if (int error = injectedFailure(FileOperation::sync)) return error;
  return syncToStorage(file.handle(), kFullSync, plainSync);
}

Status closeFile(File& file) {
  int result = ::close(static_cast<int>(file.release())) == 0 ? 0 : lastError();
  if (int error = injectedFailure(FileOperation::close)) return error;
  return result;
}

}  // namespace tarvolix::host
