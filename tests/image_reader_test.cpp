// Loading images: every refusal of a malformed image, a read error, the entry limit, the
// folder path rules and the contents kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "image/byte_stream.h"
#include "image/image_reader.h"
#include "image/paths.h"
#include "test_support.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

// Leaves the root folder open after a Start record, so whatever a test appends lands in the root
// until an up() closes it.
StreamBuilder rootWith() {
  StreamBuilder stream;
  stream.start().folder(u"\\");
  return stream;
}

// The root and a file record up to its size field.
StreamBuilder fileUpToItsSize() {
  // The next four bytes a caller adds are read as the size, which lets each case give a bad size
  // or cut the field short.
  StreamBuilder stream = rootWith();
  stream.fileHead(u"f", 0x20, kZeroTimes);
  return stream;
}

// Takes the builder by value, so the caller's stream stays as it was. The single up() closes one
// folder, which is enough when only the root is open; the streams that leave more open here are
// refused before their tail is reached.
Bytes withTail(StreamBuilder stream) {
  return stream.up().database(u"db").bytes;
}

// File offset just after `decoded` bytes of a literally encoded stream.
std::uint64_t literalOffset(std::size_t decoded) {
  // The header takes 784 bytes, and a literal encoding adds one control byte for each started
  // group of 128. After 128 decoded bytes the offset is 784 + 128 + 1 = 913, after 129 it is 784 +
  // 129 + 2 = 915.
  return 784 + decoded + (decoded + 127) / 128;
}

// Folds both outcomes into one string, so a test compares status and text at once. The result is
// never empty, which the use of back() below relies on.
std::string loadMessage(const Bytes& image) {
  Image model;
  std::optional<Stop> stop = loadFromBytes(image, model);
  if (!stop) return "loaded";
  return std::to_string(stop->status) + " " + messages::textOf(*stop);
}

std::string refusal(const char* utf8) {
  return "2 " + sjis(utf8);
}

// The format must hold exactly one %llx and no other conversion. The cast is needed because
// std::uint64_t need not be the type that %llx reads.
std::string positioned(const char* utf8Format, std::uint64_t position) {
  char text[128];
  std::snprintf(text, sizeof text, utf8Format, static_cast<unsigned long long>(position));
  return refusal(text);
}

// Each stream is well formed up to its first defect, so the message shows which check stopped the
// load.
TEST(LoadImage, RefusesMalformedImages) {
  ImageHeader rawHeader = makeHeader();
  Bytes header(rawHeader.begin(), rawHeader.end());
  Bytes wrongSignature = header;
  wrongSignature[6] = 'A';
  // Twenty bytes get past the signature check but fall short of the 784-byte header, so the
  // refusal changes from "not a backup file" to end of data.
  Bytes signatureOnly(header.begin(), header.begin() + 20);

  // An unknown record's name is read before the refusal, so the position lies after the name.
  // Start takes 6 bytes, the root folder 8 and this record 10, which gives 784 + 24 + 1 = 809,
  // shown as 329 in hexadecimal.
  StreamBuilder unknown = rootWith();
  unknown.code(0x42).name(u"xy");
  std::size_t afterUnknownName = unknown.bytes.size();

  StreamBuilder subkeyFirst = rootWith();
  // up() closes the root first, so the subkey arrives where the tail is due, with no key open to
  // hold it.
  subkeyFirst.up().registrySubkey(u"k", u"");
  std::size_t afterSubkeyName = subkeyFirst.bytes.size() - 2;  // its second string is not read

  StreamBuilder negativeName = rootWith();
  // As a signed 16-bit count 0xFFFF is -1. The refusal comes straight after the count, before any
  // unit of the name.
  negativeName.code(RecordCode::file).u16(0xFFFF);
  StreamBuilder longName = rootWith();
  longName.folder(std::u16string(260, u'n'));
  StreamBuilder longPath = rootWith();
  // The path has 1 + 200 + 1 + 58 = 260 units, one too many, although neither name is too long by
  // itself.
  longPath.folder(std::u16string(200, u'a')).file(std::u16string(58, u'b'), {});
  StreamBuilder negativeSize = fileUpToItsSize();
  // The sign bit makes this a negative 32-bit size, refused at the position just after the field.
  negativeSize.u32(0x80000000);
  StreamBuilder sizeCut = fileUpToItsSize();
  sizeCut.raw({0x05, 0x00});
  StreamBuilder contentsCut = fileUpToItsSize();
  contentsCut.u32(100).raw(Bytes(10, 1));
  StreamBuilder sizeBeyondInput = fileUpToItsSize();
  // Still positive as a signed 32-bit number, so it is not refused as negative; the load has to
  // run out of data instead.
  sizeBeyondInput.u32(0x7FFFFFF0).raw(Bytes(9, 1));
  StreamBuilder countCut = rootWith();
  countCut.code(RecordCode::folder).raw({0x01});
  StreamBuilder unknownCut = rootWith();
  // The count promises five units and one follows. The unknown code still wins over the end of
  // data, and the position is where the input stopped.
  unknownCut.code(0x77).u16(5).raw({0x00, 0x00});
  StreamBuilder codeCut = rootWith();
  // Two of the four bytes of an Up record, so the code itself is incomplete.
  codeCut.raw({0xFF, 0xFF});

  // Cases that check an exact position are encoded literally, because literalOffset holds for that
  // encoding alone.
  struct Case {
    const char* label;
    Bytes image;
    std::string expected;
  };
  const Case cases[] = {
      {"shorter than the signature", Bytes(header.begin(), header.begin() + 13),
       refusal("バックアップファイルではありません\n")},
      {"wrong signature", wrongSignature, refusal("バックアップファイルではありません\n")},
      {"ends inside the header", signatureOnly, refusal("EOFかエラーが発生\n")},
      {"header only", header, refusal("EOFかエラーが発生\n")},
      {"no tail", encodeImage(rootWith().up().bytes), refusal("EOFかエラーが発生\n")},
      {"unknown code", encodeImageLiterally(unknown.bytes),
       positioned("不明なタイプ:00000042 (位置 %llx)\n", literalOffset(afterUnknownName))},
      {"subkey before any key", encodeImageLiterally(subkeyFirst.bytes),
       positioned("不明なタイプ:00000201 (位置 %llx)\n", literalOffset(afterSubkeyName))},
      {"unknown code, name cut short", encodeImageLiterally(unknownCut.bytes),
       positioned("不明なタイプ:00000077 (位置 %llx)\n", literalOffset(unknownCut.bytes.size()))},
      {"negative name count", encodeImageLiterally(negativeName.bytes),
       positioned("不正なデータ (位置 %llx)\n", literalOffset(negativeName.bytes.size()))},
      {"name of 260 units", encodeImage(withTail(longName)), "2 " + sjis("不正なデータ (位置 ")},
      {"path of 260 units", encodeImage(withTail(longPath)), "2 " + sjis("不正なデータ (位置 ")},
      {"negative size", encodeImageLiterally(negativeSize.bytes),
       positioned("不正なデータ (位置 %llx)\n", literalOffset(negativeSize.bytes.size()))},
      {"size cut off", encodeImage(sizeCut.bytes), refusal("EOFかエラーが発生\n")},
      {"contents cut off", encodeImage(contentsCut.bytes), refusal("EOFかエラーが発生\n")},
      {"size far beyond the input", encodeImage(sizeBeyondInput.bytes),
       refusal("EOFかエラーが発生\n")},
      {"name count cut off", encodeImage(countCut.bytes), refusal("EOFかエラーが発生\n")},
      {"record code cut off", encodeImage(codeCut.bytes), refusal("EOFかエラーが発生\n")},
  };
  for (const Case& c : cases) {
    std::string message = loadMessage(c.image);
    // Messages whose position depends on the encoder are compared up to the position.
    EXPECT_EQ(message.substr(0, c.expected.size()), c.expected) << c.label;
    // Covers the end of messages compared only by their beginning, and fails for an image that
    // loaded after all.
    EXPECT_EQ(message.back(), '\n') << c.label;
  }
}

// Streams cut in the tree part (inside a file's contents, and inside a record head whose
// size is far beyond the input) and in the tail.
struct CutFixture {
  const char* label;
  Bytes stream;
  std::size_t tailStart;  // where the tail begins in the stream; its size when there is none
};

// All three streams begin with the same Start, root, Docs and a.txt records, so one expected
// listing serves them all.
std::vector<CutFixture> cutFixtures() {
  StreamBuilder tree;
  tree.start().folder(u"\\").folder(u"Docs").file(u"a.txt", bytesOf("alpha"));
  StreamBuilder contents = tree;
  // The record head is complete but only 10 of its 100 bytes follow. The expected listing has no
  // b.txt: a file whose contents are cut is dropped.
  contents.fileHead(u"b.txt", 0x20, kZeroTimes).u32(100).raw(Bytes(10, 7));
  StreamBuilder hugeSize = tree;
  hugeSize.fileHead(u"b.txt", 0x20, kZeroTimes).u32(0x7FFFFFF0);
  StreamBuilder tail = tree;
  // Closes Docs and the root, so that the tail begins right after the second Up record.
  tail.up().up();
  std::size_t tailStart = tail.bytes.size();
  // A value of 40 bytes, of which 20 come before the cut.
  tail.registryKey(u"HKLM", u"").code(RecordCode::registryValue).name(u"v").u32(3).u32(40);
  tail.raw(Bytes(20, 9));
  return {{"cut in a file's contents", contents.bytes, contents.bytes.size()},
          {"cut after a size beyond the input", hugeSize.bytes, hugeSize.bytes.size()},
          {"cut in the tail", tail.bytes, tailStart}};
}

// A load that meets a cut succeeds and records it in cutAt, keeping the complete entries and as
// much of the tail as could be decoded. Running out of data where a control byte is due is not a
// cut: it is an error within the tree and the normal end within the tail.
TEST(LoadImage, KeepsWhatComesBeforeACut) {
  const std::string treeBeforeTheCut =
      "D \\\nD \\Docs\\\nF \\Docs\\a.txt size=5 attr=20 t=130604389193744384 "
      "t=130604389193744384 t=130604389193744384 data=alpha\n";
  for (const CutFixture& fixture : cutFixtures()) {
    bool inTail = fixture.tailStart < fixture.stream.size();
    Bytes tail(fixture.stream.begin() + static_cast<std::ptrdiff_t>(fixture.tailStart),
               fixture.stream.end());
    for (Ending ending :
         {Ending::whereAControlIsDue, Ending::insideALiteral, Ending::afterARepeatControl}) {
      SCOPED_TRACE(std::string(fixture.label) + ", ending " +
                   std::to_string(static_cast<int>(ending)));
      Bytes image = imageEnding(fixture.stream, ending);
      // The other two endings stop in the middle of a run, after its control byte.
      bool cut = ending != Ending::whereAControlIsDue;
      Image model;
      ByteSource source = memorySource(image);
      std::optional<ImageError> error = loadImage(source, model);
      if (!cut && !inTail) {
        // The ordinary end of data before the tail, as before.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, ImageErrorKind::endOfData);
        continue;
      }
      ASSERT_FALSE(error.has_value());
      // The cut is noted as an offset in the encoded file, which here is its full length, and
      // stays unset when the image ends cleanly.
      EXPECT_EQ(model.cutAt, cut ? std::optional<std::uint64_t>(image.size()) : std::nullopt);
      // What the load noted reads back from the image as far as the cut.
      ByteSource again = memorySource(image);
      // Needs a fresh source, since the load has used up the first one, and must come before
      // describe, which prints the contents.
      ASSERT_FALSE(holdContents(model, again).has_value());
      EXPECT_EQ(describe(model.table), treeBeforeTheCut);
      Bytes expectedTail = tail;
      // A literal cut short still yields the bytes before the cut, and in the tail they are kept.
      // In the tree they belong to the incomplete file and vanish with it. A repeat control
      // without its byte yields nothing.
      if (inTail && ending == Ending::insideALiteral) {
        expectedTail.insert(expectedTail.end(), kBytesBeforeTheCut.begin(),
                            kBytesBeforeTheCut.end());
      }
      EXPECT_EQ(model.tail.bytes, inTail ? expectedTail : Bytes{});
    }
  }
}

// The name is cut after one of its five units. A lenient load must not pass this off as a cut
// image: the unknown code is refused, at the end of the input.
TEST(LoadImage, ACutDoesNotHideAnUnknownCode) {
  StreamBuilder stream = rootWith();
  stream.code(0x77).u16(5).raw({0x00, 0x00});
  Bytes image = imageEnding(stream.bytes, Ending::afterARepeatControl);
  EXPECT_EQ(loadMessage(image), positioned("不明なタイプ:00000077 (位置 %llx)\n", image.size()));
}

// The count includes the root, so the loop adds one folder fewer. Each is closed at once and the
// root stays open, so the records in `more` continue inside the root.
Bytes imageWithEntries(std::size_t folders, const StreamBuilder& more) {
  StreamBuilder stream;
  stream.start().folder(u"\\");
  for (std::size_t i = 1; i < folders; ++i) {
    std::u16string name = u"f";
    // The two letters are the remainder and quotient of i by 26, so no name repeats: i = 27 gives
    // "fbb".
    name += static_cast<char16_t>(u'a' + i % 26);
    name += static_cast<char16_t>(u'a' + i / 26);
    stream.folder(name).up();
  }
  stream.raw(more.bytes);
  return encodeImage(stream.bytes);
}

// Serves the first `good` bytes of an image, then fails with EIO.
struct FailingFile {
  // Borrowed, not owned: the image must outlive the source that reads through this struct.
  const Bytes* bytes;
  std::size_t good;
  std::size_t at = 0;
};

// Returns 0 and sets `got`, or returns the system error and leaves `got` alone. The error comes
// only after all good bytes are served, so with `good` at 0 the first call fails.
int fillThenFail(void* context, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
  auto* file = static_cast<FailingFile*>(context);
  if (file->at == file->good) return EIO;
  got = std::min(capacity, file->good - file->at);
  std::copy_n(file->bytes->data() + file->at, got, into);
  file->at += got;
  return 0;
}

// Unlike an image that merely ends early, a failed read must not load as a cut image; the error
// keeps its errno.
TEST(LoadImage, AReadErrorIsReportedWhereverItCutsTheImage) {
  Bytes image = encodeImageLiterally(sampleStream());
  // In the header, in the tree, and in the tail: a tail cut short is never kept as whole.
  for (std::size_t good : {std::size_t{0}, std::size_t{100}, std::size_t{900}, image.size() - 3}) {
    // Made anew for each pass, because `at` moves forward as the image is read.
    FailingFile file{&image, good};
    ByteSource source = callbackSource(fillThenFail, &file, 64);
    Image model;
    std::optional<ImageError> error = loadImage(source, model);
    ASSERT_TRUE(error.has_value()) << good;
    EXPECT_EQ(error->kind, ImageErrorKind::readFailed) << good;
    EXPECT_EQ(error->systemError, EIO) << good;
  }
}

// Once the table is full, Up records and the start of the tail are still accepted, while a folder,
// a second Start or an unknown code is refused with the entry limit message.
TEST(LoadImage, HoldsAtMost1001Entries) {
  const std::string tooMany = refusal("バックアップファイル中にファイル数過多\n");
  StreamBuilder tail;
  tail.up().database(u"db");
  StreamBuilder start;
  start.start().up().database(u"db");
  StreamBuilder extraFolder;
  // Adds one entry: 1000 + 1 still fits, 1001 + 1 does not.
  extraFolder.folder(u"x").up().up().database(u"db");
  StreamBuilder unknown;
  // With room in the table this would be refused as an unknown type; in a full one the limit is
  // reported first.
  unknown.code(0x42).name(u"z");
  StreamBuilder upsThenKey;
  // The first up() closes the root and the next two find nothing open. None of them counts as an
  // entry.
  upsThenKey.up().up().up().registryKey(u"k", u"").up();

  EXPECT_EQ(loadMessage(imageWithEntries(1001, tail)), "loaded");
  EXPECT_EQ(loadMessage(imageWithEntries(1001, upsThenKey)), "loaded");
  EXPECT_EQ(loadMessage(imageWithEntries(1000, extraFolder)), "loaded");
  EXPECT_EQ(loadMessage(imageWithEntries(1001, extraFolder)), tooMany);
  EXPECT_EQ(loadMessage(imageWithEntries(1001, start)), tooMany);
  EXPECT_EQ(loadMessage(imageWithEntries(1001, unknown)), tooMany);
}

// The handheld's own images and those of other programs may hold a path twice, letter case
// aside, or even exactly: each record is its own entry, in stream order.
TEST(LoadImage, KeepsEveryEntryOfAPathHeldTwice) {
  StreamBuilder stream = rootWith();
  stream.file(u"a.txt", bytesOf("first"))
      .file(u"A.TXT", bytesOf("second"))
      .file(u"a.txt", bytesOf("third"))
      .folder(u"Docs")
      .up()
      .folder(u"DOCS")
      .file(u"", bytesOf("unnamed"))
      .up();
  Image image = reloaded(encodeImage(withTail(stream)));
  std::vector<std::u16string> paths;
  for (const Entry& entry : image.table) paths.push_back(entry.path);
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"\\", u"\\a.txt", u"\\A.TXT", u"\\a.txt",
                                                u"\\Docs\\", u"\\DOCS\\", u"\\DOCS\\"}));
  // The unnamed file has the same path as its folder, ending in a backslash, so the kind must come
  // from the record and not from the path.
  EXPECT_TRUE(image.table[6].isFile());
}

// Folder names gain a closing backslash unless they bring one, as "Already\" does, and the name of
// the Start record appears in no path.
TEST(LoadImage, BuildsPathsFromTheFolderWalk) {
  StreamBuilder stream;
  stream
      .up()  // Up at the empty level changes nothing
      .start(u"dropped")
      .folder(u"")  // the root's empty name
      .folder(u"Already\\")
      .file(u"empty.bin", {})
      .folder(u"Sub")
      .file(u"x.txt", bytesOf("x"), 0x27, {1, 2, 3})
      .up()
      .up()
      .file(u"top.txt", bytesOf("top"))
      .up()
      .up()
      .registryKey(u"HKLM", u"")
      .up();
  Image image = reloaded(encodeImage(stream.bytes));
  EXPECT_EQ(describe(image.table),
            "D \\\n"
            "D \\Already\\\n"
            "F \\Already\\empty.bin size=0 attr=20 t=130604389193744384 t=130604389193744384 "
            "t=130604389193744384 data=\n"
            "D \\Already\\Sub\\\n"
            "F \\Already\\Sub\\x.txt size=1 attr=27 t=1 t=2 t=3 data=x\n"
            "F \\top.txt size=3 attr=20 t=130604389193744384 t=130604389193744384 "
            "t=130604389193744384 data=top\n");
  ASSERT_NE(image.table[2].data, nullptr);  // an empty file has an empty buffer
  // The tail begins at the key record. The surplus Up before it belongs to the tree and is not
  // kept, while the one after the key is part of the tail.
  StreamBuilder tail;
  tail.registryKey(u"HKLM", u"").up();
  EXPECT_EQ(image.tail.bytes, tail.bytes);
}

// The offsets count bytes of the decoded stream, not of the file. The compressible file comes
// first, so the two differ for everything after it.
TEST(LoadImage, NotesWhereContentsAndTheTailLieInsteadOfKeepingThem) {
  Bytes runs(5000, 0);
  Bytes noise(5000);
  // Neighbouring bytes differ by 16 or 17 modulo 256 (0, 16, 32, 49), so there are no runs to
  // compress.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 131 >> 3);
  StreamBuilder stream;
  stream.start().folder(u"\\").file(u"runs.img", runs, 0x21, {4, 5, 6});
  // Contents come last in a file record, so stepping back by their length finds where they start.
  std::size_t runsAt = stream.bytes.size() - runs.size();
  stream.folder(u"Dir").file(u"Noise.bin", noise);
  std::size_t noiseAt = stream.bytes.size() - noise.size();
  stream.file(u"empty.txt", {});
  std::size_t emptyAt = stream.bytes.size();
  stream.up().up();
  std::size_t tailAt = stream.bytes.size();
  stream.registryKey(u"HKLM", u"").raw(noise);
  Bytes image = encodeImage(stream.bytes);

  Image loaded;
  ByteSource source = memorySource(image);
  ASSERT_FALSE(loadImage(source, loaded));
  const EntryTable& table = loaded.table;
  ASSERT_EQ(table.size(), 5u);
  // Entries 0 and 2 are the root and Dir, which have no contents to locate.
  const std::pair<std::size_t, std::size_t> files[] = {{1, runsAt}, {3, noiseAt}, {4, emptyAt}};
  for (auto [index, offset] : files) {
    EXPECT_EQ(table[index].origin, Origin::image) << index;
    EXPECT_EQ(table[index].imageOffset, offset) << index;
    EXPECT_EQ(table[index].data, nullptr) << index;
  }
  EXPECT_EQ(loaded.tail.origin, Origin::image);
  EXPECT_EQ(loaded.tail.imageOffset, tailAt);
  EXPECT_EQ(loaded.tail.imageLength, stream.bytes.size() - tailAt);
  EXPECT_TRUE(loaded.tail.bytes.empty());

  // Read again from the image, they are those bytes of the stream.
  ByteSource again = memorySource(image);
  // Fills in the buffers and the tail that the load left empty, using only the noted offsets and
  // lengths.
  ASSERT_FALSE(holdContents(loaded, again));
  EXPECT_EQ(Bytes(table[1].data.get(), table[1].data.get() + runs.size()), runs);
  EXPECT_EQ(Bytes(table[3].data.get(), table[3].data.get() + noise.size()), noise);
  EXPECT_EQ(loaded.tail.bytes, Bytes(stream.bytes.begin() + tailAt, stream.bytes.end()));
}

}  // namespace

}  // namespace tarvolix
