// The staged files of a writable mount, without FUSE: the staging folder held by what was made,
// so that a link put in its place between two writes is never followed, and a folder that
// other users may change is never staged in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/environment.h"
#include "image/entry_table.h"
#include "tool/mount/staging.h"

namespace tarvolix {

namespace {

namespace fs = std::filesystem;
using host::MountError;

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A fresh folder that only this user may change, for one test.
fs::path freshFolder(const std::string& name) {
  fs::path folder = fs::path(::testing::TempDir()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  return folder;
}

MountError writeText(MountStaging& staging, std::uint64_t key, std::string_view text) {
  return staging.write(key, 0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string readText(const MountStaging& staging, std::uint64_t key) {
  std::uint8_t bytes[64];
  std::size_t got = 0;
  EXPECT_EQ(staging.read(key, 0, bytes, sizeof bytes, got), MountError::none);
  return std::string(reinterpret_cast<char*>(bytes), got);
}

// The folder renamed away and a link to another folder put in its place between two writes,
// as a user who may change the image's folder could: every later file is made, written, read
// and, after a failed save, kept in the folder made, and nothing reaches the link's target.
TEST(MountStaging, AStagingFolderExchangedForALinkIsNeverFollowed) {
  fs::path base = freshFolder("mount-staging-link");
  MountStaging staging((base / "image.dat").string());
  std::uint64_t first = 0;
  ASSERT_EQ(staging.create(first), MountError::none);
  ASSERT_EQ(writeText(staging, first, "first"), MountError::none);
  fs::path made = staging.folder();
  ASSERT_EQ(made.parent_path(), base);
  EXPECT_EQ(made.filename().string().rfind("image.dat.mount-", 0), 0u);
  EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);

  fs::rename(made, base / "moved");
  fs::create_directory(base / "target");
  fs::create_directory_symlink(base / "target", made);
  std::uint64_t second = 0;
  ASSERT_EQ(staging.create(second), MountError::none);
  ASSERT_EQ(writeText(staging, second, "second"), MountError::none);
  ASSERT_EQ(writeText(staging, first, "FIRST"), MountError::none);
  EXPECT_EQ(readText(staging, first), "FIRST");
  EXPECT_EQ(readText(staging, second), "second");
  EXPECT_EQ(contentsOf(base / "moved" / "2"), "second");

  EntryTable table;
  auto add = [&table](RecordCode type, std::u16string path, Origin origin, std::uint64_t key) {
    Entry entry;
    entry.type = type;
    entry.path = std::move(path);
    entry.origin = origin;
    entry.suppliedKey = key;
    return !table.insert(std::move(entry)).error;
  };
  ASSERT_TRUE(add(RecordCode::folder, u"\\", Origin::image, 0));
  ASSERT_TRUE(add(RecordCode::folder, u"\\A\\", Origin::image, 0));
  ASSERT_TRUE(add(RecordCode::file, u"\\A\\b.txt", Origin::supplied, second));
  EXPECT_TRUE(staging.keepUnderTheirNames(table).ok());
  EXPECT_EQ(contentsOf(base / "moved" / "A" / "b.txt"), "second");
  EXPECT_TRUE(fs::is_empty(base / "target"));

  staging.removeAll();
  EXPECT_TRUE(fs::is_empty(base / "target"));
  EXPECT_TRUE(fs::is_symlink(made));  // what took the name is not removed through it
  fs::remove_all(base);
}

// A folder that other users may write without the sticky bit (a group folder, 2775) is not
// staged in: the staging folder is a private one in this user's cache folder, which the
// messages name.
TEST(MountStaging, AFolderOthersMayChangeIsNotStagedIn) {
  fs::path base = freshFolder("mount-staging-shared");
  fs::path shared = base / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all);
  host::setEnvironmentVariable("XDG_CACHE_HOME", (base / "cache").c_str());
  {
    MountStaging staging((shared / "image.dat").string());
    std::uint64_t key = 0;
    ASSERT_EQ(staging.create(key), MountError::none);
    ASSERT_EQ(writeText(staging, key, "private"), MountError::none);
    fs::path made = staging.folder();
    EXPECT_EQ(made.parent_path(), base / "cache" / "tarvolix");
    EXPECT_EQ(made.filename().string().rfind("image.dat.mount-", 0), 0u);
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(base / "cache" / "tarvolix").permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(shared));
    staging.removeAll();
    EXPECT_FALSE(fs::exists(made));
  }
  // A cache folder another user may change is not used either: the system's temporary folder
  // takes its place.
  fs::permissions(base / "cache", fs::perms::all);
  {
    MountStaging staging((shared / "image.dat").string());
    std::uint64_t key = 0;
    ASSERT_EQ(staging.create(key), MountError::none);
    EXPECT_NE(fs::path(staging.folder()).parent_path(), base / "cache" / "tarvolix");
    EXPECT_TRUE(fs::is_empty(shared));
    staging.removeAll();
  }
  host::setEnvironmentVariable("XDG_CACHE_HOME", nullptr);
  fs::remove_all(base);
}

}  // namespace

}  // namespace tarvolix
