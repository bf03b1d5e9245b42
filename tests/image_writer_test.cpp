// Saving images: the exact stream the writer produces, the folders it closes, the round trip,
// the tables it refuses before writing and the sink's write errors.
#include <gtest/gtest.h>

#include <cerrno>

#include "image/byte_stream.h"
#include "image/image_writer.h"
#include "image/rle.h"
#include "test_support.h"

namespace tarvolix {

namespace {

Bytes decodedStream(const Bytes& image) {
  ByteSource source = memorySource(image);
  source.take(nullptr, 784);
  RleDecoder decoder{&source};
  Bytes stream(image.size() * 130);
  stream.resize(decoder.produce(stream.data(), stream.size()));
  return stream;
}

TEST(SaveImage, WritesARootOnlyTableExactly) {
  Image image;
  image.header = makeHeader();
  std::vector<Entry> root;
  root.push_back(Entry{RecordCode::folder, 0, {}, 0, nullptr, u"\\"});
  image.table = EntryTable(std::move(root));
  image.tail.bytes = {0x00, 0x03, 0x00, 0x00, 0x00, 0x00};
  Bytes saved = saveToBytes(image);
  ASSERT_GE(saved.size(), 784u);
  EXPECT_TRUE(std::equal(image.header.begin(), image.header.end(), saved.begin()));
  EXPECT_EQ(decodedStream(saved),
            (Bytes{0x01, 0,    0,    0,    0,    0,                 // Start, empty name
                   0x00, 0x01, 0,    0,    0x01, 0x00, 0x00, 0x5C,  // the root folder
                   0xFF, 0xFF, 0xFF, 0xFF,                          // Up
                   0x00, 0x03, 0x00, 0x00, 0x00, 0x00}));           // the tail
}

TEST(SaveImage, ClosesEveryFolderLeftBehind) {
  // Written back, this stream comes out unchanged: two Up records after \A\B\f close B and A.
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .folder(u"A")
      .folder(u"B")
      .file(u"f", bytesOf("1"))
      .up()
      .up()
      .folder(u"C")
      .up()
      .up()
      .database(u"db");
  Image image = reloaded(encodeImage(stream.bytes));
  EXPECT_EQ(decodedStream(saveToBytes(image)), stream.bytes);
}

TEST(SaveImage, RoundTripKeepsTableTailAndHeader) {
  Bytes original = encodeImageLiterally(sampleStream());
  Image first = reloaded(original);
  Bytes saved = saveToBytes(first);
  Image second = reloaded(saved);
  EXPECT_EQ(describe(second.table), describe(first.table));
  EXPECT_EQ(second.tail.bytes, first.tail.bytes);
  EXPECT_EQ(second.header, first.header);
  EXPECT_EQ(saveToBytes(second), saved);
}

TEST(SaveImage, RefusesTablesItCannotWriteBackBeforeWriting) {
  auto folder = [](std::u16string path) {
    return Entry{RecordCode::folder, 0, {}, 0, nullptr, path};
  };
  auto file = [](std::u16string path) { return Entry{RecordCode::file, 0, {}, 0, nullptr, path}; };
  std::vector<std::vector<Entry>> tables;
  tables.emplace_back();
  tables.back().push_back(folder(u"\\"));
  tables.back().push_back(file(u"\\A\\f.txt"));  // its folder was never opened
  tables.emplace_back();
  tables.back().push_back(folder(u"\\"));
  tables.back().push_back(file(u"\\a\\"));  // a file path ending with a backslash
  for (std::vector<Entry>& entries : tables) {
    Image image;
    image.table = EntryTable(std::move(entries));
    Bytes out;
    ByteSink sink = memorySink(&out);
    std::optional<ImageError> error = saveImage(image, nullptr, sink);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, ImageErrorKind::tableOutOfOrder);
    sink.flush();
    EXPECT_TRUE(out.empty());
  }
}

TEST(SaveImage, ReportsTheSinksFirstWriteError) {
  // A first file larger than the sink's buffer, so that the sink fails while it is written;
  // the second, where asked, is supplied by a source that cannot give it and must not be
  // asked once the sink has failed.
  Bytes large(100000);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .file(u"large.bin", large)
      .file(u"later.txt", bytesOf("later"))
      .up()
      .database(u"DB");
  for (bool laterFileGone : {false, true}) {
    SCOPED_TRACE(laterFileGone ? "a later local file gone" : "every file in memory");
    Image image = reloaded(encodeImage(stream.bytes));
    if (laterFileGone) image.table.supplyContents(image.table.size() - 1, 0, 5, {});
    struct Gone final : ContentsSource {
      int asked = 0;
      std::optional<ImageError> copyOf(const Entry&, const ContentsDrain&) override {
        ++asked;
        return ImageError{ImageErrorKind::sourceOpenFailed};
      }
    } gone;
    ByteSink sink =
        callbackSink([](void*, const std::uint8_t*, std::size_t) { return ENOSPC; }, nullptr, 4096);
    std::optional<ImageError> error = saveImage(image, nullptr, sink, &gone);
    EXPECT_EQ(gone.asked, 0);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, ImageErrorKind::writeFailed);
    EXPECT_EQ(error->systemError, ENOSPC);
  }
}

}  // namespace

}  // namespace tarvolix
