// The image at its limits: the most entries, paths of exactly 259 units, deep nesting, names
// at their longest, contents that compress as far as the codec allows, and size fields that lie.
#include <gtest/gtest.h>

#include <algorithm>

#include "command_runs.h"
#include "host/clock.h"
#include "tool/image_file.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

// Saves and loads again; the table, tail and header must come back unchanged.
void expectRoundTrip(const Image& image, const char* label) {
  Bytes saved = saveToBytes(image);
  Image again = reloaded(saved);
  EXPECT_EQ(describe(again.table), describe(image.table)) << label;
  EXPECT_EQ(again.tail.bytes, image.tail.bytes) << label;
  EXPECT_EQ(again.header, image.header) << label;
  // Saving what was reloaded must give the same bytes again, so repeated saves do not alter a
  // file.
  EXPECT_EQ(saveToBytes(again), saved) << label;
}

// 129 nested folders a\ make a folder path of 259 units; 128 leave room for a file f.
Bytes deepImage() {
  StreamBuilder deep;
  deep.start().folder(u"\\");
  for (int level = 0; level < 129; ++level) {
    deep.folder(u"a");
    // Level 127 is the 128th folder, with a path of 1 + 2 * 128 = 257 units, so the file's path
    // has 258.
    if (level == 127) deep.file(u"f", bytesOf("deep"));
  }
  // One Up for each of the 129 folders and one for the root.
  for (int level = 0; level < 130; ++level) deep.up();
  deep.database(u"db");
  return encodeImage(deep.bytes);
}

std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Limits, ATableOf1001EntriesListsAndRoundTrips) {
  // The root, one folder and 999 files make 1,001 entries, the most a table can hold.
  Lines lines = {"\\", "\\Folder\\"};
  for (int i = 0; i < 999; ++i) lines.push_back("\\Folder\\f" + std::to_string(i) + " 20 x");
  ImageFolder image(imageOf(lines));
  RunResult brief = image.run("-t");
  EXPECT_EQ(brief.status, 0);
  EXPECT_EQ(lineCount(brief.out), 1001u);
  RunResult detailed = image.run("-v");
  EXPECT_EQ(detailed.status, 0);
  EXPECT_EQ(lineCount(detailed.out), 2 * 1001 + 3u);  // two lines an entry, three for the tail
  Image loaded = reloaded(image.original);
  ASSERT_EQ(loaded.table.size(), 1001u);
  expectRoundTrip(loaded, "1,001 entries");
  image.expectUntouched();
}

TEST(Limits, CommandsTakePathsOf259UnitsAndRefuse260) {
  // 1 + 200 + 1 = 202 units, which leaves 57 for the file name.
  const std::string folder = "\\" + std::string(200, 'd') + "\\";
  const std::string name = std::string(57, 'n');  // the file's path: 259 units
  const std::string path = folder + name;
  const Lines lines = {"\\", folder, path + " 20 old"};
  {
    ImageFolder image(imageOf(lines));
    EXPECT_EQ(image.run("-e " + path).status, 0);
    expectSilentSuccess(image.run("-x " + path));
    // The file is extracted under its bare name into the current folder, and -c below picks up the
    // new contents from there.
    EXPECT_EQ(readFileBytes(name), bytesOf("old"));
    writeFileBytes(name, bytesOf("new"));
    // Read before the command runs, so that a time stamp set by it cannot be earlier.
    FileTime before = host::currentFileTime();
    expectSilentSuccess(image.run("-c " + path));
    image.expectImage({"\\", folder, path + " 20 new now"}, before);
    expectSilentSuccess(image.run("-d " + path));
    image.expectImage({"\\", folder}, 0);
  }
  for (const char* command : {"-e ", "-c ", "-x ", "-d ", "-m "}) {
    // One more letter makes 260 units, and each command refuses the argument with status 2.
    expectRefused(command + path + "n", lines, 2, "エラー: 引数が長すぎます\n");
  }
}

TEST(Limits, DeeplyNestedFoldersListAndGoAsOne) {
  ImageFolder image(deepImage());
  RunResult listing = image.run("-t");
  EXPECT_EQ(listing.status, 0);
  // The root, 129 folders and one file.
  EXPECT_EQ(lineCount(listing.out), 131u);
  std::string deepest = "\\";
  for (int level = 0; level < 129; ++level) deepest += "a\\";
  EXPECT_EQ(image.run("-e " + deepest).status, 0);
  // Named without its closing backslash, the outermost folder goes with everything nested in it,
  // leaving only the root.
  expectSilentSuccess(image.run("-rf \\a"));
  EXPECT_EQ(describe(reloaded(readFileBytes("Backup.dat")).table), "D \\\n");
}

TEST(Limits, PathsOfExactly259UnitsLoadAndRoundTrip) {
  // Each long path reaches 259 in its own way: 1 + 258 for the file, 1 + 257 + 1 for the folder
  // with its backslash, and 1 + 255 + 1 + 2 for the file "xy" inside a folder.
  StreamBuilder longNames;
  longNames.start()
      .folder(u"\\")
      .file(std::u16string(258, u'n'), bytesOf("1"))
      .folder(std::u16string(257, u'd'))
      .up()
      .folder(std::u16string(255, u'e'))
      .file(u"xy", {})
      .up()
      .up()
      .registryKey(u"HKLM", u"")
      .up();

  struct Case {
    const char* label;
    Bytes image;
    std::size_t entries;
  };
  const Case cases[] = {{"129 levels of folders", deepImage(), 131},
                        {"longest names", encodeImage(longNames.bytes), 5}};
  for (const Case& c : cases) {
    Image image = reloaded(c.image);
    ASSERT_EQ(image.table.size(), c.entries) << c.label;
    std::size_t longest = 0;
    for (const Entry& entry : image.table) longest = std::max(longest, entry.path.size());
    // Guards the test itself: if a fixture fell short of the limit, the round trip would prove
    // nothing about it.
    EXPECT_EQ(longest, 259u) << c.label;
    expectRoundTrip(image, c.label);
  }
}

TEST(Limits, ContentsCompressedAsFarAsTheCodecAllowsLoad) {
  // Runs of zeros take 2 bytes per 128: the densest the stream can be.
  StreamBuilder stream;
  stream.start().folder(u"\\").file(u"zeros.bin", Bytes(1000000, 0)).up().database(u"db");
  Bytes encoded = encodeImage(stream.bytes);
  // A million zeros need 7,813 runs of 2 bytes, or 15,626 bytes. The bound allows 16,666 beyond
  // the header, which leaves about 1,000 for the other records, and confirms that the image really
  // is this dense.
  ASSERT_LT(encoded.size(), 784u + 1000000 / 60);
  Image image = reloaded(encoded);
  ASSERT_EQ(image.table.size(), 2u);
  EXPECT_EQ(image.table[1].size, 1000000);
  expectRoundTrip(image, "zeros");
}

// Goes through readImageFile and a file on disk. The size is the largest positive 32-bit value
// with only 16 bytes behind it, so the load must stop with an end of data refusal.
TEST(Limits, ASizeFieldBeyondTheFileIsRefusedAsCutOff) {
  TemporaryFolder folder;
  StreamBuilder stream;
  stream.start().folder(u"\\").fileHead(u"f", 0x20, kZeroTimes);
  stream.u32(0x7FFFFFFF).raw(bytesOf("only a few bytes"));
  writeFileBytes(folder.path / "Backup.dat", encodeImage(stream.bytes));
  Image image;
  std::optional<Stop> stop = readImageFile((folder.path / "Backup.dat").string(), image);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->status, 2);
  EXPECT_EQ(messages::textOf(*stop), sjis("EOFかエラーが発生\n"));
}

}  // namespace

}  // namespace tarvolix
