// --extract writes the files of a folder a few at a time: every file is checked and put in
// place in table order exactly as one written alone, with the same messages in the same order
// in every run, whatever stands in the local folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command_runs.h"
#include "test_support.h"

namespace tarvolix {

namespace {

namespace fs = std::filesystem;

std::string contentsOf(int i) {
  return "file " + std::to_string(i) + std::string(static_cast<std::size_t>(i * 37), 'x');
}

std::u16string fileName(int i) {
  std::u16string name = u"f";
  for (char digit : std::to_string(i)) name += static_cast<char16_t>(digit);
  return name;
}

// The root holding 60 files, a file of the image's own name among them and the 45th twice;
// the local folder has every third of them already, a folder where the 30th goes and the
// image under its name.
Bytes manyFilesImage() {
  StreamBuilder stream;
  stream.start().folder(u"\\");
  for (int i = 0; i < 60; ++i) {
    stream.file(fileName(i), bytesOf(contentsOf(i)));
    if (i == 40) stream.file(u"Backup.dat", bytesOf("not the image"));
    if (i == 50) stream.file(u"f45", bytesOf("the later f45"));
  }
  stream.up().database(u"DB");
  return encodeImage(stream.bytes);
}

TEST(ExtractAhead, EveryFileOfAFolderIsCheckedAndPlacedInTableOrder) {
  ImageFolder image(manyFilesImage());
  for (bool overwrite : {false, true}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(overwrite ? "--overwrite" : "keeping") + ", round " +
                   std::to_string(round));
      fs::remove_all("out");
      fs::create_directory("out");
      for (int i = 1; i < 60; i += 3) {
        writeFileBytes(fs::path("out") / fs::path(fileName(i)), bytesOf("old"));
      }
      fs::create_directory("out/f30");
      fs::create_hard_link("Backup.dat", "out/Backup.dat");
      RunResult run =
          image.run(std::string("--extract \\ out") + (overwrite ? " --overwrite" : ""));
      EXPECT_EQ(run.status, 2);
      std::string expected;
      for (int i = 0; i < 60; ++i) {
        if (!overwrite && i % 3 == 1) {
          expected += sjis("既にあるファイルは上書きしません: ");
          expected += "\\f" + std::to_string(i) + "\n";
        }
        if (i == 30) {
          expected += sjis("同名のフォルダがあります: ");
          expected += "\\f30\n";
        }
        if (i == 40) {
          expected += sjis("バックアップファイル自身は上書きしません: ");
          expected += "\\Backup.dat\n";
        }
        if (i == 50) {
          expected += sjis("同じパスが二つあるので後のものは書きません: ");
          expected += "\\f45, \\f45\n";
        }
      }
      EXPECT_EQ(run.err, expected);
      for (int i = 0; i < 60; ++i) {
        if (i == 30) continue;
        std::string contents = contentsOf(i);
        if (!overwrite && i % 3 == 1) contents = "old";
        EXPECT_EQ(readFileBytes(fs::path("out") / fs::path(fileName(i))), bytesOf(contents)) << i;
      }
      EXPECT_TRUE(fs::is_directory("out/f30"));
      EXPECT_TRUE(fs::equivalent("out/Backup.dat", "Backup.dat"));
      // Nothing else: no file of a temporary name left.
      int names = 0;
      for ([[maybe_unused]] const auto& entry : fs::directory_iterator("out")) ++names;
      EXPECT_EQ(names, 61);
      image.expectUntouched();
    }
  }
}

}  // namespace

}  // namespace tarvolix
