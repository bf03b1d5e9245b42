// The shipped sample image is exactly what the generator writes, and holds what the
// README promises: folders two levels deep, text, empty and Japanese-named files.
#include <gtest/gtest.h>

#include "test_support.h"

namespace tarvolix {

namespace {

const std::filesystem::path kSample = sourceFile("examples/Backup.dat");

TEST(SampleImage, MatchesTheGenerator) {
  EXPECT_EQ(readFileBytes(kSample), encodeImage(sampleStream()))
      << "regenerate it with: build/make_sample examples/Backup.dat";
}

TEST(SampleImage, HoldsTheDescribedTree) {
  Image image = reloaded(readFileBytes(kSample));
  std::vector<std::u16string> paths;
  for (const Entry& entry : image.table) paths.push_back(entry.path);
  EXPECT_EQ(paths, (std::vector<std::u16string>{
                       u"\\", u"\\My Documents\\", u"\\My Documents\\memo.txt",
                       u"\\My Documents\\empty.txt", u"\\My Documents\\日記.txt",
                       u"\\My Documents\\Photos\\", u"\\My Documents\\Photos\\blank.bmp",
                       u"\\Windows\\", u"\\Windows\\readme.txt"}));
}

}  // namespace

}  // namespace tarvolix
