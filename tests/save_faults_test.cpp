// A rewrite of the image that fails at its write, sync, close or rename: the image stays
// byte for byte as it was, no new file is left beside it, and the message and status tell why.
#include <gtest/gtest.h>

#include <cerrno>

#include "host/faults.h"
#include "host/host.h"
#include "test_support.h"
#include "tool/image_io.h"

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

// The sample's tree with a file large enough to take several writes of the new image.
Bytes imageOfSeveralWrites() {
  Bytes contents(300000);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : contents) {
    state = state * 1103515245 + 12345;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  StreamBuilder stream;
  stream.start().folder(u"\\").file(u"large.bin", contents).up().database(u"db");
  return encodeImage(stream.bytes);
}

struct FailingSave {
  TemporaryFolder folder;
  fs::path image = folder.path / "Backup.dat";
  Bytes original = imageOfSeveralWrites();
  FailingSave() { writeFileBytes(image, original); }
  ~FailingSave() { host::clearInjectedFailures(); }

  // The image with a folder added at the end of the root.
  Image changed() {
    Image model;
    EXPECT_FALSE(readImageFile(image.string(), model).has_value());
    model.table.entries.push_back(Entry{Folder, 0, {}, 0, nullptr, u"\\New\\"});
    return model;
  }
};

TEST(SaveFaults, AFailingWriteSyncCloseOrRenameLeavesTheImageAsItWas) {
  using host::FileOperation;
  struct Case {
    const char* label;
    FileOperation operation;
    int successfulCalls;
    int error;
    int status;
  };
  const Case cases[] = {
      {"first write", FileOperation::write, 0, ENOSPC, 2},
      {"a later write", FileOperation::write, 3, EIO, 2},
      {"sync", FileOperation::sync, 0, EIO, 2},
      {"close", FileOperation::close, 0, EIO, -1},
      {"rename", FileOperation::rename, 0, EXDEV, 2},
  };
  for (const Case& c : cases) {
    FailingSave save;
    Image model = save.changed();
    host::injectFailure(c.operation, c.successfulCalls, c.error);
    std::optional<Stop> stop = writeImageFile(save.image.string(), model);
    ASSERT_TRUE(stop.has_value()) << c.label;
    EXPECT_EQ(stop->status, c.status) << c.label;
    EXPECT_EQ(stop->message, save.image.string() + ": " + host::errorText(c.error) + "\n")
        << c.label;
    EXPECT_EQ(readFileBytes(save.image), save.original) << c.label;
    EXPECT_EQ(folderListing(save.folder.path), std::vector<std::string>{"Backup.dat"}) << c.label;
  }
  // Without a failure the same rewrite goes through.
  FailingSave save;
  EXPECT_FALSE(writeImageFile(save.image.string(), save.changed()).has_value());
  EXPECT_NE(readFileBytes(save.image), save.original);
  EXPECT_EQ(folderListing(save.folder.path), std::vector<std::string>{"Backup.dat"});
}

}  // namespace
