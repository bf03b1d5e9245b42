// Writes large images of mixed content for the performance runs, and plain files of the
// same mix to copy into them. Sizes are in MiB; the same seed always gives the same bytes.
// Usage: make_image image OUTPUT MEBIBYTES [SEED]
//        make_image file OUTPUT MEBIBYTES [SEED]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "content_kinds.h"
#include "image/byte_stream.h"
#include "image/rle.h"
#include "image_builder.h"

using namespace tarvolix;

namespace {

// Image mode builds the registry and database tail first and measures its encoded size, so that
// the tree can be grown until just that much room is left. Records pass through one RleEncoder
// into a ByteSink, whose callback writes to the FILE and counts the bytes in Output. Plain-file
// mode skips the encoder and sends content blocks straight to that callback. One SplitMix64
// supplies the random numbers in each mode, so adding, removing or reordering draws changes all
// later content.
constexpr std::size_t kMebibyte = std::size_t{1} << 20;
constexpr std::size_t kFilesPerFolder = 40;
// Entries the tree may hold, leaving room for a file copied in afterwards.
constexpr std::size_t kMaxTreeEntries = kMaxEntries - 11;

struct Output {
  std::FILE* file = nullptr;
  std::uint64_t written = 0;
};

// A short write returns 1 and leaves the count unchanged. For an image the failure surfaces
// through sink.error.
int drainToOutput(void* context, const std::uint8_t* bytes, std::size_t count) {
  auto* output = static_cast<Output*>(context);
  if (std::fwrite(bytes, 1, count, output->file) != count) return 1;
  output->written += count;
  return 0;
}

int countOnly(void* context, const std::uint8_t*, std::size_t count) {
  *static_cast<std::uint64_t*>(context) += count;
  return 0;
}

// A dry run: the stream is encoded into a sink that counts bytes and stores none. The encoder is
// flushed before the sink, because its last group still has to pass through the sink.
std::uint64_t encodedSize(const Bytes& stream) {
  std::uint64_t size = 0;
  ByteSink sink = callbackSink(countOnly, &size);
  RleEncoder encoder{&sink};
  encoder.write(stream.data(), stream.size());
  encoder.flush();
  sink.flush();
  return size;
}

// Registry keys and values and a database, growing with the image like a real handheld's.
Bytes makeTail(std::size_t valueCount, SplitMix64& random) {
  StreamBuilder tail;
  tail.registryKey(u"HKEY_LOCAL_MACHINE", u"");
  for (std::size_t i = 0; i < valueCount; ++i) {
    // A new subkey starts every 50 values, closing the previous one first except at value 0. The
    // letter wraps after 26 subkeys, so value 1300 is under A again.
    if (i % 50 == 0) {
      if (i > 0) tail.up();
      tail.registrySubkey(u"Software\\Vendor" + std::u16string(1, u'A' + i / 50 % 26), u"");
    }
    std::string name = "Value" + std::to_string(i);
    std::u16string wideName(name.begin(), name.end());
    if (i % 3 == 0) {
      std::uint32_t number = static_cast<std::uint32_t>(random.next());
      tail.registryValue(wideName, 4, Bytes{static_cast<std::uint8_t>(number), 0, 0, 0});
    } else {
      Bytes text = makeContent(ContentKind::text, 16 + random.below(80), random.next());
      std::u16string wide(text.begin(), text.end());
      tail.registryValue(wideName, 1, utf16Bytes(wide + u'\0'));
    }
  }
  // Closes the last subkey, which exists only if there were values; the next call closes the root
  // key.
  if (valueCount > 0) tail.up();
  tail.up();
  tail.database(u"Contacts", Bytes{0x01, 0x00, 0x00, 0x00});
  tail.raw(makeContent(ContentKind::text, valueCount * 64, random.next()));
  return tail.bytes;
}

// Roughly what a file of this kind adds to the image.
std::uint64_t estimatedEncodedSize(ContentKind kind, std::size_t size) {
  // For 1 MiB of long runs this gives 17476 + 64 = 17540 bytes; other kinds are taken to grow by
  // about 1%.
  return kind == ContentKind::longRuns ? size / 60 + 64 : size + size / 100 + 64;
}

std::u16string fileName(ContentKind kind, std::size_t index) {
  const char* stem = kind == ContentKind::text    ? "note"
                     : kind == ContentKind::noise ? "photo"
                                                  : "disk";
  const char* extension = kind == ContentKind::text    ? ".txt"
                          : kind == ContentKind::noise ? ".jpg"
                                                       : ".img";
  char name[32];
  std::snprintf(name, sizeof name, "%s%04zu%s", stem, index, extension);
  return std::u16string(name, name + std::strlen(name));
}

int writeImage(Output& output, std::uint64_t target, std::uint64_t seed) {
  SplitMix64 random{seed};
  // One value per 16 KiB of target, so 1 MiB gets 64 values in two subkeys.
  Bytes tail = makeTail(static_cast<std::size_t>(target / (16 * 1024)), random);
  std::uint64_t tailEstimate = encodedSize(tail) + 64;

  ImageHeader header = makeHeader();
  ByteSink sink = callbackSink(drainToOutput, &output);
  // The header goes straight to the sink, since it is not part of the encoded stream.
  sink.put(header.data(), header.size());
  RleEncoder encoder{&sink};
  std::uint64_t decoded = 0;
  std::size_t entries = 0;
  auto emit = [&](const StreamBuilder& records) {
    encoder.write(records.bytes.data(), records.bytes.size());
    decoded += records.bytes.size();
  };
  // Counts bytes already in the file, those waiting in the sink and an allowance for literals the
  // encoder may still hold.
  auto imageSoFar = [&] { return output.written + sink.used + RleEncoder::kLiteralCapacity + 1; };

  StreamBuilder records;
  records.start().folder(u"\\").folder(u"Windows");
  records.file(u"readme.txt", makeContent(ContentKind::text, 2000, random.next()), 0x07);
  records.up().folder(u"My Documents");
  emit(records);
  // The root, Windows, readme.txt and My Documents. The root and My Documents stay open for the
  // boxes.
  entries += 4;

  bool filled = false;
  for (std::size_t index = 0; !filled; ++index) {
    if (index % kFilesPerFolder == 0) {
      char box[32];
      std::snprintf(box, sizeof box, "Box %03zu", index / kFilesPerFolder + 1);
      records = {};
      if (index > 0) records.up();
      emit(records.folder(std::u16string(box, box + std::strlen(box))));
      ++entries;
    }
    auto kind = kContentKinds[index % 3];
    // The exponent is drawn evenly, so small sizes are as common as large ones: a draw of 0 gives
    // 32 KiB, 500 about 362 KiB, and 999 just under 4 MiB.
    auto size = static_cast<std::size_t>(32 * 1024 * std::exp2(7.0 * random.below(1000) / 1000));
    // The min keeps the unsigned subtraction from wrapping: once the target is passed, room is 0.
    std::uint64_t room = target - std::min(target, imageSoFar() + tailEstimate);
    // A pass adds at most a folder and a file, so stopping two entries early keeps the last file
    // within kMaxTreeEntries.
    if (estimatedEncodedSize(kind, size) > room || entries + 2 >= kMaxTreeEntries) {
      // The last file fills the image to its size with bytes that do not compress.
      kind = ContentKind::noise;
      // With 1 MiB of room, overhead is 64 + 8192 and the file gets 1040320 bytes. With 64 bytes
      // or less it is empty.
      std::uint64_t overhead = 64 + room / 128;
      size = static_cast<std::size_t>(room > overhead ? room - overhead : 0);
      filled = true;
    }
    // emit sends everything in records, so it must be emptied or the previous records would be
    // written again.
    records = {};
    emit(records.file(fileName(kind, index), makeContent(kind, size, random.next())));
    ++entries;
  }
  records = {};
  // Closes the current box, My Documents and the root, in that order, before the tail follows in
  // the same encoded stream.
  emit(records.up().up().up());
  encoder.write(tail.data(), tail.size());
  decoded += tail.size();
  encoder.flush();
  sink.flush();
  // Write errors are not checked during the loop, so this test after both flushes decides success.
  if (sink.error != 0) return 1;
  std::printf("%llu bytes, %llu decoded, %zu entries\n",
              static_cast<unsigned long long>(output.written),
              static_cast<unsigned long long>(decoded), entries);
  return 0;
}

// Writes exactly target bytes, changing the kind of content with each 1 MiB block; the last block
// takes the remainder.
int writePlainFile(Output& output, std::uint64_t target, std::uint64_t seed) {
  SplitMix64 random{seed};
  for (std::uint64_t at = 0, block = 0; at < target; at += kMebibyte, ++block) {
    std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kMebibyte, target - at));
    Bytes bytes = makeContent(kContentKinds[block % 3], size, random.next());
    if (drainToOutput(&output, bytes.data(), bytes.size()) != 0) return 1;
  }
  std::printf("%llu bytes\n", static_cast<unsigned long long>(output.written));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (argc < 4 || argc > 5 || (mode != "image" && mode != "file")) {
    std::fprintf(stderr,
                 "usage: make_image image OUTPUT MEBIBYTES [SEED]\n"
                 "       make_image file OUTPUT MEBIBYTES [SEED]\n");
    return 2;
  }
  std::uint64_t target = std::strtoull(argv[3], nullptr, 10) * kMebibyte;
  std::uint64_t seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
  Output output{std::fopen(argv[2], "wb")};
  if (output.file == nullptr) {
    std::perror(argv[2]);
    return 2;
  }
  int failed =
      mode == "image" ? writeImage(output, target, seed) : writePlainFile(output, target, seed);
  // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed write.
  if (std::fclose(output.file) != 0) failed = 1;
  if (failed != 0) {
    std::perror(argv[2]);
    return 2;
  }
  return 0;
}
