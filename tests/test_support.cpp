// Shared helpers for the tests: message bytes, in-memory load and save, temporary folders
// and whole-file reads and writes.
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "host/console.h"
#include "host/local_tree.h"
#include "host/narrow_text.h"
#include "image/byte_stream.h"
#include "image/image_reader.h"
#include "image/image_writer.h"
#include "seams/links.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

// The expectations are code page 932 bytes. The suite runs in a code page 932 locale; where
// that locale could not be compiled, narrow text is chosen by its codeset instead.
[[maybe_unused]] const bool kCodePage932 = [] {
  host::NarrowTextFailure failure;
  // Nothing is changed when narrow text does not follow the locale, or when the locale is code
  // page 932 already.
  if (host::narrowTextFollowsLocale() && host::narrowCodeset() != "CP932") {
    host::useNarrowCodeset("WINDOWS-31J", failure);
  }
  // The value means nothing; the constant exists so that its initializer runs while the program
  // starts, before the tests.
  return true;
}();

}  // namespace

// Lets a test write its expected text in UTF-8 and compare it with the bytes a message has on
// standard error, in the narrow codeset in force.
std::string sjis(std::string_view utf8) {
  return host::messageFromUtf8(utf8, host::StandardStream::error);
}

// Takes both passes: the first loads the records, the second has the image hold its files'
// contents. No value means success; an error of either pass comes back as the tool's own message.
std::optional<Stop> loadFromBytes(const Bytes& bytes, Image& image) {
  ByteSource source = memorySource(bytes);
  std::optional<ImageError> error = loadImage(source, image);
  if (!error) {
    // The first pass has used up its source, so the second starts from a new one at the first
    // byte.
    ByteSource again = memorySource(bytes);
    error = holdContents(image, again);
  }
  if (!error) return std::nullopt;
  return messages::imageError(*error, "image");
}

Bytes saveToBytes(const Image& image) {
  Bytes out;
  ByteSink sink = memorySink(&out);
  std::optional<ImageError> error = saveImage(image, nullptr, sink);
  // Does not stop the test, so after a failure the caller still gets whatever bytes were written.
  EXPECT_FALSE(error.has_value());
  return out;
}

// For images that must load. ASSERT_ macros cannot be used in a function that returns a value, so
// a failure is noted and the image comes back as the load left it.
Image reloaded(const Bytes& bytes) {
  Image image;
  std::optional<Stop> stop = loadFromBytes(bytes, image);
  EXPECT_FALSE(stop.has_value()) << (stop ? messages::textOf(*stop) : "");
  return image;
}

Bytes imageEnding(const Bytes& stream, Ending ending) {
  Bytes image = encodeImageLiterally(stream);
  switch (ending) {
    // Nothing is added: the data stops just where the next control byte would stand.
    case Ending::whereAControlIsDue:
      break;
    case Ending::insideALiteral:
      image.push_back(0xF0);
      image.insert(image.end(), kBytesBeforeTheCut.begin(), kBytesBeforeTheCut.end());
      break;
    case Ending::afterARepeatControl:
      // The control byte of a repeat, without the byte to be repeated.
      image.push_back(0x05);
      break;
  }
  return image;
}

// Gives one line for each entry, in table order, so that two tables can be compared as text and a
// difference can be read. Folders show only their path.
std::string describe(const EntryTable& table) {
  std::ostringstream out;
  for (const Entry& entry : table) {
    out << (entry.isFolder() ? "D " : "F ") << host::wideToNarrow(entry.path);
    if (entry.isFile()) {
      // Switched back to decimal at once, or the times after it would come out in hexadecimal.
      out << " size=" << entry.size << " attr=" << std::hex << entry.attributes << std::dec;
      for (FileTime time : entry.times) out << " t=" << time;
      // The size is passed along, so zero bytes in the contents do not end the text. The contents
      // must be held in memory by then, as loadFromBytes leaves them.
      out << " data="
          << std::string(reinterpret_cast<const char*>(entry.data.get()),
                         static_cast<std::size_t>(entry.size));
    }
    out << "\n";
  }
  return out.str();
}

// Asks the host's own rule for names: a colon within a name is refused on Windows.
bool windowsHost() {
  return !host::localNameAllowed(u"a:b");
}

std::filesystem::path sourceFile(std::string_view relative) {
  // The root's name is UTF-8 in the source; a narrow path would be read in the ANSI code page.
  return std::filesystem::path(u8"" TARVOLIX_SOURCE_DIR) / relative;
}

// Looks at the folder itself, not below it. The set makes the result independent of the order in
// which the system lists names.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// False where the system made no link, so a caller must check before relying on one.
bool plantLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  return host::makeTestLink(target, link);
}

// A file that cannot be opened gives no bytes, just like an empty one.
Bytes readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held; binary mode keeps line feeds from being changed on Windows.
void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TemporaryFolder::TemporaryFolder() {
  static std::atomic<int> counter{0};
  std::random_device random;
  // The counter keeps folders of one process apart even if the random number repeats.
  path = std::filesystem::temp_directory_path() /
         ("tarvolix-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // A test may have taken rights away from the folder, which would keep its contents from being
  // removed. Errors are dropped here, as a destructor must not throw.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path, ignored);
}

// The current directory belongs to the whole process, so nested objects must end in reverse order.
// A temporary folder entered this way should be declared first, so that it is left before it is
// removed.
CurrentDirectory::CurrentDirectory(const std::filesystem::path& path)
    : previous(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

CurrentDirectory::~CurrentDirectory() {
  std::filesystem::current_path(previous);
}

}  // namespace tarvolix
