// Whole runs in process: the checks before the image is opened, the choice of the image,
// the perror form, and the image left untouched by commands that change nothing.
#include <gtest/gtest.h>

#include <cerrno>

#include "command_runs.h"
#include "host/environment.h"
#include "host/files.h"

namespace tarvolix {

namespace fs = std::filesystem;

namespace {

struct SampleFolder {
  TemporaryFolder folder;
  CurrentDirectory current{folder.path};
  Bytes image = encodeImage(sampleStream());
  SampleFolder() { writeFileBytes(folder.path / "Backup.dat", image); }
};

TEST(Run, ChecksTheCommandLineBeforeOpeningTheImage) {
  SampleFolder sample;
  RunResult result = runWith("missing.dat");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, sjis("操作指定ありません: tarvolix -? でヘルプ\n"));
}

TEST(Run, ChoosesTheImageAndReportsOneThatCannotBeOpened) {
  SampleFolder sample;
  host::setEnvironmentVariable("TARVOLIX", nullptr);
  EXPECT_EQ(runWith("-e \\").status, 0);  // Backup.dat in the current directory

  host::setEnvironmentVariable("TARVOLIX", "other.dat");
  RunResult missing = runWith("-e \\");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "other.dat: " + host::errorText(ENOENT) + "\n");
  EXPECT_EQ(runWith("Backup.dat -e \\").status, 0);  // a name on the line comes first
  host::setEnvironmentVariable("TARVOLIX", nullptr);

  writeFileBytes("not-an-image.dat", bytesOf("hello"));
  RunResult refused = runWith("not-an-image.dat -e \\");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, sjis("バックアップファイルではありません\n"));
}

TEST(Run, ExistenceTestAnswersByStatusAloneAndLeavesTheImage) {
  SampleFolder sample;
  fs::file_time_type before = fs::last_write_time("Backup.dat");
  struct Case {
    const char* path;
    int status;
  };
  const Case cases[] = {{"\\", 0},
                        {"\"\\my documents\\\"", 0},
                        {"\"\\My Documents\"", 1},
                        {"\"\\My Documents\\MEMO.TXT\"", 0},
                        {"\\nothing", 1}};
  for (const Case& c : cases) {
    RunResult result = runWith(std::string("-e ") + c.path);
    EXPECT_EQ(result.status, c.status) << c.path;
    EXPECT_EQ(result.out + result.err, "") << c.path;
  }
  EXPECT_EQ(readFileBytes("Backup.dat"), sample.image);
  EXPECT_EQ(fs::last_write_time("Backup.dat"), before);
}

}  // namespace

}  // namespace tarvolix
