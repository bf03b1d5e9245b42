// The mount's files on POSIX systems: pread and pwrite, and a folder made by mkdtemp whose
// files are created exclusively and opened without following links.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "host/last_error.h"
#include "host/mount/files.h"

namespace tarvolix::host {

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

Status writeFileAt(const File& file, std::uint64_t offset, const std::uint8_t* bytes,
                   std::size_t count) {
  while (count > 0) {
    ssize_t written =
        ::pwrite(static_cast<int>(file.handle()), bytes, count, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    bytes += written;
    offset += static_cast<std::uint64_t>(written);
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

Status resizeFile(const File& file, std::uint64_t size) {
  return ::ftruncate(static_cast<int>(file.handle()), static_cast<off_t>(size)) == 0 ? 0
                                                                                     : lastError();
}

Status makePrivateFolder(const std::string& prefix, std::string& folder) {
  std::vector<char> name(prefix.begin(), prefix.end());
  for (char letter : std::string_view("-XXXXXX")) name.push_back(letter);
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return lastError();
  folder.assign(name.data());
  return 0;
}

Status createPrivateFile(const std::string& name, File& file) {
  int descriptor =
      ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (descriptor < 0) return lastError();
  file = File(descriptor);
  return 0;
}

Status openPrivateFile(const std::string& name, File& file) {
  int descriptor = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  file = File(descriptor);
  return 0;
}

Status removeFile(const std::string& name) {
  return ::unlink(name.c_str()) == 0 ? 0 : lastError();
}

Status makeFolder(const std::string& name) {
  return ::mkdir(name.c_str(), S_IRWXU) == 0 ? 0 : lastError();
}

Status removeFolder(const std::string& name) {
  return ::rmdir(name.c_str()) == 0 ? 0 : lastError();
}

Status moveFile(const std::string& from, const std::string& to) {
  // link then unlink: unlike rename, never replaces what has the name.
  if (::link(from.c_str(), to.c_str()) != 0) return lastError();
  return ::unlink(from.c_str()) == 0 ? 0 : lastError();
}

}  // namespace tarvolix::host
