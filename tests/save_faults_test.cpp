// Runs whose rewrite of the image, or whose copy out of it, fails at a write, sync, close or
// rename, or at the flush of the folder after the move: no new file is left behind, the message
// and status tell why, and a failure before the move leaves the image byte for byte as it was.
#include <gtest/gtest.h>

#include <cerrno>

#include "command_runs.h"
#include "host/files.h"
#include "seams/faults.h"

namespace tarvolix {

namespace {

// A root holding a file large enough to take several writes of the new image.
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

std::string perrorForm(int error) {
  return "Backup.dat: " + host::errorText(error) + "\n";
}

TEST(SaveFaults, AFailingWriteSyncCloseOrRenameLeavesEverythingAsItWas) {
  using host::FileOperation;
  struct Case {
    const char* arguments;
    FileOperation operation;
    int successfulCalls;
    int error;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"-m \\New", FileOperation::write, 0, ENOSPC, 2, perrorForm(ENOSPC)},
      {"-m \\New", FileOperation::write, 3, EIO, 2, perrorForm(EIO)},
      {"-m \\New", FileOperation::sync, 0, EIO, 2, perrorForm(EIO)},
      {"-m \\New", FileOperation::close, 0, EIO, -1, perrorForm(EIO)},
      {"-m \\New", FileOperation::rename, 0, EXDEV, 2, perrorForm(EXDEV)},
      {"-x \\large.bin", FileOperation::write, 0, ENOSPC, 2, sjis("ファイル書き込みエラー\n")},
      {"-x \\large.bin", FileOperation::close, 0, EIO, 2, sjis("ファイル書き込みエラー\n")},
      {"-x \\large.bin", FileOperation::rename, 0, EACCES, 2, sjis("ファイル作成エラー\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments) + " " + host::errorText(c.error));
    ImageFolder image(imageOfSeveralWrites());
    host::injectFailure(c.operation, c.successfulCalls, c.error);
    RunResult result = image.run(c.arguments);
    host::clearInjectedFailures();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.message);
    image.expectUntouched();
    EXPECT_EQ(image.names(), std::set<std::string>{"Backup.dat"});
  }
  // Without a failure the same runs go through.
  ImageFolder image(imageOfSeveralWrites());
  expectSilentSuccess(image.run("-x \\large.bin"));
  expectSilentSuccess(image.run("-m \\New"));
  EXPECT_EQ(image.names(), (std::set<std::string>{"Backup.dat", "large.bin"}));
  EXPECT_EQ(reloaded(readFileBytes("Backup.dat")).table.size(), 3u);
}

// When the flush of the folder fails after the move, the new file is in place but may not
// survive a power loss: the run says so with the system's reason and fails.
TEST(SaveFaults, AFailingFolderFlushAfterTheMoveIsTold) {
  struct Case {
    const char* arguments;
    std::string message;
    std::size_t entriesAfter;  // in the image on disk: 2 before the run
    std::set<std::string> names;
  };
  const Case cases[] = {
      {"-m \\New", perrorForm(EIO), 3, {"Backup.dat"}},
      {"-x \\large.bin", sjis("ファイル書き込みエラー\n"), 2, {"Backup.dat", "large.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ImageFolder image(imageOfSeveralWrites());
    host::injectFailure(host::FileOperation::folderSync, 0, EIO);
    RunResult result = image.run(c.arguments);
    host::clearInjectedFailures();
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(reloaded(readFileBytes("Backup.dat")).table.size(), c.entriesAfter);
    EXPECT_EQ(image.names(), c.names);
  }
}

}  // namespace

}  // namespace tarvolix
