// The host layer on POSIX systems: argv rebuilt into a raw command line, narrow text in the
// locale's codeset, TZ-aware local time, and files through file descriptors.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/faults.h"
#include "host/host.h"
#include "host/narrow_text.h"
#include "host/replacement_files.h"
#include "host/storage_sync.h"

namespace tarvolix::host {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Narrow text in one encoding. UTF-8 is converted here; every other encoding goes through a
// pair of iconv converters, and a unit's form counts only when iconv converts it exactly
// (no error and no count of inexact conversions) and the form reads back as that same unit,
// which is what "no best fit" means on Windows: a look-alike is never printed for a unit.
class NarrowCodec {
 public:
  NarrowCodec() = default;
  NarrowCodec(const NarrowCodec&) = delete;
  NarrowCodec& operator=(const NarrowCodec&) = delete;
  ~NarrowCodec() { closeConverters(); }

  // Sets the encoding for a locale's codeset; false with `problem` when it is code page 932
  // and iconv cannot convert it, in which case the codec stays UTF-8.
  bool choose(std::string_view codeset, std::string& problem) {
    family_ = codesetFamily(codeset);
    if (family_ == CodesetFamily::utf8) return true;
    std::vector<std::string> names = {std::string(codeset)};
    if (family_ == CodesetFamily::codePage932) names = {"CP932", "WINDOWS-31J"};
    int error = 0;
    for (const std::string& name : names) {
      if (openConverters(name.c_str(), error)) {
        name_ = name;
        return true;
      }
    }
    bool mustFollow = family_ == CodesetFamily::codePage932;
    family_ = CodesetFamily::utf8;  // a codeset iconv does not know is shown as UTF-8
    if (!mustFollow) return true;
    problem = "tarvolix: the locale's codeset " + std::string(codeset) +
              " needs code page 932, which iconv cannot convert here (" + std::strerror(error) +
              ")\n";
    return false;
  }

  std::string name() const { return family_ == CodesetFamily::utf8 ? "UTF-8" : name_; }

  std::string fromWide(std::u16string_view wide) {
    if (family_ == CodesetFamily::utf8) return utf8FromUtf16(wide);
    std::string narrow;
    narrow.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
      char16_t unit = wide[i];
      if (unit < 0x80) {
        narrow += static_cast<char>(unit);
      } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                 wide[i + 1] <= 0xDFFF) {
        std::string form;
        narrow += exactForm(wide.substr(i, 2), form) ? form : "??";
        ++i;
      } else {
        narrow += formOf(unit);
      }
    }
    return narrow;
  }

  std::u16string toWide(std::string_view narrow) {
    if (family_ == CodesetFamily::utf8) return utf16FromUtf8(narrow);
    std::u16string wide;
    wide.reserve(narrow.size());
    for (std::size_t i = 0; i < narrow.size();) {
      auto byte = static_cast<unsigned char>(narrow[i]);
      std::optional<char16_t> special;
      if (family_ == CodesetFamily::codePage932) special = windowsOnlyCodePage932Unit(byte);
      if (byte < 0x80 || special) {
        wide += byte < 0x80 ? static_cast<char16_t>(byte) : *special;
        ++i;
        continue;
      }
      std::size_t length = characterAt(narrow.substr(i), wide);
      if (length == 0) {
        wide += u'\uFFFD';  // not valid narrow text: one replacement per offending byte
        ++i;
      } else {
        i += length;
      }
    }
    return wide;
  }

 private:
  static constexpr std::size_t kLongestCharacter = 4;  // the longest any locale codeset uses

  bool openConverters(const char* name, int& error) {
    closeConverters();
    toNarrow_ = iconv_open(name, "UTF-16LE");
    if (toNarrow_ != kNoConverter) toWide_ = iconv_open("UTF-16LE", name);
    if (toNarrow_ != kNoConverter && toWide_ != kNoConverter) return true;
    error = errno != 0 ? errno : EINVAL;
    closeConverters();
    return false;
  }

  void closeConverters() {
    if (toNarrow_ != kNoConverter) iconv_close(toNarrow_);
    if (toWide_ != kNoConverter) iconv_close(toWide_);
    toNarrow_ = toWide_ = kNoConverter;
    forms_.clear();
  }

  // Runs one whole conversion from the initial state back to it; false unless all of `in` was
  // converted exactly.
  static bool convertExactly(iconv_t converter, std::string_view in, char* out,
                             std::size_t& outSize) {
    char* inPointer = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPointer = out;
    std::size_t outLeft = outSize;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    errno = 0;
    std::size_t inexact = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    if (inexact != 0 || inLeft != 0) return false;  // an error, or a count of inexact ones
    if (iconv(converter, nullptr, nullptr, &outPointer, &outLeft) != 0) return false;
    outSize = static_cast<std::size_t>(outPointer - out);
    return true;
  }

  // The narrow form of one character (one unit or a surrogate pair), if it has an exact one.
  bool exactForm(std::u16string_view units, std::string& form) {
    char in[4];
    for (std::size_t i = 0; i < units.size(); ++i) {
      in[2 * i] = static_cast<char>(units[i] & 0xFF);
      in[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    char out[16];
    std::size_t outSize = sizeof out;
    if (!convertExactly(toNarrow_, std::string_view(in, 2 * units.size()), out, outSize) ||
        outSize == 0) {
      return false;
    }
    // A single ASCII byte stands only for itself: no other unit may print as a backslash,
    // a slash or a control character, whatever the codeset's table says.
    if (outSize == 1 && static_cast<unsigned char>(out[0]) < 0x80) return false;
    std::u16string back;
    if (characterAt(std::string_view(out, outSize), back) != outSize || back != units) {
      return false;
    }
    form.assign(out, outSize);
    return true;
  }

  // The form of one BMP unit, or '?' when it has none; each unit is worked out once.
  const std::string& formOf(char16_t unit) {
    auto found = forms_.find(unit);
    if (found != forms_.end()) return found->second;
    return forms_.emplace(unit, workOutForm(unit)).first->second;
  }

  std::string workOutForm(char16_t unit) {
    if (family_ == CodesetFamily::codePage932) {
      if (auto special = windowsOnlyCodePage932Form(unit)) return std::string(*special);
    }
    std::string form;
    bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    if (surrogate || !exactForm(std::u16string_view(&unit, 1), form)) return "?";
    return form;
  }

  // Reads the character that begins `narrow` (a unit or a surrogate pair) onto `wide`; its
  // length in bytes, or 0 when no character begins there. The shortest sequence that converts
  // is the character, as no character's bytes begin another's in a locale codeset.
  std::size_t characterAt(std::string_view narrow, std::u16string& wide) {
    if (!narrow.empty() && static_cast<unsigned char>(narrow[0]) < 0x80) {
      wide += static_cast<char16_t>(narrow[0]);
      return 1;
    }
    for (std::size_t length = 1; length <= kLongestCharacter && length <= narrow.size(); ++length) {
      char out[8];
      std::size_t outSize = sizeof out;
      if (convertExactly(toWide_, narrow.substr(0, length), out, outSize)) {
        auto unitAt = [&out](std::size_t i) {
          return static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) |
                                       static_cast<unsigned char>(out[2 * i + 1]) << 8);
        };
        bool single = outSize == 2 && !(unitAt(0) >= 0xD800 && unitAt(0) <= 0xDFFF);
        bool pair = outSize == 4 && unitAt(0) >= 0xD800 && unitAt(0) <= 0xDBFF &&
                    unitAt(1) >= 0xDC00 && unitAt(1) <= 0xDFFF;
        if (!single && !pair) return 0;
        wide += unitAt(0);
        if (pair) wide += unitAt(1);
        return length;
      }
      if (errno != EINVAL) return 0;  // anything but "incomplete": no longer one will do
    }
    return 0;
  }

  CodesetFamily family_ = CodesetFamily::utf8;
  std::string name_;
  iconv_t toNarrow_ = kNoConverter;
  iconv_t toWide_ = kNoConverter;
  std::unordered_map<char16_t, std::string> forms_;
};

std::unique_ptr<NarrowCodec>& chosenCodec() {
  static std::unique_ptr<NarrowCodec> chosen;
  return chosen;
}

// The process's narrow text, chosen from the locale on first use if the tool has not.
NarrowCodec& codec() {
  if (!chosenCodec()) {
    std::string problem;
    startNarrowText(problem);
  }
  return *chosenCodec();
}

int lastError() {
  return errno != 0 ? errno : EIO;
}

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

// Flushes the folder holding `name`, so that a rename in it survives a power loss. A folder
// that cannot be opened (one that may be written but not read) or whose system cannot flush
// folders (some refuse a folder opened for reading with EBADF) is left to the system; a flush
// that fails is reported.
int syncFolderOf(const std::string& name) {
  std::string folder = name.substr(0, name.rfind('/') + 1);
  int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return 0;
  int error = injectedFailure(FileOperation::folderSync);
  if (error == 0) error = syncToStorage(directory, kFullSync, plainSync);
  ::close(directory);
  return syncRefused(error) || error == EBADF ? 0 : error;
}

}  // namespace

std::string rawCommandLine(int argc, char** argv) {
  return commandLineFromArguments(argc, argv);
}

bool slashBeginsOption() {
  return false;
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
  return codec().toWide(narrow);
}

std::string wideToNarrow(std::u16string_view wide) {
  return codec().fromWide(wide);
}

bool startNarrowText(std::string& problem) {
  // Only the character set follows the locale: the system's error texts keep the words they
  // have on Windows, and numbers print as in the C locale.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_MESSAGES, "C");
  std::setlocale(LC_NUMERIC, "C");
  const char* codeset = nl_langinfo(CODESET);
  return useNarrowCodeset(codeset != nullptr ? codeset : "", problem);
}

bool narrowTextFollowsLocale() {
  return true;
}

bool useNarrowCodeset(std::string_view codeset, std::string& problem) {
  chosenCodec() = std::make_unique<NarrowCodec>();
  return chosenCodec()->choose(codeset, problem);
}

std::string narrowCodeset() {
  return codec().name();
}

std::string messageFromUtf8(std::string_view utf8) {
  return codec().fromWide(utf16FromUtf8(utf8));
}

bool standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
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
  return syncToStorage(file.handle, kFullSync, plainSync);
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
  return 0;
}

int syncReplacementFolder(ReplacementFiles& replacement) {
  return syncFolderOf(replacement.targetName);
}

void abandonReplacement(ReplacementFiles& replacement) {
  if (replacement.file.handle >= 0) closeFile(replacement.file);
  if (!replacement.temporaryName.empty()) ::unlink(replacement.temporaryName.c_str());
  replacement.temporaryName.clear();
}

}  // namespace tarvolix::host
