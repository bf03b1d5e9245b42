// Writes the fuzz targets' seed corpora from images and command lines made by the project's
// own generator. Usage: make_seeds FOLDER (creates FOLDER/images and FOLDER/command_lines).
#include <cstdio>
#include <filesystem>
#include <string>

#include "image_builder.h"

namespace fs = std::filesystem;

namespace {

bool writeSeed(const fs::path& path, const Bytes& bytes) {
  std::FILE* out = std::fopen(path.string().c_str(), "wb");
  bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out != nullptr && std::fclose(out) != 0) written = false;
  if (!written) std::perror(path.string().c_str());
  return written;
}

Bytes nestedStream() {
  StreamBuilder stream;
  stream.start(u"start name").folder(u"");
  for (int level = 0; level < 8; ++level) stream.folder(u"level").file(u"f", bytesOf("x"));
  for (int level = 0; level < 9; ++level) stream.up();
  stream.registryKey(u"HKLM", u"second").registryValue(u"v", 4, Bytes{1, 2, 3, 4}).up().up();
  return stream.bytes;
}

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
  fs::path lines = fs::path(argv[1]) / "command_lines";
  fs::create_directories(images);
  fs::create_directories(lines);

  Bytes sample = encodeImage(sampleStream());
  Bytes cut(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2));
  bool ok = writeSeed(images / "sample", sample) &&
            writeSeed(images / "sample-literal", encodeImageLiterally(sampleStream())) &&
            writeSeed(images / "sample-cut", cut) &&
            writeSeed(images / "root-only", encodeImage(rootOnlyStream())) &&
            writeSeed(images / "nested", encodeImage(nestedStream()));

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
    ok = ok && writeSeed(lines / ("line-" + std::to_string(index++)), bytesOf(line));
  }
  return ok ? 0 : 2;
}
