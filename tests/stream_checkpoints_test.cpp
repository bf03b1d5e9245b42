// Random access into the decoded stream: every range read from the checkpoints equals the
// same range of the plain decoding, whatever the spacing and wherever a group is cut; a
// sequential reader goes on without going back; a changed image is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "image/image_reader.h"
#include "image/stream_checkpoints.h"
#include "image_builder.h"

namespace tarvolix {

namespace {

// Runs of every length around a group's 128 and literal stretches, so that checkpoints land
// inside repeats and inside literals alike.
Bytes mixedStream(std::size_t size) {
  std::mt19937 random(26);
  Bytes stream;
  while (stream.size() < size) {
    std::size_t length = 1 + random() % 300;
    if (random() % 2 == 0) {
      stream.insert(stream.end(), length, static_cast<std::uint8_t>(random()));
    } else {
      for (std::size_t i = 0; i < length; ++i)
        stream.push_back(static_cast<std::uint8_t>(random()));
    }
  }
  stream.resize(size);
  return stream;
}

// The image file as the readers see it, counting what they fetch.
struct ImageFile {
  Bytes bytes;
  std::uint64_t fetched = 0;
  int failWith = 0;

  static int readAt(void* self, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                    std::size_t& got) {
    auto& file = *static_cast<ImageFile*>(self);
    if (file.failWith != 0) return file.failWith;
    got =
        offset >= file.bytes.size()
            ? 0
            : std::min<std::size_t>(capacity, file.bytes.size() - static_cast<std::size_t>(offset));
    if (got > 0) std::memcpy(into, file.bytes.data() + offset, got);
    file.fetched += got;
    return 0;
  }
};

std::vector<StreamCheckpoint> checkpointsOf(const Bytes& image, std::uint64_t length,
                                            std::uint64_t spacing) {
  ByteSource source = memorySource(image);
  std::vector<StreamCheckpoint> checkpoints;
  auto error = noteCheckpoints(source, makeHeader(), length, checkpoints, spacing);
  EXPECT_FALSE(error.has_value());
  return checkpoints;
}

struct Range {
  std::uint64_t at;
  std::size_t count;
};

TEST(StreamCheckpoints, EveryRangeMatchesThePlainDecoding) {
  const Bytes stream = mixedStream(50000);
  ImageFile file{encodeImage(stream)};
  const std::vector<Range> ranges = {
      {0, 1},      {0, 50000},  {49999, 1}, {49990, 100},  {50000, 10},    {60000, 5},
      {127, 130},  {1000, 1},   {999, 2},   {33333, 4096}, {12345, 0},     {20000, 30000},
      {40000, 10}, {10000, 10}, {10005, 3}, {10013, 7},    {10020, 35000}, {5, 49995},
  };
  // Between reads, nothing or a few pieces are decoded ahead, which later reads then take
  // whole, in part or not at all.
  for (int aheadPieces : {0, 1, 3})
    for (std::uint64_t spacing : {1u, 7u, 128u, 129u, 1000u, 4096u, 1u << 20}) {
      SCOPED_TRACE(spacing);
      SCOPED_TRACE(aheadPieces);
      CheckpointedStream reader(checkpointsOf(file.bytes, stream.size(), spacing),
                                ImageFile::readAt, &file);
      // In this order, readers are reused forwards, backwards and out of turn.
      for (const Range& range : ranges) {
        SCOPED_TRACE(range.at);
        for (int piece = 0; piece < aheadPieces; ++piece) reader.decodeAhead();
        Bytes got(range.count);
        std::size_t read = reader.read(range.at, got.data(), range.count);
        std::size_t expected =
            range.at >= stream.size()
                ? 0
                : std::min<std::size_t>(range.count,
                                        stream.size() - static_cast<std::size_t>(range.at));
        ASSERT_EQ(read, expected);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(read),
                               stream.begin() + static_cast<std::ptrdiff_t>(range.at)));
        EXPECT_EQ(reader.error(), 0);
      }
    }
}

// A file read in pieces from start to end fetches the image about once, and a read at the
// end of a large stream fetches about one spacing's worth, not everything before it.
TEST(StreamCheckpoints, ReadsFetchOnlyFromTheNearestPoint) {
  const Bytes stream = mixedStream(8 << 20);
  ImageFile file{encodeImage(stream)};
  const std::uint64_t spacing = 1 << 20;
  CheckpointedStream reader(checkpointsOf(file.bytes, stream.size(), spacing), ImageFile::readAt,
                            &file);
  Bytes piece(4096);
  ASSERT_EQ(reader.read(stream.size() - 4096, piece.data(), piece.size()), piece.size());
  EXPECT_LT(file.fetched, 2 * spacing + (1 << 17));

  file.fetched = 0;
  for (std::uint64_t at = 0; at < stream.size(); at += piece.size()) {
    ASSERT_EQ(reader.read(at, piece.data(), piece.size()), piece.size());
    ASSERT_EQ(std::memcmp(piece.data(), stream.data() + at, piece.size()), 0) << at;
  }
  EXPECT_LT(file.fetched, file.bytes.size() + (1 << 18));
}

// Between the reads of a program reading through, the stream decodes ahead what follows the
// last one: the next read takes it without fetching or decoding it again, and a whole pass
// fetches the image about once.
TEST(StreamCheckpoints, WhatWasDecodedAheadIsReadWithoutFetchingItAgain) {
  const Bytes stream = mixedStream(4 << 20);
  ImageFile file{encodeImage(stream)};
  CheckpointedStream reader(checkpointsOf(file.bytes, stream.size(), 1 << 16), ImageFile::readAt,
                            &file);
  Bytes piece(100000);
  ASSERT_EQ(reader.read(1000, piece.data(), 4096), 4096u);
  int pieces = 0;
  while (reader.decodeAhead()) ++pieces;
  EXPECT_GT(pieces, 0);
  std::uint64_t fetched = file.fetched;
  ASSERT_EQ(reader.read(5096, piece.data(), piece.size()), piece.size());
  EXPECT_EQ(std::memcmp(piece.data(), stream.data() + 5096, piece.size()), 0);
  EXPECT_EQ(file.fetched, fetched);

  file.fetched = 0;
  for (std::uint64_t at = 0; at < stream.size(); at += piece.size()) {
    std::size_t count = std::min<std::size_t>(piece.size(), stream.size() - at);
    ASSERT_EQ(reader.read(at, piece.data(), piece.size()), count);
    ASSERT_EQ(std::memcmp(piece.data(), stream.data() + at, count), 0) << at;
    while (reader.decodeAhead()) {
    }
  }
  EXPECT_LT(file.fetched, file.bytes.size() + (1 << 18));
}

// The load notes the same checkpoints on its way as a pass of their own: a mount is ready once
// the image is loaded. Files of mixed contents, one larger than a checkpoint's spacing, and
// a tail.
TEST(StreamCheckpoints, TheLoadNotesTheCheckpointsOfTheirOwnPass) {
  StreamBuilder stream;
  stream.start().folder(u"\\");
  for (std::size_t size : {0u, 1u, 70000u, 200000u, 65536u, 3u}) {
    stream.file(u"f" + std::u16string(1, static_cast<char16_t>(u'a' + size % 26)),
                mixedStream(size));
  }
  stream.up().registryKey(u"K", u"").up();
  Bytes image = encodeImage(stream.bytes);
  ByteSource loaded = memorySource(image);
  Image model;
  std::vector<StreamCheckpoint> noted;
  ASSERT_FALSE(loadImage(loaded, model, 0, &noted).has_value());
  ByteSource again = memorySource(image);
  std::vector<StreamCheckpoint> own;
  ASSERT_FALSE(noteCheckpoints(again, model.header, std::nullopt, own, kCheckpointSpacing));
  ASSERT_GT(own.size(), 4u);
  ASSERT_EQ(noted.size(), own.size());
  for (std::size_t i = 0; i < own.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(noted[i].decoded, own[i].decoded);
    EXPECT_EQ(noted[i].input, own[i].input);
    EXPECT_EQ(noted[i].remaining, own[i].remaining);
    EXPECT_EQ(noted[i].runByte, own[i].runByte);
  }
}

TEST(StreamCheckpoints, ACheckpointPassRefusesAnotherImage) {
  const Bytes stream = mixedStream(5000);
  Bytes image = encodeImage(stream);
  std::vector<StreamCheckpoint> checkpoints;
  {
    ByteSource source = memorySource(image);
    auto error = noteCheckpoints(source, makeHeader(), stream.size() + 1, checkpoints, 1000);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, ImageErrorKind::imageChanged);
  }
  {
    ImageHeader other = makeHeader();
    other[100] ^= 1;
    ByteSource source = memorySource(image);
    auto error = noteCheckpoints(source, other, stream.size(), checkpoints, 1000);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, ImageErrorKind::imageChanged);
  }
}

TEST(StreamCheckpoints, AReadErrorIsReportedNotTakenForTheEnd) {
  const Bytes stream = mixedStream(5000);
  ImageFile file{encodeImage(stream)};
  CheckpointedStream reader(checkpointsOf(file.bytes, stream.size(), 1000), ImageFile::readAt,
                            &file);
  file.failWith = 5;
  Bytes got(100);
  EXPECT_LT(reader.read(2500, got.data(), got.size()), got.size());
  EXPECT_EQ(reader.error(), 5);
  // Once the file reads again, so does the stream.
  file.failWith = 0;
  ASSERT_EQ(reader.read(2500, got.data(), got.size()), got.size());
  EXPECT_EQ(std::memcmp(got.data(), stream.data() + 2500, got.size()), 0);
}

}  // namespace

}  // namespace tarvolix
