// Writes the fuzz targets' seed corpora from images and command lines made by the project's
// own generator. Usage: make_seeds FOLDER (creates FOLDER/images, FOLDER/tails and
// FOLDER/command_lines).
#include <cstdio>
#include <filesystem>
#include <string>

#include "image/byte_stream.h"
#include "image/image_reader.h"
#include "image_builder.h"

using namespace tarvolix;

namespace fs = std::filesystem;

namespace {

// Replaces any file already at path. If the open fails, the short circuit skips the write and
// nothing is closed.
bool writeSeed(const fs::path& path, const Bytes& bytes) {
  std::FILE* out = std::fopen(path.string().c_str(), "wb");
  bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Buffered bytes may reach the disk only at the close, so a failure here also makes the seed
  // count as unwritten.
  if (out != nullptr && std::fclose(out) != 0) written = false;
  if (!written) std::perror(path.string().c_str());
  return written;
}

// Opens nine folders, the unnamed one and eight nested in it, each of the eight with a one-byte
// file; the nine up() calls close them before the registry key starts.
Bytes nestedStream() {
  StreamBuilder stream;
  stream.start(u"start name").folder(u"");
  for (int level = 0; level < 8; ++level) stream.folder(u"level").file(u"f", bytesOf("x"));
  for (int level = 0; level < 9; ++level) stream.up();
  stream.registryKey(u"HKLM", u"second").registryValue(u"v", 4, Bytes{1, 2, 3, 4}).up().up();
  return stream.bytes;
}

// Has no files at all, yet the database record still gives it a tail.
Bytes rootOnlyStream() {
  StreamBuilder stream;
  stream.start().folder(u"\\").up().database(u"db");
  return stream.bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  fs::path images = fs::path(argv[1]) / "images";
  fs::path tails = fs::path(argv[1]) / "tails";
  fs::path lines = fs::path(argv[1]) / "command_lines";
  fs::create_directories(images);
  fs::create_directories(tails);
  fs::create_directories(lines);

  Bytes sample = encodeImage(sampleStream());
  // Keeps the first half, rounded down: 1001 bytes would leave 500.
  Bytes cut(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2));
  bool ok = writeSeed(images / "sample", sample) &&
            writeSeed(images / "sample-literal", encodeImageLiterally(sampleStream())) &&
            writeSeed(images / "sample-cut", cut) &&
            writeSeed(images / "root-only", encodeImage(rootOnlyStream())) &&
            writeSeed(images / "nested", encodeImage(nestedStream()));
  // The tails as the loader keeps them: from the code of the first registry or database record.
  const Bytes streams[] = {sampleStream(), nestedStream(), rootOnlyStream()};
  int tailIndex = 0;
  for (const Bytes& stream : streams) {
    Bytes image = encodeImage(stream);
    // Loading consumes this source and only notes where the tail lies, so holdContents needs a
    // second one from the image's start to fill model.tail.bytes.
    ByteSource source = memorySource(image);
    Image model;
    ByteSource again = memorySource(image);
    // Both calls return an error when they fail, hence the negations. The order matters: the tail
    // is there to write only after both succeed.
    ok = ok && !loadImage(source, model).has_value() && !holdContents(model, again).has_value() &&
         writeSeed(tails / ("tail-" + std::to_string(tailIndex++)), model.tail.bytes);
  }
  // Written unencoded, since the tail target takes its input as decoded tail bytes. "odd" gives
  // text type 1 three bytes, which is no whole number of UTF-16 units; "multi" passes the length 5
  // so that its embedded zeros are kept.
  StreamBuilder values;
  values.registryKey(u"HKCU", u"s")
      .registrySubkey(u"Sub", u"")
      .registryValue(u"text", 1, utf16Bytes(u"abc"))
      .registryValue(u"odd", 1, Bytes{1, 2, 3})
      .registryValue(u"multi", 7, utf16Bytes(std::u16string(u"a\0b\0\0", 5)))
      .registryValue(u"number", 4, Bytes{1, 0, 0, 0})
      .registryValue(u"bytes", 3, Bytes(20, 7))
      .table(u"t", Bytes(16, 1))
      .up()
      .up()
      .up();
  ok = ok && writeSeed(tails / "values", values.bytes);

  const char* commandLines[] = {
      "tarvolix -t",
      "tarvolix Backup.dat -l",
      "tarvolix \"my image.dat\" -v",
      "tarvolix -x \"\\My Documents\\memo.txt\"",
      "tarvolix -c \\dir\\a.txt 27",
      "tarvolix -c \\a.txt -1",
      "tarvolix -c \\a.txt \"\"",
      "tarvolix -rf \\Docs",
      "tarvolix /e \\Docs\\",
      "tarvolix -m \"\\unclosed",
      "tarvolix -?",
  };
  int index = 0;
  for (const char* line : commandLines) {
    // Once ok is false nothing more is written, but seeds already on disk stay. A full run makes
    // line-0 to line-10.
    ok = ok && writeSeed(lines / ("line-" + std::to_string(index++)), bytesOf(line));
  }
  return ok ? 0 : 2;
}
