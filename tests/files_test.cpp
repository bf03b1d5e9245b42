// Files through the host: every byte value written and read back unchanged, and the choice
// between the full and the plain sync.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "host/files.h"
#include "host/new_file.h"
#include "test_support.h"

namespace tarvolix {

namespace {

TEST(HostFiles, EveryByteValueRoundTripsUnchanged) {
  TemporaryFolder folder;
  std::string name = (folder.path / "bytes.bin").string();
  std::vector<std::uint8_t> bytes;
  for (int round = 0; round < 2; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
  }
  bytes.push_back('\n');  // a final line feed and CR LF pairs stay as they are
  host::NewFile created;
  ASSERT_FALSE(created.beginReplacing(name));
  EXPECT_FALSE(created.write(bytes.data(), bytes.size()));
  ASSERT_FALSE(created.commit());

  host::File file;

  ASSERT_EQ(host::openForReading(name, file).errorNumber(), 0);
  std::uint64_t size = 0;
  EXPECT_EQ(host::fileSize(file, size).errorNumber(), 0);
  EXPECT_EQ(size, bytes.size());
  std::vector<std::uint8_t> read(bytes.size() + 16);
  std::size_t total = 0;
  for (std::size_t got = 1; got != 0; total += got) {
    std::size_t room = std::min<std::size_t>(100, read.size() - total);
    ASSERT_EQ(host::readFile(file, read.data() + total, room, got).errorNumber(), 0);
  }
  EXPECT_EQ(host::closeFile(file).errorNumber(), 0);
  read.resize(total);
  EXPECT_EQ(read, bytes);

  EXPECT_EQ(host::openForReading((folder.path / "none.bin").string(), file).errorNumber(), ENOENT);
}

// Stand-ins for the two kinds of sync: each notes its call and returns the armed result.
std::string syncCalls;
int fullSyncResult = 0;
int plainSyncResult = 0;
int fakeFullSync(std::intptr_t) {
  syncCalls += "full ";
  return fullSyncResult;
}
int fakePlainSync(std::intptr_t) {
  syncCalls += "plain ";
  return plainSyncResult;
}

TEST(HostSync, FullWhereItWorksPlainWhereItIsRefusedNeverPlainAfterAFailure) {
  struct Case {
    bool hasFullSync;
    int full;
    int plain;
    int expected;
    const char* calls;
  };
  const Case cases[] = {
      {true, 0, EIO, 0, "full "},
      {true, ENOTSUP, 0, 0, "full plain "},  // a network or FAT file system
      {true, EINVAL, EIO, EIO, "full plain "},
      {true, EIO, 0, EIO, "full "},  // a plain sync would hide the lost data
      {false, 0, 0, 0, "plain "},
      {false, 0, ENOSPC, ENOSPC, "plain "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls + host::errorText(c.full) + " " + host::errorText(c.plain));
    syncCalls.clear();
    fullSyncResult = c.full;
    plainSyncResult = c.plain;
    EXPECT_EQ(host::syncToStorage(3, c.hasFullSync ? fakeFullSync : nullptr, fakePlainSync),
              c.expected);
    EXPECT_EQ(syncCalls, c.calls);
  }
}

}  // namespace

}  // namespace tarvolix
