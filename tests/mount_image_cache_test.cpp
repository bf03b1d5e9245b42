// The index a mount keeps of an image in this user's cache folder: a later mount of the same
// unchanged image starts from it; a changed image, a cache folder others may change, and a
// corrupt or hostile index each fall back to loading the image.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/environment.h"
#include "image/image_reader.h"
#include "image_builder.h"
#include "test_support.h"
#include "tool/image_file.h"
#include "tool/mount/image_cache.h"

namespace tarvolix {

namespace {

namespace fs = std::filesystem;

// An image whose first and last 64 KiB differ, with a file across several checkpoints.
Bytes testImage() {
  Bytes big(300 * 1024);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : big) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .folder(u"Data")
      .file(u"big.bin", big)
      .file(u"memo.txt", bytesOf("milk, eggs\r\n"))
      .up()
      .up()
      .registryKey(u"HKEY_LOCAL_MACHINE", u"")
      .registryValue(u"Owner", 1, utf16Bytes(u"Taro"));
  return encodeImage(stream.bytes);
}

struct Cached {
  fs::path base;
  fs::path image;
  fs::path cache;

  // A folder of the test's own: the suite's tests may run at once.
  Cached()
      : base(fs::path(::testing::TempDir()) /
             ("mount-image-cache-" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
    fs::remove_all(base);
    fs::create_directories(base);
    fs::permissions(base, fs::perms::owner_all);
    image = base / "image.dat";
    cache = base / "cache";
    writeFileBytes(image, testImage());
    host::setEnvironmentVariable("XDG_CACHE_HOME", cache.c_str());
  }
  ~Cached() {
    host::setEnvironmentVariable("XDG_CACHE_HOME", nullptr);
    std::error_code ignored;
    fs::permissions(cache, fs::perms::owner_all, ignored);
    fs::remove_all(base, ignored);
  }

  // A mount's load of the image: where it came from, and what it gave.
  ImageSource load(Image& loaded, std::vector<StreamCheckpoint>& checkpoints,
                   bool writable = false) {
    host::OpenedImage opened;
    EXPECT_FALSE(openImageFile(host::LocalName::fromNative(image.native()), false, opened));
    ImageSource source = ImageSource::load;
    EXPECT_FALSE(loadForMount(opened, loaded, checkpoints, writable, &source));
    return source;
  }
  ImageSource load() {
    Image loaded;
    std::vector<StreamCheckpoint> checkpoints;
    ImageSource source = load(loaded, checkpoints);
    expectAsLoaded(loaded, checkpoints);
    return source;
  }
  // What the plain load of the image gives.
  void expectAsLoaded(const Image& got, const std::vector<StreamCheckpoint>& noted) {
    Bytes bytes = readFileBytes(image);
    ByteSource source = memorySource(bytes);
    Image image;
    std::vector<StreamCheckpoint> checkpoints;
    ASSERT_FALSE(loadImage(source, image, 0, &checkpoints));
    EXPECT_EQ(got.header, image.header);
    ASSERT_EQ(got.table.size(), image.table.size());
    for (std::size_t i = 0; i < image.table.size(); ++i) {
      const Entry& a = got.table[i];
      const Entry& b = image.table[i];
      EXPECT_EQ(a.path, b.path);
      EXPECT_EQ(a.type, b.type);
      EXPECT_EQ(a.attributes, b.attributes);
      EXPECT_EQ(a.times, b.times);
      EXPECT_EQ(a.size, b.size);
      EXPECT_EQ(a.origin, b.origin);
      if (a.isFile()) {
        EXPECT_EQ(a.imageOffset, b.imageOffset);
      }
    }
    EXPECT_EQ(got.tail.origin, image.tail.origin);
    EXPECT_EQ(got.tail.imageOffset, image.tail.imageOffset);
    EXPECT_EQ(got.tail.imageLength, image.tail.imageLength);
    ASSERT_EQ(noted.size(), checkpoints.size());
    for (std::size_t i = 0; i < noted.size(); ++i) {
      EXPECT_EQ(noted[i].decoded, checkpoints[i].decoded);
      EXPECT_EQ(noted[i].input, checkpoints[i].input);
      EXPECT_EQ(noted[i].remaining, checkpoints[i].remaining);
      EXPECT_EQ(noted[i].runByte, checkpoints[i].runByte);
    }
  }
  // The index files in the cache folder.
  std::vector<fs::path> indexes() const {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(cache / "tarvolix", ignored)) {
      if (entry.path().filename().string().starts_with("mount-")) found.push_back(entry.path());
    }
    return found;
  }
};

TEST(MountImageCache, ALaterMountOfTheUnchangedImageStartsFromItsIndex) {
  Cached cached;
  EXPECT_EQ(cached.load(), ImageSource::load);
  ASSERT_EQ(cached.indexes().size(), 1u);
  EXPECT_EQ(fs::status(cached.cache / "tarvolix").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(cached.indexes()[0]).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(cached.load(), ImageSource::index);
  EXPECT_EQ(cached.load(), ImageSource::index);
  // A writable mount's save stands on a load of its own.
  Image image;
  std::vector<StreamCheckpoint> checkpoints;
  EXPECT_EQ(cached.load(image, checkpoints, true), ImageSource::load);
}

// Each change to the image drops its index: the next mount loads it again, and keeps an index
// of it as it now is.
TEST(MountImageCache, AChangedImageDropsItsIndex) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
  };
  auto rewriteByte = [](const fs::path& image, bool last) {
    fs::file_time_type before = fs::last_write_time(image);
    Bytes bytes = readFileBytes(image);
    // A byte of the header's filler, or of the last group's literal bytes.
    std::size_t at = last ? bytes.size() - 1 : 100;
    bytes[at] ^= 0x01;
    writeFileBytes(image, bytes);
    // The same size and last write, as a copy that keeps stamps would leave.
    fs::last_write_time(image, before);
  };
  const Case cases[] = {
      {"a byte of the first block, same size and last write",
       [&](const fs::path& image) { rewriteByte(image, false); }},
      {"a byte of the last block, same size and last write",
       [&](const fs::path& image) { rewriteByte(image, true); }},
      {"stamps touched",
       [](const fs::path& image) {
         fs::last_write_time(image, fs::last_write_time(image) - std::chrono::hours(1));
       }},
      {"replaced by a copy (another inode)",
       [](const fs::path& image) {
         fs::path copy = image.string() + ".copy";
         fs::copy_file(image, copy);
         fs::rename(copy, image);
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Cached cached;
    EXPECT_EQ(cached.load(), ImageSource::load);
    test.change(cached.image);
    EXPECT_EQ(cached.load(), ImageSource::load);
    EXPECT_EQ(cached.load(), ImageSource::index);
  }
}

// A load that leaves its index to be kept later (a mount keeps it once it is up) writes none
// before then; kept, it serves the next mount of the unchanged image, and an image changed in
// between is loaded again.
TEST(MountImageCache, AnIndexLeftForLaterIsWrittenWhenKept) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    ImageSource next;
  };
  const Case cases[] = {
      {"unchanged", [](const fs::path&) {}, ImageSource::index},
      {"a byte rewritten, same size and last write",
       [](const fs::path& image) {
         fs::file_time_type before = fs::last_write_time(image);
         Bytes bytes = readFileBytes(image);
         bytes[100] ^= 0x01;
         writeFileBytes(image, bytes);
         fs::last_write_time(image, before);
       },
       ImageSource::load},
      {"stamps touched",
       [](const fs::path& image) {
         fs::last_write_time(image, fs::last_write_time(image) - std::chrono::hours(1));
       },
       ImageSource::load},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Cached cached;
    host::OpenedImage opened;
    ASSERT_FALSE(openImageFile(host::LocalName::fromNative(cached.image.native()), false, opened));
    Image loaded;
    std::vector<StreamCheckpoint> checkpoints;
    std::optional<IndexToKeep> later;
    ASSERT_FALSE(loadForMount(opened, loaded, checkpoints, false, nullptr, &later));
    ASSERT_TRUE(later);
    EXPECT_TRUE(cached.indexes().empty());
    test.change(cached.image);
    keepIndexOf(*later, opened.file, loaded, checkpoints);
    EXPECT_EQ(cached.load(), test.next);
  }
}

// The index holds only what matches the image: a key that differs in any part is refused.
TEST(MountImageCache, AnIndexIsReadOnlyForTheImageItWasMadeFor) {
  Bytes bytes = testImage();
  ByteSource source = memorySource(bytes);
  Image image;
  std::vector<StreamCheckpoint> checkpoints;
  ASSERT_FALSE(loadImage(source, image, 0, &checkpoints));
  ImageIndexKey key;
  key.stamps = {1, 2, bytes.size(), 3, 4, 5, 6};
  key.digest = 7;
  key.header = image.header;
  std::vector<std::uint8_t> index = encodeImageIndex(key, image, checkpoints);
  Image read;
  std::vector<StreamCheckpoint> noted;
  ASSERT_TRUE(decodeImageIndex(index, key, read, noted));
  const std::function<void(ImageIndexKey&)> changes[] = {
      [](ImageIndexKey& k) { ++k.stamps.device; },
      [](ImageIndexKey& k) { ++k.stamps.inode; },
      [](ImageIndexKey& k) { ++k.stamps.size; },
      [](ImageIndexKey& k) { ++k.stamps.modifiedSeconds; },
      [](ImageIndexKey& k) { ++k.stamps.modifiedNanoseconds; },
      [](ImageIndexKey& k) { ++k.stamps.changedSeconds; },
      [](ImageIndexKey& k) { ++k.stamps.changedNanoseconds; },
      [](ImageIndexKey& k) { ++k.digest; },
      [](ImageIndexKey& k) { k.header[200] ^= 1; },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    ImageIndexKey other = key;
    changes[i](other);
    EXPECT_FALSE(decodeImageIndex(index, other, read, noted));
  }
}

// Nobody else may have written what is read, nor read what is written: a cache folder (or one
// above it) that others may change, or a tarvolix folder others may enter, is not used.
TEST(MountImageCache, ACacheFolderOthersMayChangeIsNotUsed) {
  const std::function<void(Cached&)> shares[] = {
      [](Cached& c) { fs::permissions(c.cache, fs::perms::all); },
      [](Cached& c) {
        fs::permissions(c.cache / "tarvolix", fs::perms::owner_all | fs::perms::group_all);
      },
      [](Cached& c) { fs::permissions(c.base, fs::perms::all); },
  };
  for (std::size_t i = 0; i < std::size(shares); ++i) {
    SCOPED_TRACE(i);
    Cached cached;
    EXPECT_EQ(cached.load(), ImageSource::load);
    ASSERT_EQ(cached.indexes().size(), 1u);
    shares[i](cached);
    EXPECT_EQ(cached.load(), ImageSource::load);
    EXPECT_EQ(cached.load(), ImageSource::load);
    fs::permissions(cached.base, fs::perms::owner_all);
  }
}

// A corrupt or hostile index is dropped and the image loaded; the next mount has a good one.
TEST(MountImageCache, ACorruptIndexFallsBackToTheLoad) {
  const std::function<void(const fs::path&)> spoils[] = {
      [](const fs::path& index) { fs::resize_file(index, fs::file_size(index) / 2); },
      [](const fs::path& index) { fs::resize_file(index, 0); },
      [](const fs::path& index) {
        Bytes bytes = readFileBytes(index);
        bytes[bytes.size() / 2] ^= 1;
        writeFileBytes(index, bytes);
      },
      // Its place taken by a pipe that nobody writes, or by a link to the index.
      [](const fs::path& index) {
        fs::rename(index, index.string() + ".kept");
        ASSERT_EQ(std::system(("mkfifo -m 600 '" + index.string() + "'").c_str()), 0);
      },
      [](const fs::path& index) {
        fs::rename(index, index.string() + ".kept");
        fs::create_symlink(index.string() + ".kept", index);
      },
      [](const fs::path& index) { fs::permissions(index, fs::perms::all); },
  };
  for (std::size_t i = 0; i < std::size(spoils); ++i) {
    SCOPED_TRACE(i);
    Cached cached;
    EXPECT_EQ(cached.load(), ImageSource::load);
    std::vector<fs::path> indexes = cached.indexes();
    ASSERT_EQ(indexes.size(), 1u);
    spoils[i](indexes[0]);
    EXPECT_EQ(cached.load(), ImageSource::load);
    EXPECT_EQ(cached.load(), ImageSource::index);
  }
}

// An index whose checksum holds but whose table or checkpoints no load could have given.
TEST(MountImageCache, AnIndexThatDescribesNoLoadIsRefused) {
  Bytes bytes = testImage();
  ByteSource source = memorySource(bytes);
  Image image;
  std::vector<StreamCheckpoint> checkpoints;
  ASSERT_FALSE(loadImage(source, image, 0, &checkpoints));
  ASSERT_GE(checkpoints.size(), 3u);
  ImageIndexKey key;
  key.stamps.size = bytes.size();
  key.header = image.header;
  auto fileAt = [&](Image& i) -> Entry& {
    return const_cast<Entry&>(i.table[2]);  // big.bin
  };
  const std::function<void(Image&, std::vector<StreamCheckpoint>&)> spoils[] = {
      [&](Image& i, auto&) { fileAt(i).imageOffset = i.tail.imageOffset; },
      [&](Image& i, auto&) { fileAt(i).size = -1; },
      [&](Image& i, auto&) { const_cast<Entry&>(i.table[3]).imageOffset = 0; },
      [&](Image& i, auto&) { fileAt(i).path = u"\\Elsewhere\\big.bin"; },
      [&](Image& i, auto&) { const_cast<Entry&>(i.table[1]).path = u"\\Data"; },
      [&](Image& i, auto&) { i.tail.imageLength = std::uint64_t{1} << 62; },
      [](Image&, auto& c) { c.erase(c.begin()); },
      [](Image&, auto& c) { std::swap(c[1], c[2]); },
      [&](Image&, auto& c) { c.back().input = bytes.size() + 1; },
      [](Image&, auto& c) { c[1].remaining = 1000; },
      [](Image&, auto& c) { c.clear(); },
  };
  for (std::size_t i = 0; i < std::size(spoils); ++i) {
    SCOPED_TRACE(i);
    Bytes again = testImage();
    ByteSource reread = memorySource(again);
    Image spoilt;
    std::vector<StreamCheckpoint> noted;
    ASSERT_FALSE(loadImage(reread, spoilt, 0, &noted));
    spoils[i](spoilt, noted);
    std::vector<std::uint8_t> index = encodeImageIndex(key, spoilt, noted);
    Image read;
    std::vector<StreamCheckpoint> readNoted;
    EXPECT_FALSE(decodeImageIndex(index, key, read, readNoted));
  }
}

}  // namespace

}  // namespace tarvolix
