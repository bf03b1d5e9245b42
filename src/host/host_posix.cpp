// The host layer on POSIX systems: argv rebuilt into a raw command line, code page 932 through
// iconv whatever the locale, TZ-aware local time, and files through file descriptors.
#include <fcntl.h>
#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/faults.h"
#include "host/host.h"
#include "host/replacement_files.h"

namespace tarvolix::host {

namespace {

// Converts one short piece with iconv; false when it has no form in the target encoding.
bool convertPiece(iconv_t converter, const char* in, std::size_t inSize, std::string& out) {
  char buffer[16];
  char* inPointer = const_cast<char*>(in);
  char* outPointer = buffer;
  std::size_t outLeft = sizeof buffer;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &inPointer, &inSize, &outPointer, &outLeft) ==
          static_cast<std::size_t>(-1) ||
      inSize != 0) {
    return false;
  }
  out.append(buffer, static_cast<std::size_t>(outPointer - buffer));
  return true;
}

iconv_t openConverter(const char* to, const char* from) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "iconv: %s -> %s: %s\n", from, to, std::strerror(errno));
    std::abort();  // the C library lacks code page 932: nothing can be shown correctly
  }
  return converter;
}

iconv_t wideToNarrowConverter() {
  static iconv_t converter = openConverter("CP932", "UTF-16LE");
  return converter;
}

iconv_t narrowToWideConverter() {
  static iconv_t converter = openConverter("UTF-16LE", "CP932");
  return converter;
}

bool isLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0;
}

int lastError() {
  return errno != 0 ? errno : EIO;
}

}  // namespace

std::string rawCommandLine(int argc, char** argv) {
  return commandLineFromArguments(argc, argv);
}

bool environmentVariable(const char* name, std::string& value) {
  const char* found = std::getenv(name);
  if (found == nullptr) return false;
  value = found;
  return true;
}

void setEnvironmentVariable(const char* name, const char* value) {
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

std::u16string narrowToWide(std::string_view narrow) {
  std::u16string wide;
  wide.reserve(narrow.size());
  std::string piece;
  for (std::size_t i = 0; i < narrow.size();) {
    auto byte = static_cast<unsigned char>(narrow[i]);
    if (byte < 0x80) {
      wide += static_cast<char16_t>(byte);
      ++i;
      continue;
    }
    std::size_t length = isLeadByte(byte) && i + 1 < narrow.size() ? 2 : 1;
    piece.clear();
    if (convertPiece(narrowToWideConverter(), narrow.data() + i, length, piece) &&
        piece.size() == 2) {
      wide += static_cast<char16_t>(static_cast<unsigned char>(piece[0]) |
                                    static_cast<unsigned char>(piece[1]) << 8);
      i += length;
    } else {
      wide += u'\uFFFD';  // not valid code page 932: one replacement per offending byte
      ++i;
    }
  }
  return wide;
}

std::string wideToNarrow(std::u16string_view wide) {
  std::string narrow;
  narrow.reserve(wide.size());
  for (char16_t unit : wide) {
    if (unit < 0x80) {
      narrow += static_cast<char>(unit);
      continue;
    }
    char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    if (surrogate || !convertPiece(wideToNarrowConverter(), in, 2, narrow)) narrow += '?';
  }
  return narrow;
}

std::string shiftJisFromUtf8(std::string_view utf8) {
  static iconv_t converter = openConverter("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 16, '\0');
  char* inPointer = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* outPointer = out.data();
  std::size_t outLeft = out.size();
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) ==
      static_cast<std::size_t>(-1)) {
    return std::string(utf8);  // only the tool's own texts come here, and they all convert
  }
  out.resize(out.size() - outLeft);
  return out;
}

constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

std::uint64_t currentFileTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_sec) + kSecondsFrom1601To1970) * kTicksPerSecond +
         static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

bool fileTimeToLocalCalendar(std::uint64_t fileTime, CalendarTime& local) {
  if (fileTime >> 63 != 0) return false;
  auto seconds = static_cast<time_t>(static_cast<std::int64_t>(fileTime / kTicksPerSecond) -
                                     kSecondsFrom1601To1970);
  tm fields{};
  if (localtime_r(&seconds, &fields) == nullptr) return false;
  local = CalendarTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                       fields.tm_hour,        fields.tm_min,     fields.tm_sec};
  return true;
}

int openForReading(const std::string& name, File& file) {
  int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  file.handle = descriptor;
  return 0;
}

int openRegularFileForReading(const std::string& name, File& file) {
  // Non-blocking, so that opening a pipe does not wait; regular files ignore the flag.
  int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return lastError();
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
  file.handle = descriptor;
  return 0;
}

int readFile(File file, std::uint8_t* buffer, std::size_t capacity, std::size_t& got) {
  for (;;) {
    ssize_t count = ::read(static_cast<int>(file.handle), buffer, capacity);
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return 0;
    }
    if (errno != EINTR) return lastError();
  }
}

int fileSize(File file, std::uint64_t& size) {
  struct stat status {};
  if (::fstat(static_cast<int>(file.handle), &status) != 0) return lastError();
  size = static_cast<std::uint64_t>(status.st_size);
  return 0;
}

int writeFile(File file, const std::uint8_t* bytes, std::size_t count) {
  if (int error = injectedFailure(FileOperation::write)) return error;
  while (count > 0) {
    ssize_t written = ::write(static_cast<int>(file.handle), bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

int syncFile(File file) {
  if (int error = injectedFailure(FileOperation::sync)) return error;
  return ::fsync(static_cast<int>(file.handle)) == 0 ? 0 : lastError();
}

int closeFile(File& file) {
  int result = ::close(static_cast<int>(file.handle)) == 0 ? 0 : lastError();
  file.handle = -1;
  if (int error = injectedFailure(FileOperation::close)) return error;
  return result;
}

// The name pattern of a new file beside `target`: its folder, then as much of its name as
// leaves room for the suffix within the 255 bytes a file name may have.
static std::string temporaryPatternBeside(const std::string& target) {
  std::size_t nameStart = target.rfind('/') + 1;  // 0 when there is no folder part
  constexpr std::size_t kKeptNameBytes = 200;
  return target.substr(0, nameStart) + target.substr(nameStart, kKeptNameBytes) +
         ".tarvolix-XXXXXX";
}

int beginReplacement(const std::string& name, ReplacementFiles& replacement) {
  // Replace the file a symbolic link points to, not the link.
  char* resolved = ::realpath(name.c_str(), nullptr);
  replacement.targetName = resolved != nullptr ? resolved : name;
  std::free(resolved);

  int probe = ::open(replacement.targetName.c_str(), O_WRONLY | O_CLOEXEC);
  if (probe < 0) return lastError();
  struct stat status {};
  int statResult = ::fstat(probe, &status);
  ::close(probe);
  if (statResult != 0) return lastError();

  std::string pattern = temporaryPatternBeside(replacement.targetName);
  int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) return lastError();
  replacement.temporaryName = pattern;
  replacement.file.handle = descriptor;
  if (::fchmod(descriptor, status.st_mode & 07777) != 0) {
    int error = lastError();
    abandonReplacement(replacement);
    return error;
  }
  // Keeping the owner only works for root; anyone else already owns what they create.
  if (::fchown(descriptor, status.st_uid, status.st_gid) != 0) errno = 0;
  return 0;
}

int beginCreateOrReplace(const std::string& name, ReplacementFiles& replacement) {
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode)) return EINVAL;
    return beginReplacement(name, replacement);
  }
  if (errno != ENOENT) return lastError();

  replacement.targetName = name;
  std::string pattern = temporaryPatternBeside(name);
  int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) return lastError();
  replacement.temporaryName = pattern;
  replacement.file.handle = descriptor;
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(descriptor, 0666 & ~mask) != 0) {
    int error = lastError();
    abandonReplacement(replacement);
    return error;
  }
  return 0;
}

int commitReplacement(ReplacementFiles& replacement) {
  if (int error = injectedFailure(FileOperation::rename)) return error;
  if (::rename(replacement.temporaryName.c_str(), replacement.targetName.c_str()) != 0) {
    return lastError();
  }
  replacement.temporaryName.clear();
  // Make the rename itself durable; a failure here no longer endangers the image.
  std::string folder = replacement.targetName.substr(0, replacement.targetName.rfind('/') + 1);
  int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  return 0;
}

void abandonReplacement(ReplacementFiles& replacement) {
  if (replacement.file.handle >= 0) closeFile(replacement.file);
  if (!replacement.temporaryName.empty()) ::unlink(replacement.temporaryName.c_str());
  replacement.temporaryName.clear();
}

}  // namespace tarvolix::host
