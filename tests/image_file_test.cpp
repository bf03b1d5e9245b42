// The image on disk: reading it, and replacing it safely: permissions and links kept, nothing
// left behind, and the old image untouched when the table cannot be written.
#include <gtest/gtest.h>

#include <cerrno>

#include "host/files.h"
#include "host/image_lock.h"
#include "test_support.h"
#include "tool/image_file.h"
#include "tool/messages.h"

namespace tarvolix {

namespace fs = std::filesystem;

namespace {

TEST(ImageFile, ReadAndWriteErrorsOfTheImageGiveThePerrorForm) {
  for (ImageErrorKind kind : {ImageErrorKind::readFailed, ImageErrorKind::writeFailed}) {
    Stop stop = messages::imageError(ImageError{kind, 0, 0, EIO}, "Backup.dat");
    EXPECT_EQ(stop.status, 2);
    EXPECT_EQ(messages::textOf(stop), "Backup.dat: " + host::errorText(EIO) + "\n");
  }
}

TEST(ImageFile, MissingImageGivesThePerrorForm) {
  TemporaryFolder folder;
  std::string name = (folder.path / "none.dat").string();
  Image image;
  std::optional<Stop> stop = readImageFile(name, image);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->status, 2);
  EXPECT_EQ(messages::textOf(*stop), name + ": " + host::errorText(ENOENT) + "\n");
}

// Rewrites `written` (through `name`) with the last file dropped, and checks the result and
// that the file keeps its permission bits.
void dropLastFileAndCheck(const fs::path& name, const fs::path& written) {
  fs::perms before = fs::status(written).permissions() & fs::perms::all;
  Image expected = reloaded(readFileBytes(written));
  expected.table.erase(expected.table.size() - 1);
  Image image;
  ASSERT_FALSE(readImageFile(name.string(), image));
  image.table.erase(image.table.size() - 1);
  ASSERT_FALSE(writeImageFile(name.string(), image));

  EXPECT_EQ(fs::status(written).permissions() & fs::perms::all, before);
  Image result = reloaded(readFileBytes(written));
  EXPECT_EQ(describe(result.table), describe(expected.table));
  EXPECT_EQ(result.tail.bytes, expected.tail.bytes);
  EXPECT_EQ(result.header, expected.header);
}

TEST(ImageFile, ReplacementKeepsPermissionsAndLeavesNoTemporaryFile) {
  TemporaryFolder folder;
  fs::path real = folder.path / "real.dat";
  writeFileBytes(real, encodeImageLiterally(sampleStream()));
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  dropLastFileAndCheck(real, real);
  EXPECT_EQ(namesIn(folder.path), (std::set<std::string>{"real.dat"}));
}

TEST(ImageFile, ReplacementWorksForTheLongestFileNames) {
  TemporaryFolder folder;
  // 255 bytes: the new file's name cannot simply be the image's name plus a suffix.
  fs::path longest = folder.path / (std::string(251, 'n') + ".dat");
  Image image;
  writeFileBytes(longest, encodeImageLiterally(sampleStream()));
  if (!fs::exists(longest)) GTEST_SKIP() << "this host cannot make such a name";
  ASSERT_FALSE(readImageFile(longest.string(), image));
  dropLastFileAndCheck(longest, longest);
  EXPECT_EQ(namesIn(folder.path), (std::set<std::string>{longest.filename().string()}));
}

TEST(ImageFile, ReplacementThroughALinkRewritesTheLinkedFile) {
  TemporaryFolder folder;
  fs::path real = folder.path / "real.dat";
  fs::path link = folder.path / "link.dat";
  writeFileBytes(real, encodeImageLiterally(sampleStream()));
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  if (!plantLink("real.dat", link)) GTEST_SKIP() << kNoLinksHere;

  dropLastFileAndCheck(link, real);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(namesIn(folder.path), (std::set<std::string>{"link.dat", "real.dat"}));
}

TEST(ImageFile, ATableOutOfOrderLeavesTheImageUntouched) {
  TemporaryFolder folder;
  fs::path path = folder.path / "Backup.dat";
  Bytes original = encodeImage(sampleStream());
  writeFileBytes(path, original);
  Image image;
  ASSERT_FALSE(readImageFile(path.string(), image));
  // The root after a folder inside it.
  std::vector<Entry> outOfOrder;
  outOfOrder.push_back(Entry{RecordCode::folder, 0, {}, 0, nullptr, u"\\A\\"});
  outOfOrder.push_back(Entry{RecordCode::folder, 0, {}, 0, nullptr, u"\\"});
  image.table = EntryTable(std::move(outOfOrder));
  std::optional<Stop> stop = writeImageFile(path.string(), image);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(messages::textOf(*stop), sjis("内部エラー: ディレクトリ不一致\n"));
  EXPECT_EQ(readFileBytes(path), original);
  EXPECT_EQ(namesIn(folder.path), (std::set<std::string>{"Backup.dat"}));
}

TEST(ImageFile, AnImageChangedSinceItsLoadIsLeftAsItIsNow) {
  // The save decodes the image again: what it finds there must be what the load found.
  Bytes original = encodeImage(sampleStream());
  Bytes otherHeader = original;
  otherHeader[100] ^= 0xFF;
  Bytes longer = sampleStream();
  longer.push_back('!');
  const std::pair<const char*, Bytes> cases[] = {
      {"cut short", Bytes(original.begin(), original.begin() + 900)},
      {"another header", otherHeader},
      {"one more byte of tail", encodeImage(longer)},
  };
  for (const auto& [label, now] : cases) {
    SCOPED_TRACE(label);
    TemporaryFolder folder;
    fs::path path = folder.path / "Backup.dat";
    writeFileBytes(path, original);
    host::OpenedImage opened;
    ASSERT_FALSE(openImageFile(path.string(), true, opened));
    Image image;
    ASSERT_FALSE(readOpenedImage(opened, image));
    image.table.erase(image.table.size() - 1);
    writeFileBytes(path, now);  // over the same file, which the run still holds open
    if (readFileBytes(path) != now) GTEST_SKIP() << "this host lets no one write an image held";
    std::optional<Stop> stop = writeOpenedImage(opened, image);
    host::closeImage(opened);  // and its lock, which some hosts keep in a file beside it
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->status, 2);
    EXPECT_EQ(messages::textOf(*stop), sjis("バックアップファイルが読み込み中に変更されました\n"));
    EXPECT_EQ(readFileBytes(path), now);
    EXPECT_EQ(namesIn(folder.path), (std::set<std::string>{"Backup.dat"}));
  }
}

}  // namespace

}  // namespace tarvolix
