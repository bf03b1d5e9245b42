// Writes the images that show whether the tool's memory stays bounded by its table: one whose
// tail decodes to gibibytes of zeros, and one holding a single file of up to 2 GiB.
// Usage: make_stress_image zero-tail OUTPUT MEBIBYTES
//        make_stress_image one-file OUTPUT MEBIBYTES [CONTENTS_OUTPUT]
//        make_stress_image registry OUTPUT MEBIBYTES
//        make_stress_image wide-keys OUTPUT COUNT
//        make_stress_image zero-value OUTPUT MEBIBYTES
//
// zero-tail: a small tree (\Data\small.txt), a registry key with a value, then a Database
// record followed by MEBIBYTES MiB of zero bytes: each 128 of them take two bytes of image.
// registry: the same tree, then a registry of MEBIBYTES MiB of values of every kind, whose
// dump is as long again.
// wide-keys: COUNT subkeys side by side, each named by 4,000 units (a count, then the same
// letter), so that the registry decodes to gibibytes from tens of megabytes of image.
// zero-value: one value of MEBIBYTES MiB of zeros (at most 2 GiB less one byte).
// one-file: \Data\large.bin of MEBIBYTES MiB (at most 2 GiB less one byte, the largest size a
// file record holds) of long runs broken by a little noise, beside \Data\small.txt, and a
// small registry. CONTENTS_OUTPUT receives large.bin's contents, to compare with what the
// tool copies out. Both are written piece by piece: the generator's memory stays small.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "content_kinds.h"
#include "image/byte_stream.h"
#include "image/rle.h"
#include "image_builder.h"

using namespace tarvolix;

namespace {

constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;
constexpr std::uint64_t kLargestFile = 0x7FFFFFFF;

int drainToFile(void* context, const std::uint8_t* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, static_cast<std::FILE*>(context)) == count ? 0 : 1;
}

// The header, then a stream fed to the encoder piece by piece.
struct ImageWriter {
  ByteSink sink;
  RleEncoder encoder;

  explicit ImageWriter(std::FILE* file) : sink(callbackSink(drainToFile, file)), encoder{&sink} {
    ImageHeader header = makeHeader();
    sink.put(header.data(), header.size());
  }
  void write(const Bytes& bytes) { encoder.write(bytes.data(), bytes.size()); }
  void write(const StreamBuilder& records) { write(records.bytes); }
  bool finish() {
    encoder.flush();
    sink.flush();
    return sink.error == 0;
  }
};

const Bytes kSmallContents = bytesOf("small\r\n");

// The small tree every image begins with: \Data\small.txt.
StreamBuilder smallTree() {
  StreamBuilder records;
  records.start().folder(u"\\").folder(u"Data").file(u"small.txt", kSmallContents).up().up();
  return records;
}

// `count` zero bytes through the encoder, a mebibyte at a time.
void writeZeros(ImageWriter& image, std::uint64_t count) {
  const Bytes zeros(kMebibyte, 0);
  for (std::uint64_t left = count; left > 0;) {
    std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    image.encoder.write(zeros.data(), piece);
    left -= piece;
  }
}

StreamBuilder registry() {
  StreamBuilder tail;
  tail.registryKey(u"HKEY_LOCAL_MACHINE", u"").registryValue(u"Owner", 1, utf16Bytes(u"Taro"));
  return tail.up();
}

bool writeZeroTail(std::FILE* out, std::uint64_t zeroBytes) {
  ImageWriter image(out);
  StreamBuilder records = smallTree();
  records.raw(registry().bytes).database(u"Contacts");
  image.write(records);
  writeZeros(image, zeroBytes);
  return image.finish();
}

bool writeRegistry(std::FILE* out, std::uint64_t bytes) {
  ImageWriter image(out);
  StreamBuilder records = smallTree();
  records.registryKey(u"HKEY_LOCAL_MACHINE", u"");
  image.write(records);
  SplitMix64 random{11};
  std::uint64_t written = 0;
  for (std::uint64_t key = 0; written < bytes; ++key) {
    records = {};
    std::string keyName = "Key" + std::to_string(key);
    records.registrySubkey(std::u16string(keyName.begin(), keyName.end()), u"");
    for (int value = 0; value < 1000; ++value) {
      std::string name = "Value" + std::to_string(value);
      std::u16string wideName(name.begin(), name.end());
      switch (value % 3) {
        case 0:
          records.registryValue(wideName, 4,
                                Bytes{static_cast<std::uint8_t>(random.next()), 0, 0, 0});
          break;
        case 1: {
          Bytes text = makeContent(ContentKind::text, 8 + random.below(40), random.next());
          records.registryValue(wideName, 1, utf16Bytes(std::u16string(text.begin(), text.end())));
          break;
        }
        default:
          records.registryValue(wideName, 3, makeContent(ContentKind::noise, 24, random.next()));
      }
    }
    records.up();
    image.write(records);
    written += records.bytes.size();
  }
  records = {};
  records.up().database(u"Contacts", bytesOf("record"));
  image.write(records);
  return image.finish();
}

// A registry key with `count` subkeys of names 4,000 units long.
bool writeWideKeys(std::FILE* out, std::uint64_t count) {
  ImageWriter image(out);
  StreamBuilder records = smallTree();
  records.registryKey(u"HKEY_LOCAL_MACHINE", u"");
  image.write(records);
  for (std::uint64_t key = 0; key < count; ++key) {
    records = {};
    std::string number = std::to_string(key);
    std::u16string name(number.begin(), number.end());
    name.resize(4000, u'k');
    records.registrySubkey(name, u"").registryValue(u"v", 4, Bytes{1, 0, 0, 0}).up();
    image.write(records);
  }
  records = {};
  records.up().database(u"Contacts", bytesOf("record"));
  image.write(records);
  return image.finish();
}

// One value of `size` zero bytes, written piece by piece.
bool writeZeroValue(std::FILE* out, std::uint64_t size) {
  ImageWriter image(out);
  StreamBuilder records = smallTree();
  records.registryKey(u"HKEY_LOCAL_MACHINE", u"").registryValue(u"zeros", 3, {});
  records.bytes.resize(records.bytes.size() - 4);
  records.u32(static_cast<std::uint32_t>(size));
  image.write(records);
  writeZeros(image, size);
  records = {};
  records.registryValue(u"after", 4, Bytes{2, 0, 0, 0}).up().database(u"Contacts");
  image.write(records);
  return image.finish();
}

bool writeOneFile(std::FILE* out, std::uint64_t size, std::FILE* contentsOut) {
  ImageWriter image(out);
  StreamBuilder records;
  records.start().folder(u"\\").folder(u"Data");
  // The record of large.bin without its contents, which follow piece by piece.
  records.file(u"large.bin", {});
  records.bytes.resize(records.bytes.size() - 4);
  records.u32(static_cast<std::uint32_t>(size));
  image.write(records);
  SplitMix64 random{7};
  for (std::uint64_t done = 0; done < size;) {
    auto piece = static_cast<std::size_t>(std::min(size - done, kMebibyte));
    Bytes contents = makeContent(ContentKind::longRuns, piece, random.next());
    image.write(contents);
    if (contentsOut != nullptr && drainToFile(contentsOut, contents.data(), piece) != 0) {
      return false;
    }
    done += piece;
  }
  records = {};
  records.file(u"small.txt", kSmallContents).up().up().raw(registry().bytes);
  records.database(u"Contacts", bytesOf("record"));
  image.write(records);
  return image.finish();
}

bool closeChecked(std::FILE* file, const char* name) {
  if (file != nullptr && std::fclose(file) == 0) return true;
  std::perror(name);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  bool zeroTail = mode == "zero-tail" && argc == 4;
  bool oneFile = mode == "one-file" && (argc == 4 || argc == 5);
  bool registry = mode == "registry" && argc == 4;
  bool wideKeys = mode == "wide-keys" && argc == 4;
  bool zeroValue = mode == "zero-value" && argc == 4;
  if (!zeroTail && !oneFile && !registry && !wideKeys && !zeroValue) {
    std::fprintf(stderr,
                 "usage: make_stress_image zero-tail OUTPUT MEBIBYTES\n"
                 "       make_stress_image one-file OUTPUT MEBIBYTES [CONTENTS_OUTPUT]\n"
                 "       make_stress_image registry OUTPUT MEBIBYTES\n"
                 "       make_stress_image wide-keys OUTPUT COUNT\n"
                 "       make_stress_image zero-value OUTPUT MEBIBYTES\n");
    return 2;
  }
  std::uint64_t bytes = std::strtoull(argv[3], nullptr, 10) * kMebibyte;
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 2;
  }
  std::FILE* contentsOut = nullptr;
  if (argc == 5 && (contentsOut = std::fopen(argv[4], "wb")) == nullptr) {
    std::perror(argv[4]);
    return 2;
  }
  bool written = zeroTail    ? writeZeroTail(out, bytes)
                 : registry  ? writeRegistry(out, bytes)
                 : wideKeys  ? writeWideKeys(out, std::strtoull(argv[3], nullptr, 10))
                 : zeroValue ? writeZeroValue(out, std::min(bytes, kLargestFile))
                             : writeOneFile(out, std::min(bytes, kLargestFile), contentsOut);
  if (!written) std::perror(argv[2]);
  bool closed = closeChecked(out, argv[2]);
  if (contentsOut != nullptr) closed = closeChecked(contentsOut, argv[4]) && closed;
  return written && closed ? 0 : 2;
}
