// The thin layer over the operating system: command line, environment, text conversion,
// clocks, the console and standard streams, and files. Each concern has a *_posix.cpp and a
// *_windows.cpp of the same name that implement it (console_*, clock_*, files_*, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/status.h"

namespace tarvolix::host {

// A file name as the host's file services take it: UTF-16 on Windows, bytes elsewhere.
#ifdef _WIN32
using NativeName = std::wstring;
#else
using NativeName = std::string;
#endif

// The process's raw command line in the form names reach the file services. On Windows this
// is the UTF-16 line the process was started with; elsewhere a narrow one rebuilt from argv
// so that the tool's own tokenizer yields each argument as exactly one token.
NativeName rawCommandLine(int argc, char** argv);
// A token of such a line as narrow text ('?' for what has none), as UTF-16 (exact on Windows,
// from narrow text elsewhere), and the token that narrow text or UTF-16 text stands for (the
// UTF-16 exactly on Windows, its narrow form elsewhere).
std::string narrowFromNative(const NativeName& text);
std::u16string wideFromNative(const NativeName& text);
NativeName nativeFromNarrow(std::string_view narrow);
NativeName nativeFromWide(std::u16string_view wide);

// A local file or folder name as the command line or the environment gave it: on Windows its
// UTF-16 form exactly, so that a name with no form in the ANSI code page is still reached;
// elsewhere its bytes. Narrow text makes the name it stands for (on Windows through the ANSI
// code page), so that a name that has a narrow form behaves the same either way.
class LocalName {
 public:
  LocalName() = default;
  LocalName(const std::string& narrow) : native_(nativeFromNarrow(narrow)) {}  // NOLINT
  LocalName(const char* narrow) : native_(nativeFromNarrow(narrow)) {}         // NOLINT
  static LocalName fromNative(NativeName native) {
    LocalName name;
    name.native_ = std::move(native);
    return name;
  }
  // The name UTF-16 text stands for: exactly on Windows, its narrow form elsewhere.
  static LocalName fromWide(std::u16string_view wide) { return fromNative(nativeFromWide(wide)); }

  const NativeName& native() const { return native_; }
  bool empty() const { return native_.empty(); }
  // Its length in the units of its native form: bytes, or UTF-16 units on Windows.
  std::size_t length() const { return native_.size(); }
  // As narrow text: the bytes, or on Windows the ANSI form ('?' for what has none).
  std::string narrow() const { return narrowFromNative(native_); }
  // As UTF-16: exact on Windows, from narrow text elsewhere.
  std::u16string wide() const { return wideFromNative(native_); }
  bool operator==(const LocalName&) const = default;

 private:
  NativeName native_;
};
// The standard stream a text is made for. Each shows text in a form of its own (on Windows a
// console in full, a redirected stream in the Windows tool's bytes), so that the text of each
// is made for it.
enum class StandardStream : std::uint8_t { output, error };

// The bytes that show a local name in `stream`: its narrow form, or on Windows while that
// stream's text is UTF-8 its UTF-8 form. Elsewhere the bytes are shown as they are.
std::string shownLocalName(const LocalName& name, StandardStream stream);
// The longest local name or image name the command line and the environment may give, in the
// units of the native form: 259 bytes, the device's buffer, where names are bytes; on Windows
// what the wide file functions take (32,767 UTF-16 units).
std::size_t longestLocalName();

// A raw command line that the tokenizer splits back into exactly these arguments (quotes
// inside an argument are dropped).
std::string commandLineFromArguments(int argc, char** argv);

// Whether a token that begins with '/' is an option, as on Windows (/t, /?); where '/' begins
// every absolute file name (POSIX), only a hyphen begins an option.
bool slashBeginsOption();

// The value of an environment variable; none when it is not set. As narrow text, or as the
// local name it gives (on Windows read in UTF-16, so that it is exact).
std::optional<std::string> environmentVariable(const char* name);
std::optional<LocalName> environmentLocalName(const char* name);
// Sets an environment variable of this process, or removes it when `value` is null.
void setEnvironmentVariable(const char* name, const char* value);

// Narrow text is what stands for the system's ANSI code page. On Windows it is the ANSI code
// page. On POSIX systems it follows the locale's codeset: UTF-8 as it is (also for plain
// ASCII, the C locale), code page 932 for the Shift_JIS family (so that byte 0x5C is always
// the backslash and the bytes are those of Windows), any other codeset through iconv, and
// UTF-8 for a codeset that iconv does not know. A UTF-16 unit with no narrow form becomes
// '?' (no unit but U+005C ever becomes the single byte 0x5C); a byte sequence that is not
// valid narrow text becomes U+FFFD per offending byte. Neither conversion ever fails.
std::u16string narrowToWide(std::string_view narrow);
std::string wideToNarrow(std::u16string_view wide);

// Takes the locale from the environment (LC_ALL, LC_CTYPE, LANG) and chooses narrow text to
// match it. The tool calls this first; the conversions call it themselves if nothing has.
// False, with what failed in `failure`, when the locale asks for code page 932 and no
// converter for it can be opened; narrow text is then UTF-8.
struct NarrowTextFailure {
  std::string codeset;  // as the locale names it
  int error = 0;        // errno of the last converter that would not open
};
bool startNarrowText(NarrowTextFailure& failure);
// True where narrow text follows the locale, false where it is the ANSI code page.
bool narrowTextFollowsLocale();
// Chooses narrow text for a codeset named as nl_langinfo(CODESET) names it, whatever the
// locale is; as startNarrowText otherwise. Where narrow text does not follow the locale, it
// changes nothing and returns false.
bool useNarrowCodeset(std::string_view codeset, NarrowTextFailure& failure);
// The encoding narrow text is in now, as iconv names it ("UTF-8", "CP932", "EUC-JP"), or the
// ANSI code page ("CP932").
std::string narrowCodeset();

// Converts the tool's own message text (UTF-8 in the source) to the bytes it prints in
// `stream`: code page 932 on Windows, narrow text elsewhere; UTF-8 while that stream's text is
// UTF-8.
std::string messageFromUtf8(std::string_view utf8, StandardStream stream);

// How the tool's text reaches each standard stream, chosen before any text is made (and again
// by the run once it has read the command line): UTF-8 when `utf8` is asked for, and on
// Windows also for a stream that is a console (which is written in UTF-16, whatever its code
// page); else narrow text and the messages' own bytes, exactly.
void chooseShownText(bool utf8);
bool shownTextIsUtf8(StandardStream stream);
// The bytes that show UTF-16 text (an image path, a name) in `stream`: narrow text, or UTF-8
// while that stream's text is UTF-8 (a lone surrogate becomes '?' either way).
std::string shownFromWide(std::u16string_view text, StandardStream stream);

// Whether standard output is a terminal (on Windows a console), where control characters
// in the text act on the screen instead of being shown.
bool standardOutputIsTerminal();
// Whether standard error is a terminal, for the progress line of long runs.
bool standardErrorIsTerminal();

// Writes bytes to standard output or standard error as they are (text-mode line ends on
// hosts that have them). On Windows a stream that is a console is written in UTF-16 instead,
// from the bytes read as that stream's text: UTF-8 (as chosen for a console), or before the
// choice code page 932 on standard error (the messages) and the ANSI code page on standard
// output (the listings).
// Standard output's result tells what kept the bytes from being written, if anything did.
Status writeStandardOutput(std::string_view bytes);
void writeStandardError(std::string_view bytes);
// Writes a file's own bytes to standard output exactly: no text-mode line ends, and on Windows
// into a console too as they are, which the console reads in its own code page (as `type`
// shows a file).
Status writeStandardOutputBytes(std::string_view bytes);

// The current time as a FILETIME: 100 ns intervals since 1601-01-01 UTC.
std::uint64_t currentFileTime();

struct CalendarTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Converts a UTC FILETIME to local calendar time; none when the host cannot.
std::optional<CalendarTime> fileTimeToLocalCalendar(std::uint64_t fileTime);

// A clock that only moves forward, for the progress line and for waits.
std::uint64_t monotonicMilliseconds();

// Files. Every call returns its Status: done, or the system's error number (whose words
// errorText() gives) or another of the host's reasons.

// An open file, which it closes when it is destroyed; moved, never copied. Its handle is what
// the host's own calls take, -1 for none.
class File {
 public:
  File() = default;
  explicit File(std::intptr_t handle) : handle_(handle) {}
  File(File&& other) noexcept : handle_(other.release()) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { reset(); }

  bool isOpen() const { return handle_ >= 0; }
  std::intptr_t handle() const { return handle_; }
  // Gives the handle up without closing it.
  std::intptr_t release() {
    std::intptr_t handle = handle_;
    handle_ = -1;
    return handle;
  }
  // Closes the file, if open, with nothing to report: for one only read or one given up.
  // closeFile() reports how the close went.
  void reset();

 private:
  std::intptr_t handle_ = -1;
};

Status openForReading(const LocalName& name, File& file);
// Opens a regular file for reading; a folder, device or pipe is refused at once, without
// waiting for a pipe's writer. This and NewFile::beginReplacing refuse a name that
// the host would take for another (Windows drops a final dot or space), so the file reached
// is always the one named.
Status openRegularFileForReading(const LocalName& name, File& file);
// Reads up to `capacity` bytes; `got` is 0 only at the end of the file.
Status readFile(const File& file, std::uint8_t* buffer, std::size_t capacity, std::size_t& got);
Status fileSize(const File& file, std::uint64_t& size);
// Moves back to the file's first byte, to read it again.
Status rewindFile(const File& file);
Status writeFile(const File& file, const std::uint8_t* bytes, std::size_t count);
// Forces written data to the storage device itself, past the drive's own cache where the system
// can tell the two apart.
Status syncFile(const File& file);
Status closeFile(File& file);
// The words of the system's C library for an error number (the text perror() would print).
std::string errorText(int error);

// What identifies a file whatever name leads to it: its device and inode, or its volume and
// file id.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The image of one run, opened once by its name and read through `file`. An image opened for
// editing has its name resolved once and is locked against other editing runs until it is
// closed; its replacement goes to the very file that was read.
struct OpenedImage;
// Closes the image and gives up its lock; what was learnt about it stays.
void closeImage(OpenedImage& image);
// The file an editing run locks through, where the host keeps its lock in a file of its own.
std::optional<FileIdentity> lockFileIdentity(const OpenedImage& image);
// The file through which editing runs lock the image `name` leads to, where the host keeps its
// lock in a file of its own: beside the file the name resolves to, or, while it resolves to
// none (another run putting its new image in place), beside the target its links name.
std::optional<LocalName> imageLockFileName(const LocalName& name);

// What an editing run holds besides the image's file, as the platform code keeps it.
struct ImageHold;

struct OpenedImage {
  OpenedImage();
  OpenedImage(const OpenedImage&) = delete;
  OpenedImage& operator=(const OpenedImage&) = delete;
  ~OpenedImage();

  File file;
  FileIdentity identity;
  LocalName name;           // as given
  NativeName resolvedName;  // editing: the file the name led to, links resolved
  bool editing = false;
  Status writeError;  // editing: why the image cannot be written (it is then not locked)
  std::unique_ptr<ImageHold> hold;  // never null
};

// How long an editing run waits for another one to finish with the image.
constexpr int kEditWaitMilliseconds = 5000;

// Opens a regular file for reading from its start, closing what `image` held before; a pipe,
// device or folder is refused at once, without waiting for a pipe's writer.
Status openImageForReading(const LocalName& name, OpenedImage& image);
// The same, and locks the image against other editing runs, waiting at most `waitMilliseconds`
// (then StatusKind::imageBusy). Readers take no lock. A lock ends with the process, however it
// ends.
Status openImageForEditing(const LocalName& name, OpenedImage& image,
                           int waitMilliseconds = kEditWaitMilliseconds);
// Whether `name` is the image's file, itself or through a symbolic link.
bool leadsToFile(const LocalName& name, const FileIdentity& identity);

}  // namespace tarvolix::host
