// The image on disk: reading it, and replacing it safely: permissions and links kept, nothing
// left behind, and the old image untouched when the table cannot be written.
#include <gtest/gtest.h>

#include <cerrno>

#include "host/host.h"
#include "test_support.h"
#include "tool/image_file.h"
#include "tool/messages.h"

namespace tarvolix {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> folderListing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImageFile, ReadAndWriteErrorsOfTheImageGiveThePerrorForm) {
  for (ImageErrorKind kind : {ImageErrorKind::readFailed, ImageErrorKind::writeFailed}) {
    Stop stop = messages::imageError(ImageError{kind, 0, 0, EIO}, "Backup.dat");
    EXPECT_EQ(stop.status, 2);
    EXPECT_EQ(stop.message, "Backup.dat: " + host::errorText(EIO) + "\n");
  }
}

TEST(ImageFile, MissingImageGivesThePerrorForm) {
  TemporaryFolder folder;
  std::string name = (folder.path / "none.dat").string();
  Image image;
  std::optional<Stop> stop = readImageFile(name, image);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->status, 2);
  EXPECT_EQ(stop->message, name + ": " + host::errorText(ENOENT) + "\n");
}

// Rewrites `written` (through `name`) with the last file dropped, and checks the result and
// that the file keeps its permission bits.
void dropLastFileAndCheck(const fs::path& name, const fs::path& written) {
  fs::perms before = fs::status(written).permissions() & fs::perms::all;
  Image image;
  ASSERT_FALSE(readImageFile(name.string(), image));
  image.table.erase(image.table.size() - 1);
  ASSERT_FALSE(writeImageFile(name.string(), image));

  EXPECT_EQ(fs::status(written).permissions() & fs::perms::all, before);
  Image result = reloaded(readFileBytes(written));
  EXPECT_EQ(describe(result.table), describe(image.table));
  EXPECT_EQ(result.tail.bytes, image.tail.bytes);
  EXPECT_EQ(result.header, image.header);
}

TEST(ImageFile, ReplacementKeepsPermissionsAndLeavesNoTemporaryFile) {
  TemporaryFolder folder;
  fs::path real = folder.path / "real.dat";
  writeFileBytes(real, encodeImageLiterally(sampleStream()));
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  dropLastFileAndCheck(real, real);
  EXPECT_EQ(folderListing(folder.path), (std::vector<std::string>{"real.dat"}));
}

TEST(ImageFile, ReplacementWorksForTheLongestFileNames) {
  TemporaryFolder folder;
  // 255 bytes: the new file's name cannot simply be the image's name plus a suffix.
  fs::path longest = folder.path / (std::string(251, 'n') + ".dat");
  Image image;
  writeFileBytes(longest, encodeImageLiterally(sampleStream()));
  if (readImageFile(longest.string(), image)) GTEST_SKIP() << "this host cannot open such a name";
  dropLastFileAndCheck(longest, longest);
  EXPECT_EQ(folderListing(folder.path), (std::vector<std::string>{longest.filename().string()}));
}

TEST(ImageFile, ReplacementThroughALinkRewritesTheLinkedFile) {
  TemporaryFolder folder;
  fs::path real = folder.path / "real.dat";
  fs::path link = folder.path / "link.dat";
  writeFileBytes(real, encodeImageLiterally(sampleStream()));
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::error_code linkError;
  fs::create_symlink("real.dat", link, linkError);
  if (linkError) GTEST_SKIP() << "no symbolic links here: " << linkError.message();

  dropLastFileAndCheck(link, real);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(folderListing(folder.path), (std::vector<std::string>{"link.dat", "real.dat"}));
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
  EXPECT_EQ(stop->message, sjis("内部エラー: ディレクトリ不一致\n"));
  EXPECT_EQ(readFileBytes(path), original);
  EXPECT_EQ(folderListing(folder.path), (std::vector<std::string>{"Backup.dat"}));
}

}  // namespace

}  // namespace tarvolix
