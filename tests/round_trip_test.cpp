// A round trip keeps everything: --extract of an image and --add of what it wrote give back
// the same tree, every attribute bit, stamp and place; a file added back unchanged without
// its record keeps what the image knows of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "command_runs.h"
#include "host/clock.h"
#include "host/local_tree.h"
#include "host/recorded_attributes.h"

namespace tarvolix {

namespace {

namespace fs = std::filesystem;

// Stamps of 1990 to 1999, each with a fraction down to 100 ns.
constexpr std::array<FileTime, 3> kStamps1990 = {121130604001234567, 124285932007654321,
                                                 125474076009999999};
constexpr std::array<FileTime, 3> kStamps1999 = {125707284000000001, 121130604000000009,
                                                 123000000000000000};

// Every bit of the attributes, in the sample's patterns and others, in folders whose order no
// sort by name gives, with a sparse-looking file among them.
Bytes everyBitImage() {
  Bytes zeros(70000, 0);
  zeros.push_back(7);
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .file(u"zebra.txt", bytesOf("z"), 0x00000007, kStamps1990)
      .folder(u"Sub")
      .file(u"b", {}, 0x00000021, kStamps1999)
      .file(u"A", bytesOf("all bits"), 0xFFFFFFFF, kStamps1990)
      .up()
      .file(u"alpha.bin", zeros, 0x80000020, kStamps1999)
      .file(u"high", bytesOf("h"), 0x7FFF0000, kStamps1990)
      .up()
      .database(u"DB");
  return encodeImage(stream.bytes);
}

bool recordsAreKept(const RunResult& extracted) {
  return extracted.err.find(sjis("注意: ")) == std::string::npos;
}

constexpr const char* kNoRecordsHere =
    "the temporary folder's file system keeps no user extended attributes";

// --extract of the whole image into ./out, which must succeed; false where the file system
// keeps no records of the attributes.
bool extractedWithRecords(ImageFolder& image) {
  fs::create_directory("out");
  RunResult extracted = image.run("--extract \\ out");
  if (!recordsAreKept(extracted)) return false;
  expectSilentSuccess(extracted);
  return true;
}

TEST(RoundTrip, ExtractThenAddGivesBackEveryBitStampAndPlace) {
  if (windowsHost()) {
    GTEST_SKIP() << "on Windows the file system keeps four of the attribute bits and the "
                    "creation time itself, and nothing records the places";
  }
  for (bool sample : {true, false}) {
    SCOPED_TRACE(sample ? "the sample" : "every bit");
    Bytes original = sample ? readFileBytes(sourceFile("examples/Backup.dat")) : everyBitImage();
    ImageFolder image(original);
    if (!extractedWithRecords(image)) GTEST_SKIP() << kNoRecordsHere;
    writeFileBytes("copy.dat", imageOf({"\\"}));
    expectSilentSuccess(image.run("copy.dat --add out/. \\"));

    Image before = reloaded(original);
    Image after = reloaded(readFileBytes("copy.dat"));
    EXPECT_EQ(describe(after.table), describe(before.table));
    EXPECT_EQ(image.run("copy.dat -l").out, image.run("-l").out);
  }
}

// What --extract records is one attribute a file, and --add reads back that form and the
// earlier one of three attributes alike.
TEST(RoundTrip, AddTakesBackTheRecordsOfEitherForm) {
  if (!host::attributesAreRecorded()) {
    GTEST_SKIP() << "on Windows the file system keeps four of the attribute bits and the "
                    "creation time itself, and nothing records the places";
  }
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .folder(u"in")
      .file(u"zebra.txt", bytesOf("z"), 0x80000027, kStamps1990)
      .file(u"alpha.txt", bytesOf("a"), 0x00000021, kStamps1999)
      .up()
      .up()
      .database(u"DB");
  Bytes original = encodeImage(stream.bytes);
  ImageFolder image(original);
  if (!extractedWithRecords(image)) GTEST_SKIP() << kNoRecordsHere;
  host::LocalFolder in;
  ASSERT_TRUE(host::openLocalFolder("out/in", in).ok());
  struct Written {
    std::u16string name;
    std::uint32_t attributes;
    FileTime creation;
    std::uint32_t place;
  };
  const Written written[] = {{u"zebra.txt", 0x80000027, kStamps1990[0], 0},
                             {u"alpha.txt", 0x00000021, kStamps1999[0], 1}};
  for (const Written& w : written) {
    host::File file;
    ASSERT_TRUE(host::openLocalFileForReading(in, w.name, file).ok());
    std::string value;
    ASSERT_TRUE(host::userAttribute(file, host::kRecordName, value).ok());
    EXPECT_EQ(value, host::fileRecordText({w.attributes, w.creation}, w.place));
    EXPECT_FALSE(host::userAttribute(file, host::kEarlierAttributesName, value).ok());
  }

  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "the earlier form" : "the current form");
    // Files of the same bytes written anew, with the records made by hand.
    fs::remove_all("tree");
    fs::create_directories("tree/in");
    host::LocalFolder tree;
    ASSERT_TRUE(host::openLocalFolder("tree/in", tree).ok());
    ASSERT_TRUE(host::setUserAttribute(tree, earlier ? host::kEarlierPlaceName : host::kRecordName,
                                       host::folderRecordText(0))
                    .ok());
    for (const Written& w : written) {
      fs::path local = fs::path("tree/in") / (w.place == 0 ? "zebra.txt" : "alpha.txt");
      writeFileBytes(local, w.place == 0 ? bytesOf("z") : bytesOf("a"));
      if ((w.attributes & 0x01) != 0)
        fs::permissions(local, fs::perms::owner_write, fs::perm_options::remove);
      host::File file;
      ASSERT_TRUE(host::openLocalFileForReading(tree, w.name, file).ok());
      auto set = [&](const char* name, std::string text) {
        ASSERT_TRUE(host::setUserAttribute(file, name, text).ok()) << name;
      };
      if (earlier) {
        std::string record = host::fileRecordText({w.attributes, w.creation}, w.place);
        set(host::kEarlierAttributesName, record.substr(0, 8));
        set(host::kEarlierCreatedName, record.substr(9, 16));
        set(host::kEarlierPlaceName, record.substr(26, 8));
      } else {
        set(host::kRecordName, host::fileRecordText({w.attributes, w.creation}, w.place));
      }
    }
    writeFileBytes("copy.dat", imageOf({"\\"}));
    expectSilentSuccess(image.run("copy.dat --add tree/. \\"));
    Image after = reloaded(readFileBytes("copy.dat"));
    ASSERT_EQ(after.table.size(), 4u);
    for (std::size_t i = 0; i < 2; ++i) {
      const Entry& entry = after.table[2 + i];
      EXPECT_EQ(entry.path, u"\\in\\" + written[i].name);
      EXPECT_EQ(entry.attributes, written[i].attributes);
      EXPECT_EQ(entry.times[0], written[i].creation);
    }
  }
}

TEST(RoundTrip, LongRunsOfZerosComeOutOfExtractAndXAsTheSameBytes) {
  // Runs of zeros long enough for holes on every host, inside a file, at its start and at
  // its end (where the file must still be ended after the hole), and a file of zeros alone.
  Bytes inside = bytesOf("head");
  inside.insert(inside.end(), 300000, 0);
  inside.push_back(9);
  Bytes atStart(200000, 0);
  atStart.push_back(1);
  Bytes atEnd = bytesOf("tail comes first");
  atEnd.insert(atEnd.end(), 250001, 0);
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .file(u"inside.bin", inside)
      .file(u"start.bin", atStart)
      .file(u"end.bin", atEnd)
      .file(u"zeros.bin", Bytes(1 << 20, 0))
      .up()
      .database(u"DB");
  ImageFolder image(encodeImage(stream.bytes));
  fs::create_directory("out");
  RunResult extracted = image.run("--extract \\ out");
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(readFileBytes("out/inside.bin"), inside);
  EXPECT_EQ(readFileBytes("out/start.bin"), atStart);
  EXPECT_EQ(readFileBytes("out/end.bin"), atEnd);
  EXPECT_EQ(readFileBytes("out/zeros.bin"), Bytes(1 << 20, 0));
  // -x writes its file the same way.
  for (const char* name : {"inside.bin", "end.bin"}) {
    RunResult copied = image.run(std::string("-x \\") + name);
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(readFileBytes(name), readFileBytes(fs::path("out") / name)) << name;
  }
}

TEST(RoundTrip, AFileAddedBackUnchangedKeepsItsStoredAttributesAndCreation) {
  struct Case {
    const char* what;
    const char* local;  // the local file's contents
    bool kept;          // the stored attributes and creation stamp stay
  };
  const Case cases[] = {
      {"the same bytes", "stored bytes", true},
      {"other bytes of the same length", "STORED BYTES", false},
      {"other bytes", "more than the stored bytes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamBuilder stream;
    stream.start()
        .folder(u"\\")
        .folder(u"in")
        .file(u"a.txt", bytesOf("stored bytes"), 0x80000027, kStamps1990)
        .up()
        .up()
        .database(u"DB");
    ImageFolder image(encodeImage(stream.bytes));
    // Written by another program: nothing recorded with it.
    fs::create_directory("in");
    writeFileBytes("in/a.txt", bytesOf(c.local));
    FileTime before = host::currentFileTime();
    expectSilentSuccess(image.run("--add in"));
    Image after = reloaded(readFileBytes("Backup.dat"));
    std::optional<std::size_t> file = after.table.findFile(u"\\in\\a.txt");
    ASSERT_TRUE(file.has_value());
    const Entry& entry = after.table[*file];
    EXPECT_EQ(entry.size, static_cast<std::int32_t>(std::string_view(c.local).size()));
    if (c.kept) {
      EXPECT_EQ(entry.attributes, 0x80000027u);
      EXPECT_EQ(entry.times[0], kStamps1990[0]);
    } else {
      EXPECT_EQ(entry.attributes, 0x20u);
      EXPECT_NE(entry.times[0], kStamps1990[0]);
    }
    // The other two stamps are the local file's own, as for any file added.
    EXPECT_GE(entry.times[2] + 20000000, before);
  }
}

}  // namespace

}  // namespace tarvolix
