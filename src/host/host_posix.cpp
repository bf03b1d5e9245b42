// The host layer on POSIX systems: argv rebuilt into a raw command line, narrow text in the
// locale's codeset, TZ-aware local time, and files through file descriptors.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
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
#include "host/local_tree.h"
#include "host/narrow_text.h"
#include "host/opened_image.h"
#include "host/posix_files.h"
#include "host/replacement_files.h"
#include "host/storage_sync.h"
#include "host/unfinished_files.h"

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

  // Sets the encoding for a locale's codeset; false with `failure` when it is code page 932
  // and iconv cannot convert it, in which case the codec stays UTF-8.
  bool choose(std::string_view codeset, NarrowTextFailure& failure) {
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
    failure = {std::string(codeset), error};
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
    NarrowTextFailure failure;
    startNarrowText(failure);
  }
  return *chosenCodec();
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

bool startNarrowText(NarrowTextFailure& failure) {
  // Only the character set follows the locale: the system's error texts keep the words they
  // have on Windows, and numbers print as in the C locale.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_MESSAGES, "C");
  std::setlocale(LC_NUMERIC, "C");
  const char* codeset = nl_langinfo(CODESET);
  return useNarrowCodeset(codeset != nullptr ? codeset : "", failure);
}

bool narrowTextFollowsLocale() {
  return true;
}

bool useNarrowCodeset(std::string_view codeset, NarrowTextFailure& failure) {
  chosenCodec() = std::make_unique<NarrowCodec>();
  return chosenCodec()->choose(codeset, failure);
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

std::uint64_t currentFileTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return fileTimeFromUnixTime(now.tv_sec, static_cast<std::int32_t>(now.tv_nsec));
}

bool fileTimeToLocalCalendar(std::uint64_t fileTime, CalendarTime& local) {
  std::int64_t unixSeconds = 0;
  std::int32_t nanoseconds = 0;
  if (!unixTimeFromFileTime(fileTime, unixSeconds, nanoseconds)) return false;
  auto seconds = static_cast<time_t>(unixSeconds);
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
  return keepRegularFile(descriptor, file);
}

int keepRegularFile(int descriptor, File& file) {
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

int rewindFile(File file) {
  return ::lseek(static_cast<int>(file.handle), 0, SEEK_SET) == 0 ? 0 : lastError();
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

// ---------------------------------------------------------------------------------------------
// The image of a run, the lock between editing runs, and replacements.

namespace {

FileIdentity identityOf(const struct stat& status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

int regularFileError(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return EISDIR;
  return S_ISREG(status.st_mode) ? 0 : static_cast<int>(kImageNotRegular);
}

void sleepMilliseconds(int milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// A write lock on the whole file that belongs to this open file alone, so that closing another
// descriptor of the same file (the local file of -c may be the image itself) does not give it
// up, and a second open of the file in the same process is refused it: an open-file lock where
// the system has them (Linux), else flock(), whose locks are the open file's too (macOS, the
// BSDs). Only where the file system has no flock() (some network ones), or the kernel predates
// open-file locks, is it a process's lock. A file system that keeps no locks at all is edited
// unlocked, as before there were locks, rather than not at all.
int tryLock(int descriptor) {
#ifndef F_OFD_SETLK
  if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) return static_cast<int>(kImageBusy);
  if (errno != ENOTSUP && errno != EOPNOTSUPP) return lastError();
#endif
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
  int result = ::fcntl(descriptor, F_OFD_SETLK, &lock);
  if (result != 0 && errno == EINVAL) result = ::fcntl(descriptor, F_SETLK, &lock);
#else
  int result = ::fcntl(descriptor, F_SETLK, &lock);
#endif
  if (result == 0) return 0;
  if (errno == EACCES || errno == EAGAIN) return static_cast<int>(kImageBusy);
  if (errno == ENOLCK || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP) return 0;
  return lastError();
}

std::string folderPart(const std::string& path) {
  return path.substr(0, path.rfind('/') + 1);  // empty when there is no folder part
}

std::string basePart(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

int descriptorOf(std::intptr_t folder) {
  return folder >= 0 ? static_cast<int>(folder) : AT_FDCWD;
}

// A file name as the calls on its folder take it: the last component in a folder held open
// (`folder`), else the whole name, relative to the current folder.
std::string nameInFolder(std::intptr_t folder, const std::string& name) {
  return folder >= 0 ? basePart(name) : name;
}

// Flushes an open folder, so that a rename in it survives a power loss. A folder whose system
// cannot flush folders (some refuse a folder opened for reading with EBADF) is left to the
// system; a flush that fails is reported.
int syncFolder(int directory) {
  int error = injectedFailure(FileOperation::folderSync);
  if (error == 0) error = syncToStorage(directory, kFullSync, plainSync);
  return syncRefused(error) || error == EBADF ? 0 : error;
}

// The same for the folder holding `name`; one that cannot be opened (one that may be written
// but not read) is left to the system.
int syncFolderOf(const std::string& name) {
  std::string folder = folderPart(name);
  int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return 0;
  int error = syncFolder(directory);
  ::close(directory);
  return error;
}

// The unfinished new file, recorded so that a signal that ends the run can remove it: the
// folder it is in and its name there. Only async-signal-safe calls touch it in the handler.
volatile sig_atomic_t pendingRecorded = 0;
int pendingFolder = AT_FDCWD;
char pendingName[4096];

extern "C" void removePendingAndStop(int signalNumber) {
  if (pendingRecorded) ::unlinkat(pendingFolder, pendingName, 0);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);  // delivered once the handler returns: the signal's usual end
}

// The signals sent from outside whose usual action ends the process and that can be caught;
// SIGPIPE keeps its action (it ends a listing whose reader went away).
constexpr int kCleanupSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

sigset_t cleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : kCleanupSignals) sigaddset(&set, signalNumber);
  return set;
}

// Installs the cleanup once: the signals that end a run remove its new file, and a file-size
// limit makes a write fail with EFBIG instead of ending the run. A signal this process was
// told to ignore stays ignored.
void installSignalCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = removePendingAndStop;
  action.sa_mask = cleanupSignalSet();
  for (int signalNumber : kCleanupSignals) {
    struct sigaction previous {};
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signalNumber, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

// The holds in force, and the signal mask from before the first of them.
int holdDepth = 0;
sigset_t maskBeforeHolds;

// Creates the new file of a replacement in `folder` (AT_FDCWD: the current one), named after
// the target and recorded for the signal cleanup. `folderPath` is the folder's name, for
// temporaryName.
int createTemporaryFile(int folder, const std::string& folderPath, const std::string& targetBase,
                        ReplacementFiles& replacement) {
  // As much of the target's name as leaves room for the suffix within the 255 bytes a file
  // name may have.
  constexpr std::size_t kKeptNameBytes = 200;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::uint64_t state = static_cast<std::uint64_t>(::getpid()) << 32 ^ currentFileTime();
  for (int tries = 0; tries < 100; ++tries) {
    std::string base = targetBase.substr(0, kKeptNameBytes) + ".tarvolix-";
    for (int i = 0; i < 6; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      base += kLetters[(state >> 33) % (sizeof kLetters - 1)];
    }
    std::string name = (folder == AT_FDCWD ? folderPath : std::string()) + base;
    if (name.size() >= sizeof pendingName) return ENAMETOOLONG;
    EndingHeld held;
    int descriptor =
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return lastError();
    }
    recordUnfinishedFile(folder, name);
    replacement.file.handle = descriptor;
    replacement.temporaryName = folderPath + base;
    return 0;
  }
  return EEXIST;
}

#ifdef __linux__
// The names of a file's extended attributes (its POSIX ACL among them); false when they
// cannot be listed. A file system without extended attributes has none.
bool attributeNames(int descriptor, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> list;
  for (;;) {
    ssize_t size = ::flistxattr(descriptor, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    size = ::flistxattr(descriptor, list.data(), list.size());
    if (size >= 0) {
      list.resize(static_cast<std::size_t>(size));
      break;
    }
    if (errno != ERANGE) return false;  // the list grew meanwhile: ask again
  }
  for (std::size_t at = 0; at < list.size();) {
    std::string name(list.data() + at);
    at += name.size() + 1;
    if (!name.empty()) names.push_back(std::move(name));
  }
  return true;
}

// Gives `to` exactly the extended attributes of `from`; false when that cannot be done.
bool copyExtendedAttributes(int from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (!attributeNames(from, wanted) || !attributeNames(to, present)) return false;
  bool complete = true;
  // A new file may have been given attributes of its own, such as a folder's default ACL.
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        ::fremovexattr(to, name.c_str()) != 0) {
      complete = false;
    }
  }
  std::vector<char> value;
  for (const std::string& name : wanted) {
    ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size) + 1);
      size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    }
    if (size < 0 ||
        ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
      complete = false;
    }
  }
  return complete;
}
#else
// Elsewhere the new file gets none: an image that has any is then rewritten in place.
bool copyExtendedAttributes(int, int) {
  return true;
}
#endif

// Gives the new file the image's owner, group and permission bits, then its extended
// attributes and ACL (which set the group bits again, to the ACL's mask); true when it now
// has all of them.
bool matchImage(int image, int created, const struct stat& status) {
  // The owner and group where allowed, else the group alone. Whether they and the bits took is
  // seen below (on some file systems every file has the same ones, and setting them fails).
  if (::fchown(created, status.st_uid, status.st_gid) != 0 &&
      ::fchown(created, static_cast<uid_t>(-1), status.st_gid) != 0) {
    errno = 0;
  }
  // Permission bits before the ACL: setting them changes an ACL's mask.
  if (::fchmod(created, status.st_mode & 07777) != 0) errno = 0;
  bool complete = copyExtendedAttributes(image, created);
  struct stat result {};
  return complete && ::fstat(created, &result) == 0 && result.st_uid == status.st_uid &&
         result.st_gid == status.st_gid && (result.st_mode & 07777) == (status.st_mode & 07777);
}

// Whether the image's folder still holds the image under its resolved name, and the name as
// given still leads to it.
bool imageStillNamed(const OpenedImage& image) {
  struct stat status {};
  return folderHolds(descriptorOf(image.folder),
                     nameInFolder(image.folder, image.resolvedName).c_str(), image.identity) &&
         ::stat(image.name.c_str(), &status) == 0 && identityOf(status) == image.identity;
}

// Copies the finished new file into the image. Space for a longer image is reserved first, so
// that a full disk leaves the image as it was; once the image is being written, `started` is
// set.
int copyIntoImage(const ReplacementFiles& replacement, bool& started) {
  int image = static_cast<int>(replacement.image->file.handle);
  int created = ::openat(descriptorOf(replacement.folder),
                         nameInFolder(replacement.folder, replacement.temporaryName).c_str(),
                         O_RDONLY | O_CLOEXEC);
  if (created < 0) return lastError();
  struct stat imageStatus {};
  struct stat createdStatus {};
  int error = 0;
  if (::fstat(image, &imageStatus) != 0 || ::fstat(created, &createdStatus) != 0) {
    error = lastError();
  } else if (createdStatus.st_size > imageStatus.st_size) {
    error =
        ::posix_fallocate(image, imageStatus.st_size, createdStatus.st_size - imageStatus.st_size);
    if (error != 0 && ::ftruncate(image, imageStatus.st_size) != 0) started = true;
    // A file system that cannot reserve space is written all the same.
    if (error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL) error = 0;
  }
  std::vector<std::uint8_t> buffer(1 << 20);
  for (off_t at = 0; error == 0 && at < createdStatus.st_size;) {
    ssize_t got = ::pread(created, buffer.data(), buffer.size(), at);
    if (got <= 0) {
      error = got < 0 ? lastError() : EIO;
      break;
    }
    started = true;
    if (int writeError = injectedFailure(FileOperation::write)) {
      error = writeError;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t written =
          ::pwrite(image, buffer.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error = written < 0 ? lastError() : EIO;
        break;
      }
      done += written;
    }
    at += got;
  }
  ::close(created);
  if (error == 0 && ::ftruncate(image, createdStatus.st_size) != 0) error = lastError();
  if (error == 0) error = injectedFailure(FileOperation::sync);
  if (error == 0) error = syncToStorage(image, kFullSync, plainSync);
  return error;
}

}  // namespace

EndingHeld::EndingHeld() {
  if (holdDepth++ > 0) return;
  sigset_t set = cleanupSignalSet();
  ::sigprocmask(SIG_BLOCK, &set, &maskBeforeHolds);
}

EndingHeld::~EndingHeld() {
  if (--holdDepth == 0) ::sigprocmask(SIG_SETMASK, &maskBeforeHolds, nullptr);
}

bool recordUnfinishedFile(std::intptr_t folder, const NativeName& name) {
  installSignalCleanup();
  if (name.size() >= sizeof pendingName) return false;
  std::memcpy(pendingName, name.c_str(), name.size() + 1);
  pendingFolder = static_cast<int>(folder);
  pendingRecorded = 1;
  return true;
}

void forgetUnfinishedFile() {
  pendingRecorded = 0;
}

void endRunAsInterrupted() {
  removePendingAndStop(SIGINT);
  std::abort();  // not reached: SIGINT was raised with its usual action
}

int openImageForReading(const std::string& name, OpenedImage& image) {
  restartImage(image, name);
  // Non-blocking, so that opening a pipe does not wait; regular files ignore the flag.
  int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  struct stat status {};
  int error = ::fstat(descriptor, &status) != 0 ? lastError() : regularFileError(status);
  if (error != 0) {
    ::close(descriptor);
    return error;
  }
  image.file.handle = descriptor;
  image.identity = identityOf(status);
  return 0;
}

int openImageForEditing(const std::string& name, OpenedImage& image, int waitMilliseconds) {
  // Signed, so that a wait below zero is over at once.
  auto now = [] { return static_cast<std::int64_t>(monotonicMilliseconds()); };
  std::int64_t deadline = now() + waitMilliseconds;
  for (;;) {
    // The name as given must lead to a regular file; this also gives the reason a plain open
    // would give (missing, not permitted).
    if (int error = openImageForReading(name, image)) return error;
    closeImage(image);
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (resolved == nullptr) return lastError();
    image.name = name;
    image.resolvedName = resolved;
    std::free(resolved);
    image.editing = true;
    std::string folderPath = folderPart(image.resolvedName);
    int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    // A folder that may be searched and written but not read is held without reading it.
    if (folder < 0 && errno == EACCES) {
      folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
#endif
    // One that cannot be held at all is reached by its name each time.
    if (folder < 0 && errno != EACCES) return lastError();
    image.folder = folder;
    folder = descriptorOf(image.folder);

    std::string base = nameInFolder(image.folder, image.resolvedName);
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int descriptor = ::openat(folder, base.c_str(), O_RDWR | kFlags);
    if (descriptor < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      image.writeError = errno;
      descriptor = ::openat(folder, base.c_str(), O_RDONLY | kFlags);
    }
    if (descriptor < 0) {
      int error = lastError();
      closeImage(image);
      // A symbolic link or another file put there since the name was resolved: start again.
      if ((error == ELOOP || error == ENOENT) && now() < deadline) continue;
      return error;
    }
    image.file.handle = descriptor;
    struct stat status {};
    int error = ::fstat(descriptor, &status) != 0 ? lastError() : regularFileError(status);
    if (error != 0) {
      closeImage(image);
      return error;
    }
    image.identity = identityOf(status);
    // An image that cannot be written is not replaced, so it needs no lock.
    if (image.writeError == 0) {
      while ((error = tryLock(descriptor)) == static_cast<int>(kImageBusy) && now() < deadline) {
        sleepMilliseconds(10);
      }
      if (error != 0) {
        closeImage(image);
        return error;
      }
    }
    // The run that held the lock may have renamed a new image over the name: the name then
    // leads to another file, which is the one to lock and read.
    if (imageStillNamed(image)) break;
    closeImage(image);
    if (now() >= deadline) return kImageBusy;
  }
  int flags = ::fcntl(static_cast<int>(image.file.handle), F_GETFL);
  if (flags >= 0) ::fcntl(static_cast<int>(image.file.handle), F_SETFL, flags & ~O_NONBLOCK);
  return 0;
}

void closeImage(OpenedImage& image) {
  if (image.file.handle >= 0) ::close(static_cast<int>(image.file.handle));
  if (image.folder >= 0) ::close(static_cast<int>(image.folder));
  image.file.handle = -1;
  image.folder = -1;
}

std::optional<FileIdentity> lockFileIdentity(const OpenedImage&) {
  return std::nullopt;  // the lock is on the image itself
}

bool folderHolds(int folder, const char* name, const FileIdentity& identity) {
  struct stat status {};
  return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         identityOf(status) == identity;
}

bool leadsToFile(const std::string& name, const FileIdentity& identity) {
  struct stat status {};
  if (::lstat(name.c_str(), &status) == 0 && identityOf(status) == identity) return true;
  return ::stat(name.c_str(), &status) == 0 && identityOf(status) == identity;
}

int beginReplacement(OpenedImage& image, ReplacementFiles& replacement) {
  if (image.writeError != 0) return image.writeError;
  replacement.image = &image;
  replacement.folder = image.folder;
  replacement.targetName = image.resolvedName;
  struct stat status {};
  if (::fstat(static_cast<int>(image.file.handle), &status) != 0) return lastError();
  if (int error = createTemporaryFile(descriptorOf(image.folder), folderPart(image.resolvedName),
                                      basePart(image.resolvedName), replacement)) {
    return error;
  }
  bool complete = matchImage(static_cast<int>(image.file.handle),
                             static_cast<int>(replacement.file.handle), status);
  replacement.inPlace = !complete || status.st_nlink > 1;
  return 0;
}

int beginCreateOrReplace(const std::string& name, ReplacementFiles& replacement) {
  replacement.targetName = name;
  struct stat status {};
  mode_t mode = 0;
  if (::lstat(name.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) return EINVAL;
    if (S_ISREG(status.st_mode)) mode = status.st_mode & 07777;
  } else if (errno != ENOENT) {
    return lastError();
  }
  if (mode == 0) {  // a new file, or one in place of a link
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (int error = createTemporaryFile(AT_FDCWD, folderPart(name), basePart(name), replacement)) {
    return error;
  }
  if (::fchmod(static_cast<int>(replacement.file.handle), mode) != 0) {
    int error = lastError();
    abandonReplacement(replacement);
    return error;
  }
  return 0;
}

int commitReplacement(ReplacementFiles& replacement) {
  if (int error = injectedFailure(FileOperation::rename)) return error;
  EndingHeld held;
  int folder = descriptorOf(replacement.folder);
  if (replacement.image != nullptr && !imageStillNamed(*replacement.image)) {
    return kImageReplaced;
  }
  if (replacement.inPlace) {
    // The complete new file stays until the image holds all of it; a signal now waits.
    forgetUnfinishedFile();
    bool started = false;
    if (int error = copyIntoImage(replacement, started)) {
      if (started) replacement.keptName = replacement.temporaryName;
      return error;
    }
    ::unlinkat(folder, nameInFolder(replacement.folder, replacement.temporaryName).c_str(), 0);
  } else if (::renameat(folder, nameInFolder(replacement.folder, replacement.temporaryName).c_str(),
                        folder,
                        nameInFolder(replacement.folder, replacement.targetName).c_str()) != 0) {
    return lastError();
  }
  forgetUnfinishedFile();
  replacement.temporaryName.clear();
  return 0;
}

int syncReplacementFolder(ReplacementFiles& replacement) {
  if (replacement.folder < 0) return syncFolderOf(replacement.targetName);
  // The image's folder, held open since the image was opened.
  return syncFolder(static_cast<int>(replacement.folder));
}

void abandonReplacement(ReplacementFiles& replacement) {
  if (replacement.file.handle >= 0) closeFile(replacement.file);
  // A kept file is the only complete new image: it stays (and was no longer recorded).
  if (!replacement.keptName.empty() || replacement.temporaryName.empty()) return;
  EndingHeld held;
  ::unlinkat(descriptorOf(replacement.folder),
             nameInFolder(replacement.folder, replacement.temporaryName).c_str(), 0);
  forgetUnfinishedFile();
  replacement.temporaryName.clear();
}

}  // namespace tarvolix::host
