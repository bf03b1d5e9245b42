// The second pass over an image's record stream: a copy that leaves holes hands on every
// byte, each long run of zeros as a hole of its length and everything else as bytes.
#include <gtest/gtest.h>

#include <random>

#include "image/byte_stream.h"
#include "image/rle.h"
#include "image/stream_cursor.h"
#include "image_builder.h"

namespace tarvolix {

namespace {

// A sparse file as a writer that leaves holes would make it: its bytes, with the holes read
// as zeros, and the length of each hole.
struct SparseFile {
  Bytes bytes;
  std::vector<std::uint64_t> holes;
};

int drainInto(void* file, const std::uint8_t* bytes, std::size_t count) {
  auto& into = static_cast<SparseFile*>(file)->bytes;
  into.insert(into.end(), bytes, bytes + count);
  return 0;
}

int holeInto(void* file, std::uint64_t count) {
  auto* into = static_cast<SparseFile*>(file);
  into->bytes.insert(into->bytes.end(), count, 0);
  into->holes.push_back(count);
  return 0;
}

struct HoleCase {
  const char* label;
  Bytes contents;
  std::uint64_t minimumHole;
  std::vector<std::uint64_t> holes;
};

Bytes pieces(std::initializer_list<std::pair<std::size_t, std::uint8_t>> runs) {
  Bytes bytes;
  for (auto [count, value] : runs) bytes.insert(bytes.end(), count, value);
  return bytes;
}

TEST(StreamCursor, ACopyLeavesHolesForLongRunsOfZerosOnly) {
  const HoleCase cases[] = {
      {"all zeros, many repeat groups", pieces({{10 << 20, 0}}), 4096, {10 << 20}},
      {"a run one short of a hole is written", pieces({{9, 1}, {4095, 0}, {9, 2}}), 4096, {}},
      {"a run of exactly a hole", pieces({{9, 1}, {4096, 0}, {9, 2}}), 4096, {4096}},
      {"runs on both ends and one inside",
       pieces({{5000, 0}, {3, 7}, {70000, 0}, {1, 7}, {8192, 0}}),
       4096,
       {5000, 70000, 8192}},
      {"a byte between two runs keeps them two",
       pieces({{4096, 0}, {1, 5}, {4096, 0}}),
       4096,
       {4096, 4096}},
      {"short runs between data pieces, many pieces long",
       [] {
         Bytes bytes;
         for (int i = 0; i < 40000; ++i) bytes.insert(bytes.end(), {1, 2, 0, 0, 0, 0, 3});
         return bytes;
       }(),
       4096,
       {}},
  };
  for (const HoleCase& c : cases) {
    // Something before the contents that the copy skips, as an entry's contents lie after
    // records.
    Bytes before = pieces({{17, 9}, {300, 0}, {2, 4}});
    ImageHeader header{};
    header[4] = 'C';
    Bytes image(header.begin(), header.end());
    ByteSink sink = memorySink(&image);
    RleEncoder encoder{&sink};
    encoder.write(before.data(), before.size());
    encoder.write(c.contents.data(), c.contents.size());
    encoder.write(before.data(), before.size());
    encoder.flush();
    sink.flush();

    ByteSource source = memorySource(image);
    StreamCursor cursor(source);
    ASSERT_FALSE(cursor.begin(header)) << c.label;
    ASSERT_FALSE(cursor.skipTo(before.size())) << c.label;
    SparseFile file;
    ASSERT_FALSE(
        cursor.copyLeavingHoles(c.contents.size(), drainInto, holeInto, c.minimumHole, &file))
        << c.label;
    EXPECT_EQ(file.bytes, c.contents) << c.label;
    EXPECT_EQ(file.holes, c.holes) << c.label;
    // The cursor stands right after the contents.
    Bytes after(before.size());
    EXPECT_EQ(cursor.read(after.data(), after.size()), after.size()) << c.label;
    EXPECT_EQ(after, before) << c.label;
  }
}

TEST(StreamCursor, ACopyLeavingHolesStopsWhereTheDataEnds) {
  Bytes contents = pieces({{3, 1}, {9000, 0}, {3, 1}});
  ImageHeader header{};
  Bytes image(header.begin(), header.end());
  ByteSink sink = memorySink(&image);
  RleEncoder encoder{&sink};
  encoder.write(contents.data(), contents.size());
  encoder.flush();
  sink.flush();
  ByteSource source = memorySource(image);
  StreamCursor cursor(source);
  ASSERT_FALSE(cursor.begin(header));
  SparseFile file;
  std::optional<ImageError> error =
      cursor.copyLeavingHoles(contents.size() + 1, drainInto, holeInto, 4096, &file);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, ImageErrorKind::imageChanged);
  EXPECT_EQ(file.bytes, contents);  // what the data held was handed on
}

}  // namespace

}  // namespace tarvolix
