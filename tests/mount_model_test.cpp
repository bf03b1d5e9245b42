// The mounted folder's view of a table, without FUSE: which local names map to which image
// paths or are refused, which entries the folder leaves out, and what a writable mount's
// changes do to the table. The suite runs in a code page 932 locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "image/image_reader.h"
#include "image/stream_checkpoints.h"
#include "image_builder.h"
#include "test_support.h"
#include "tool/mount/model.h"
#include "tool/mount/names.h"

namespace tarvolix {

namespace {

using host::MountError;

TEST(MountNames, LocalPathsBecomeImagePathsOrAreRefused) {
  struct Case {
    std::string local;
    bool folder;
    MountError error;
    std::u16string path;
  };
  const std::string name258(258, 'a');
  const Case cases[] = {
      {"/", true, MountError::none, u"\\"},
      {"/A/b.txt", false, MountError::none, u"\\A\\b.txt"},
      {"/\x93\xfa\x8b\x4c", false, MountError::none, u"\\\u65E5\u8A18"},  // 日記 in code page 932
      {"/a\\b", false, MountError::invalid, u""},                         // the image's separator
      {"/\x81", false, MountError::invalid, u""},                         // half a character
      {"/" + name258, false, MountError::none, u"\\" + std::u16string(258, u'a')},
      {"/" + name258, true, MountError::nameTooLong, u""},  // the final backslash does not fit
      {"/" + name258 + "b", false, MountError::nameTooLong, u""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.local);
    std::u16string path;
    EXPECT_EQ(imagePathOf(test.local, test.folder, path), test.error);
    if (test.error == MountError::none) {
      EXPECT_EQ(path, test.path);
    }
  }
}

struct Mounted {
  Bytes bytes;
  Image image;
  std::optional<CheckpointedStream> stream;
  std::optional<MountModel> model;

  static int readAt(void* self, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                    std::size_t& got) {
    const Bytes& bytes = static_cast<Mounted*>(self)->bytes;
    got = offset >= bytes.size() ? 0 : std::min<std::size_t>(capacity, bytes.size() - offset);
    if (got > 0) std::memcpy(into, bytes.data() + offset, got);
    return 0;
  }

  Mounted(const Bytes& stream, bool writable) : bytes(encodeImage(stream)) {
    ByteSource source = memorySource(bytes);
    EXPECT_FALSE(loadImage(source, image).has_value());
    ByteSource again = memorySource(bytes);
    std::vector<StreamCheckpoint> checkpoints;
    EXPECT_FALSE(noteCheckpoints(again, image.header, std::nullopt, checkpoints, 16).has_value());
    this->stream.emplace(std::move(checkpoints), readAt, this);
    model.emplace(image, *this->stream, writable, ::testing::TempDir() + "mount-model");
  }

  std::vector<std::string> namesIn(std::string_view folder) {
    struct Names final : host::MountListing {
      std::vector<std::string> names;
      bool add(std::string_view name, const host::MountEntryInfo&) override {
        names.emplace_back(name);
        return true;
      }
    } listing;
    EXPECT_EQ(model->list(folder, listing), MountError::none);
    return listing.names;
  }
};

TEST(MountModel, NamesWithoutALocalFormOrTakenBeforeAreLeftOut) {
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .file(u"caf\u00E9.txt", bytesOf("no code page 932 form"))
      .folder(u"Dup")
      .file(u"inside.txt", bytesOf("goes with its folder"))
      .up()
      .file(u"DUP", bytesOf("the folder took the name"))
      .file(u"a/b", bytesOf("a local separator"))
      .file(u"kept.txt", bytesOf("shown"))
      .up()
      .registryKey(u"K", u"")
      .up();
  Mounted mounted(stream.bytes, false);
  std::vector<std::pair<std::u16string, std::u16string>> leftOut;
  for (const MountModel::LeftOut& out : mounted.model->leftOut()) {
    leftOut.emplace_back(out.path, out.takenBy);
  }
  // With the entry that takes the name, where it has a local form.
  EXPECT_EQ(mounted.model->leftOut()[1].withContents, false);
  EXPECT_EQ(leftOut, (std::vector<std::pair<std::u16string, std::u16string>>{
                         {u"\\caf\u00E9.txt", u""}, {u"\\DUP", u"\\Dup\\"}, {u"\\a/b", u""}}));
  EXPECT_EQ(mounted.namesIn("/"), (std::vector<std::string>{"Dup", "kept.txt"}));
  host::MountEntryInfo info;
  EXPECT_EQ(mounted.model->inspect("/dup", info), MountError::none);
  EXPECT_TRUE(info.folder);  // the first of the two, under A-Z folding
}

// An image may hold a path twice (under A-Z folding): the folder shows the first, as the
// image's lookups find it, names each later one with the first, and changes made through the
// folder leave the later ones as they are in the table the save writes.
TEST(MountModel, APathHeldTwiceShowsTheFirstAndKeepsTheOthers) {
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .file(u"a.txt", bytesOf("first"))
      .file(u"A.TXT", bytesOf("second"))
      .folder(u"d")
      .file(u"x", bytesOf("in the first d"))
      .up()
      .folder(u"D")
      .file(u"y", bytesOf("in the second D"))
      .up()
      .up()
      .registryKey(u"K", u"")
      .up();
  Mounted mounted(stream.bytes, true);
  MountModel& model = *mounted.model;
  std::vector<std::pair<std::u16string, std::u16string>> leftOut;
  for (const MountModel::LeftOut& out : model.leftOut())
    leftOut.emplace_back(out.path, out.takenBy);
  EXPECT_EQ(leftOut, (std::vector<std::pair<std::u16string, std::u16string>>{
                         {u"\\A.TXT", u"\\a.txt"}, {u"\\D\\", u"\\d\\"}}));
  EXPECT_EQ(mounted.namesIn("/"), (std::vector<std::string>{"a.txt", "d"}));
  // What the later folder holds has paths inside the first.
  EXPECT_EQ(mounted.namesIn("/D"), (std::vector<std::string>{"x", "y"}));
  std::uint8_t bytes[16];
  std::size_t got = 0;
  EXPECT_EQ(model.readFile("/A.TXT", 0, bytes, sizeof bytes, got), MountError::none);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), got), "first");

  const EntryTable& table = mounted.image.table;
  auto later = [&](std::u16string_view path) {
    for (std::size_t i = table.size(); i-- > 0;) {
      if (table[i].path == path) return i;
    }
    return table.size();
  };
  std::uint64_t secondOffset = table[later(u"\\A.TXT")].imageOffset;
  std::uint64_t handle = 0;
  ASSERT_EQ(model.open("/a.txt", true, handle), MountError::none);
  ASSERT_EQ(model.write(handle, 0, reinterpret_cast<const std::uint8_t*>("FIRST"), 5),
            MountError::none);
  model.release(handle);
  ASSERT_EQ(model.create("/d/z", handle), MountError::none);
  model.release(handle);
  ASSERT_EQ(model.remove("/D/x"), MountError::none);
  ASSERT_EQ(model.rename("/a.txt", "/moved.txt"), MountError::none);
  // The later entries are where they were, with their own contents from the image.
  ASSERT_LT(later(u"\\A.TXT"), table.size());
  const Entry& second = table[later(u"\\A.TXT")];
  EXPECT_EQ(second.origin, Origin::image);
  EXPECT_EQ(second.imageOffset, secondOffset);
  ASSERT_LT(later(u"\\D\\y"), table.size());
  EXPECT_EQ(table[later(u"\\D\\y")].origin, Origin::image);
  EXPECT_LT(later(u"\\D\\"), later(u"\\D\\y"));
  // With the first gone from that name, the later one is what the name finds.
  EXPECT_EQ(model.readFile("/a.txt", 0, bytes, sizeof bytes, got), MountError::none);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), got), "second");
  model.staging().removeAll();
}

TEST(MountModel, AReadOnlyMountRefusesEveryChange) {
  StreamBuilder stream;
  stream.start().folder(u"\\").file(u"a.txt", bytesOf("abc")).up().registryKey(u"K", u"").up();
  Mounted mounted(stream.bytes, false);
  MountModel& model = *mounted.model;
  std::uint64_t handle = 0;
  EXPECT_EQ(model.open("/a.txt", true, handle), MountError::readOnly);
  EXPECT_EQ(model.create("/b.txt", handle), MountError::readOnly);
  EXPECT_EQ(model.remove("/a.txt"), MountError::readOnly);
  EXPECT_EQ(model.rename("/a.txt", "/c.txt"), MountError::readOnly);
  EXPECT_EQ(model.setAttribute("/a.txt", MountModel::kAttributesName, "21"), MountError::readOnly);
  EXPECT_FALSE(model.changed());
  ASSERT_EQ(model.open("/A.TXT", false, handle), MountError::none);
  std::uint8_t bytes[8];
  std::size_t got = 0;
  EXPECT_EQ(model.read(handle, 1, bytes, sizeof bytes, got), MountError::none);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), got), "bc");
  // A read-only mount reads by path, with no open.
  EXPECT_EQ(model.readFile("/a.TXT", 2, bytes, sizeof bytes, got), MountError::none);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), got), "c");
  EXPECT_EQ(model.readFile("/b.txt", 0, bytes, sizeof bytes, got), MountError::notFound);
}

// A read-only mount does not lock the image: once the image file changes, no read comes from
// it any more, whether the file was opened before or is read by its path.
TEST(MountModel, NothingIsReadFromAnImageThatChangedBehindTheMount) {
  StreamBuilder stream;
  stream.start().folder(u"\\").file(u"a.txt", bytesOf("abc")).up().registryKey(u"K", u"").up();
  Mounted mounted(stream.bytes, false);
  MountModel& model = *mounted.model;
  TemporaryFolder folder;  // the test's own, removed with what it holds
  const std::string watched = (folder.path / "watched.dat").string();
  std::ofstream(watched, std::ios::binary) << "the image as mounted";
  host::File file;
  ASSERT_EQ(host::openForReading(watched, file).errorNumber(), 0);
  model.watchImage(file);
  std::uint64_t handle = 0;
  ASSERT_EQ(model.open("/a.txt", false, handle), MountError::none);
  std::uint8_t bytes[8];
  std::size_t got = 0;
  EXPECT_EQ(model.read(handle, 0, bytes, sizeof bytes, got), MountError::none);
  std::ofstream(watched, std::ios::binary | std::ios::app) << ", rewritten in place";
  EXPECT_EQ(model.read(handle, 0, bytes, sizeof bytes, got), MountError::io);
  EXPECT_EQ(model.readFile("/a.txt", 0, bytes, sizeof bytes, got), MountError::io);
  EXPECT_EQ(model.open("/a.txt", false, handle), MountError::io);
}

// Renaming moves an entry to the end of its new folder's run: a file that lay in the image
// before another now comes after it, and the save reads the image forwards only. Such a file
// is staged, so the table stays one the save accepts.
TEST(MountModel, ARenameKeepsTheTableSavable) {
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .folder(u"A")
      .file(u"first.txt", bytesOf("first"))
      .up()
      .folder(u"B")
      .file(u"second.txt", bytesOf("second"))
      .up()
      .up()
      .registryKey(u"K", u"")
      .up();
  Mounted mounted(stream.bytes, true);
  MountModel& model = *mounted.model;
  ASSERT_EQ(model.rename("/A/first.txt", "/B/moved.txt"), MountError::none);
  ASSERT_EQ(model.rename("/A", "/B/A"), MountError::none);
  EXPECT_EQ(model.rename("/B", "/B/A/inside"), MountError::invalid);
  EXPECT_EQ(mounted.namesIn("/B"), (std::vector<std::string>{"second.txt", "moved.txt", "A"}));
  const EntryTable& table = mounted.image.table;
  std::uint64_t reached = 0;
  for (const Entry& entry : table) {
    if (!entry.isFile() || entry.origin != Origin::image) continue;
    EXPECT_GE(entry.imageOffset, reached);
    reached = entry.imageOffset;
  }
  model.staging().removeAll();
}

// Lookups go through an index of the table: after every change, each path names what the
// table now holds there, under A-Z folding, and nothing else.
TEST(MountModel, LookupsFollowEveryChange) {
  StreamBuilder stream;
  stream.start()
      .folder(u"\\")
      .folder(u"A")
      .file(u"a.txt", bytesOf("a"))
      .up()
      .file(u"b.txt", bytesOf("b"))
      .up()
      .registryKey(u"K", u"")
      .up();
  Mounted mounted(stream.bytes, true);
  MountModel& model = *mounted.model;
  // After each step, each path is found as a file (f), a folder (d) or not at all (-).
  auto expect = [&](std::initializer_list<std::pair<const char*, char>> paths) {
    for (const auto& [path, kind] : paths) {
      SCOPED_TRACE(path);
      host::MountEntryInfo info;
      MountError error = model.inspect(path, info);
      if (kind == '-') {
        EXPECT_EQ(error, MountError::notFound);
      } else {
        EXPECT_EQ(error, MountError::none);
        EXPECT_EQ(info.folder, kind == 'd');
      }
    }
  };
  std::uint64_t handle = 0;
  ASSERT_EQ(model.create("/A/new.txt", handle), MountError::none);
  model.release(handle);
  expect({{"/a/NEW.TXT", 'f'}, {"/A/a.txt", 'f'}, {"/b.txt", 'f'}});
  ASSERT_EQ(model.rename("/b.txt", "/A/c.txt"), MountError::none);
  expect({{"/b.txt", '-'}, {"/A/C.txt", 'f'}, {"/A/new.txt", 'f'}});
  ASSERT_EQ(model.remove("/A/a.txt"), MountError::none);
  expect({{"/A/a.txt", '-'}, {"/A/c.txt", 'f'}});
  ASSERT_EQ(model.makeFolder("/D"), MountError::none);
  ASSERT_EQ(model.rename("/A", "/d/A"), MountError::none);
  expect(
      {{"/A", '-'}, {"/A/c.txt", '-'}, {"/D/a", 'd'}, {"/D/A/c.txt", 'f'}, {"/D/A/new.txt", 'f'}});
  ASSERT_EQ(model.rename("/D/A/c.txt", "/D/A/new.txt"), MountError::none);  // replaces it
  expect({{"/D/A/c.txt", '-'}, {"/D/A/new.txt", 'f'}});
  ASSERT_EQ(model.makeFolder("/b.txt"), MountError::none);  // the old file's name, now a folder
  expect({{"/b.txt", 'd'}});
  ASSERT_EQ(model.removeFolder("/b.txt"), MountError::none);
  expect({{"/b.txt", '-'}, {"/D", 'd'}});
  EXPECT_EQ(mounted.namesIn("/D/A"), (std::vector<std::string>{"new.txt"}));
  model.staging().removeAll();
}

// A new entry's name must be one the handheld's file system can hold, as for --add; names the
// image already holds stay reachable.
TEST(MountModel, ANewNameTheHandheldCannotHoldIsRefused) {
  StreamBuilder stream;
  stream.start().folder(u"\\").file(u"a.txt", bytesOf("abc")).file(u"q?", bytesOf("held")).up();
  stream.registryKey(u"K", u"").up();
  Mounted mounted(stream.bytes, true);
  MountModel& model = *mounted.model;
  for (const char* name : {"/a:b", "/star*", "/q?x", "/lt<", "/pipe|", "/quote\"", "/dot.",
                           "/space ", "/CON", "/nul.txt", "/tab\there"}) {
    SCOPED_TRACE(name);
    std::uint64_t handle = 0;
    EXPECT_EQ(model.create(name, handle), MountError::invalid);
    EXPECT_EQ(model.makeFolder(name), MountError::invalid);
    EXPECT_EQ(model.rename("/a.txt", name), MountError::invalid);
  }
  EXPECT_FALSE(model.changed());
  std::uint64_t handle = 0;
  EXPECT_EQ(model.open("/q?", false, handle), MountError::none);
  EXPECT_EQ(model.rename("/q?", "/fine.txt"), MountError::none);
  model.staging().removeAll();
}

}  // namespace

}  // namespace tarvolix
