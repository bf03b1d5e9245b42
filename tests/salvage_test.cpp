// --salvage on a small image damaged in each way a medium damages it: which files come back
// exact, which under a name that says they are damaged, what the report says, and the
// undamaged and all-noise images.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "command_runs.h"
#include "content_kinds.h"
#include "image/image_reader.h"
#include "image/salvage_reader.h"

namespace tarvolix {

namespace {

namespace fs = std::filesystem;

// The fixture: five files in two folders and the root, a registry and a database; each
// file's contents, and where each file's record lies in the compressed image.
struct Fixture {
  Bytes image;
  std::map<std::string, Bytes> files;                 // local path -> contents
  std::map<std::string, CompressedSpan> spans;        // local path -> its record
  std::map<std::string, CompressedSpan> folderSpans;  // the folder records
  Bytes stream;                                       // the decoded stream
  std::map<std::string, std::uint64_t> decodedEnds;   // local path -> its record's end there
};

Fixture makeFixture() {
  Fixture fixture;
  StreamBuilder stream;
  std::vector<std::uint64_t> starts, ends;
  std::vector<std::string> names;
  auto file = [&](const std::string& local, std::u16string_view name, Bytes contents) {
    starts.push_back(stream.bytes.size());
    stream.file(name, contents, 0x21);
    ends.push_back(stream.bytes.size());
    names.push_back(local);
    fixture.files[local] = std::move(contents);
    fixture.decodedEnds[local] = stream.bytes.size();
  };
  auto folder = [&](const std::string& local, std::u16string_view name) {
    starts.push_back(stream.bytes.size());
    stream.folder(name);
    ends.push_back(stream.bytes.size());
    names.push_back("folder:" + local);
  };
  stream.start().folder(u"\\");
  folder("Docs", u"Docs");
  file("Docs/a.txt", u"a.txt", makeContent(ContentKind::text, 1500, 1));
  file("Docs/b.bin", u"b.bin", makeContent(ContentKind::noise, 3000, 2));
  file("Docs/c.txt", u"c.txt", makeContent(ContentKind::text, 900, 3));
  folder("Docs/Sub", u"Sub");
  file("Docs/Sub/d.txt", u"d.txt", makeContent(ContentKind::text, 2000, 4));
  file("Docs/Sub/e.bin", u"e.bin", makeContent(ContentKind::longRuns, 5000, 5));
  stream.up().up();
  file("f.txt", u"f.txt", makeContent(ContentKind::text, 1200, 6));
  stream.up();
  starts.push_back(stream.bytes.size());
  stream.registryKey(u"HKEY_LOCAL_MACHINE", u"").registryValue(u"Owner", 1, utf16Bytes(u"Taro"));
  stream.up().database(u"Contacts", makeContent(ContentKind::text, 400, 7));
  ends.push_back(stream.bytes.size());
  names.push_back("tail");
  fixture.image = encodeImage(stream.bytes);
  fixture.stream = stream.bytes;
  std::vector<CompressedSpan> spans = compressedSpans(fixture.image, starts, ends);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].rfind("folder:", 0) == 0) {
      fixture.folderSpans[names[i].substr(7)] = spans[i];
    } else {
      fixture.spans[names[i]] = spans[i];
    }
  }
  return fixture;
}

// The offset of a group's control byte about halfway (or `share` of the way) into `span`.
std::uint64_t controlInside(const Bytes& image, const CompressedSpan& span, double share = 0.5) {
  std::uint64_t at = span.start;
  std::uint64_t middle =
      span.start + static_cast<std::uint64_t>(static_cast<double>(span.end - span.start) * share);
  while (at < middle) {
    std::uint8_t control = image[at];
    std::uint64_t next = at + (control >= 128 ? 1 + (256u - control) : 2);
    if (next >= middle) break;
    at = next;
  }
  return at;
}

struct DamageCase {
  const char* label;
  std::function<void(Bytes&, const Fixture&)> damage;
  std::vector<std::string> exact;    // must come back exact under their own names
  std::vector<std::string> damaged;  // must come back as NAME.damaged, a true prefix of it
  int status;
  bool tailWhole;
};

std::vector<DamageCase> damageCases() {
  auto all = std::vector<std::string>{"Docs/a.txt",     "Docs/b.bin",     "Docs/c.txt",
                                      "Docs/Sub/d.txt", "Docs/Sub/e.bin", "f.txt"};
  auto without = [all](std::initializer_list<const char*> left) {
    std::vector<std::string> rest;
    for (const std::string& name : all) {
      if (std::find(left.begin(), left.end(), name) == left.end()) rest.push_back(name);
    }
    return rest;
  };
  return {
      {"one flipped control byte in b.bin",
       [](Bytes& image, const Fixture& f) {
         image[controlInside(image, f.spans.at("Docs/b.bin"))] ^= 0x40;
       },
       without({"Docs/b.bin"}),
       {"Docs/b.bin"},
       1,
       true},
      {"512 bytes zeroed in d.txt",
       [](Bytes& image, const Fixture& f) {
         std::uint64_t at = controlInside(image, f.spans.at("Docs/Sub/d.txt"));
         std::fill(image.begin() + static_cast<std::ptrdiff_t>(at),
                   image.begin() + static_cast<std::ptrdiff_t>(at + 512), 0);
       },
       without({"Docs/Sub/d.txt"}),
       {"Docs/Sub/d.txt"},
       1,
       true},
      {"bytes dropped in a.txt",
       [](Bytes& image, const Fixture& f) {
         std::uint64_t at = controlInside(image, f.spans.at("Docs/a.txt")) + 3;
         image.erase(image.begin() + static_cast<std::ptrdiff_t>(at),
                     image.begin() + static_cast<std::ptrdiff_t>(at + 200));
       },
       without({"Docs/a.txt"}),
       {"Docs/a.txt"},
       1,
       true},
      {"noise inserted in c.txt",
       [](Bytes& image, const Fixture& f) {
         std::uint64_t at = controlInside(image, f.spans.at("Docs/c.txt")) + 1;
         Bytes noise = makeContent(ContentKind::noise, 300, 9);
         image.insert(image.begin() + static_cast<std::ptrdiff_t>(at), noise.begin(), noise.end());
       },
       without({"Docs/c.txt"}),
       {"Docs/c.txt"},
       1,
       true},
      {"the record code of c.txt changed",
       [](Bytes& image, const Fixture& f) {
         // A literal group's first data byte is the record's first byte, or a byte of the
         // file before it; find the code's bytes 01 01 00 00 where the record begins.
         const CompressedSpan& span = f.spans.at("Docs/c.txt");
         for (std::uint64_t at = span.start; at + 4 < span.end; ++at) {
           if (image[at] == 0x01 && image[at + 1] == 0x01 && image[at + 2] == 0x00 &&
               image[at + 3] == 0x00) {
             image[at + 1] = 0x07;
             return;
           }
         }
         FAIL() << "no record code found";
       },
       without({"Docs/c.txt"}),
       {"Docs/c.txt"},
       1,
       true},
      {"FF bytes over the end of a.txt and the head of b.bin's record, read as Up records",
       [](Bytes& image, const Fixture& f) {
         // a.txt keeps its length and reads in step to its end, with wrong bytes; what follows
         // reads as two Up records and then no record at all.
         Bytes stream = f.stream;
         std::uint64_t end = f.decodedEnds.at("Docs/a.txt");
         std::fill(stream.begin() + static_cast<std::ptrdiff_t>(end - 50),
                   stream.begin() + static_cast<std::ptrdiff_t>(end + 8), 0xFF);
         image = encodeImage(stream);
       },
       // b.bin, whose record head is gone, is not found at all.
       without({"Docs/a.txt", "Docs/b.bin"}),
       {"Docs/a.txt"},
       1,
       true},
      {"the image cut short inside its registry",
       [](Bytes& image, const Fixture& f) {
         const CompressedSpan& tail = f.spans.at("tail");
         image.resize(tail.start + (tail.end - tail.start) / 2);
       },
       all,
       {},
       1,
       false},
  };
}

bool isPrefix(const Bytes& part, const Bytes& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST(Salvage, EachKindOfDamageLeavesTheUntouchedFilesExact) {
  Fixture fixture = makeFixture();
  for (const DamageCase& damage : damageCases()) {
    SCOPED_TRACE(damage.label);
    Bytes image = fixture.image;
    damage.damage(image, fixture);
    ImageFolder folder(image);
    RunResult result = folder.run("Backup.dat --salvage out");
    EXPECT_EQ(result.status, damage.status) << result.out << result.err;
    for (const std::string& name : damage.exact) {
      EXPECT_EQ(readFileBytes(fs::path("out") / name), fixture.files.at(name)) << name;
    }
    for (const std::string& name : damage.damaged) {
      EXPECT_FALSE(fs::exists(fs::path("out") / name)) << name;
      fs::path part = fs::path("out") / (name + ".damaged");
      if (fs::exists(part)) {
        EXPECT_TRUE(isPrefix(readFileBytes(part), fixture.files.at(name))) << name;
      }
    }
    // The report's summary counts the files, and it has a line for each damaged file.
    std::string summary = sjis("救出: 完全なファイル " + std::to_string(damage.exact.size()) +
                               ", 損傷 " + std::to_string(damage.damaged.size()));
    EXPECT_NE(result.out.find(summary), std::string::npos) << result.out;
    for (const std::string& name : damage.damaged) {
      std::string path = "\\" + name;
      std::replace(path.begin(), path.end(), '/', '\\');
      EXPECT_NE(result.out.find(sjis("損傷: ") + path + " -> " + path + ".damaged"),
                std::string::npos)
          << result.out;
    }
    // The report as JSON says the same.
    RunResult json = folder.run("Backup.dat --salvage out2 --json");
    nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["filesExact"], damage.exact.size());
    EXPECT_EQ(document["filesDamaged"], damage.damaged.size());
    EXPECT_EQ(document["status"], damage.status);
    EXPECT_EQ(document["tail"]["whole"], damage.tailWhole);
    EXPECT_GE(document["stretches"].size(), 1u);
  }
}

TEST(Salvage, DamageDeepInALargeFileLeavesTheFilesAfterItExact) {
  // The records after a large file are looked for from a little before the place where its
  // contents first show the damage, not from their start: none of them may be passed over.
  StreamBuilder stream;
  std::vector<std::uint64_t> starts, ends;
  Bytes large = makeContent(ContentKind::noise, 200000, 21);
  std::map<std::string, Bytes> after = {
      {"Big/after1.txt", makeContent(ContentKind::text, 1500, 22)},
      {"after2.txt", makeContent(ContentKind::text, 800, 23)}};
  stream.start().folder(u"\\").folder(u"Big");
  starts.push_back(stream.bytes.size());
  stream.file(u"large.bin", large, 0x20);
  ends.push_back(stream.bytes.size());
  stream.file(u"after1.txt", after.at("Big/after1.txt"), 0x20).up();
  stream.file(u"after2.txt", after.at("after2.txt"), 0x20).up();
  stream.registryKey(u"HKEY_LOCAL_MACHINE", u"").up().database(u"Contacts", Bytes(100, 7));
  Bytes original = encodeImage(stream.bytes);
  CompressedSpan span = compressedSpans(original, starts, ends).at(0);
  // Three quarters into its contents, and just before their end, close to the next record.
  std::uint64_t at = controlInside(original, span, 0.75);
  std::uint64_t nearEnd = controlInside(original, span, 0.998);
  ASSERT_GT(at - span.start, std::uint64_t{100000});
  ASSERT_LT(span.end - nearEnd, std::uint64_t{1000});
  struct Deep {
    const char* label;
    std::function<void(Bytes&)> damage;
  };
  Bytes noise = makeContent(ContentKind::noise, 4096, 24);
  auto inImage = [](Bytes& image, std::uint64_t offset) {
    return image.begin() + static_cast<std::ptrdiff_t>(offset);
  };
  std::vector<Deep> cases = {
      {"4 KiB of noise",
       [&](Bytes& image) { std::copy(noise.begin(), noise.end(), inImage(image, at)); }},
      {"512 bytes zeroed", [&](Bytes& image) { std::fill_n(inImage(image, at), 512, 0); }},
      {"700 bytes dropped",
       [&](Bytes& image) { image.erase(inImage(image, at), inImage(image, at + 700)); }},
      {"300 bytes of noise inserted near the end",
       [&](Bytes& image) {
         image.insert(inImage(image, nearEnd), noise.begin(), noise.begin() + 300);
       }},
      {"a flipped control byte near the end", [&](Bytes& image) { image[nearEnd] ^= 0x40; }},
  };
  for (const Deep& deep : cases) {
    SCOPED_TRACE(deep.label);
    Bytes image = original;
    deep.damage(image);
    ImageFolder folder(image);
    RunResult result = folder.run("Backup.dat --salvage out");
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    for (const auto& [name, contents] : after) {
      EXPECT_EQ(readFileBytes(fs::path("out") / name), contents) << name << result.out;
    }
    EXPECT_FALSE(fs::exists(fs::path("out") / "Big" / "large.bin"));
    fs::path part = fs::path("out") / "Big" / "large.bin.damaged";
    if (fs::exists(part)) {
      EXPECT_TRUE(isPrefix(readFileBytes(part), large));
    }
  }
}

TEST(Salvage, AnUndamagedImageGivesWhatExtractGives) {
  Fixture fixture = makeFixture();
  ImageFolder folder(fixture.image);
  RunResult salvage = folder.run("Backup.dat --salvage out");
  EXPECT_EQ(salvage.status, 0) << salvage.err;
  EXPECT_NE(salvage.out.find(sjis("救出: 完全なファイル 6, 損傷 0, 欠落範囲 0")), std::string::npos)
      << salvage.out;
  EXPECT_EQ(folder.run("Backup.dat --extract \\ extracted").status, 0);
  std::vector<std::string> salvaged, extracted;
  for (auto& item : fs::recursive_directory_iterator("out")) {
    salvaged.push_back(fs::relative(item.path(), "out").string());
    if (item.is_regular_file()) {
      EXPECT_EQ(readFileBytes(item.path()),
                readFileBytes(fs::path("extracted") / fs::relative(item.path(), "out")));
    }
  }
  for (auto& item : fs::recursive_directory_iterator("extracted")) {
    extracted.push_back(fs::relative(item.path(), "extracted").string());
  }
  std::sort(salvaged.begin(), salvaged.end());
  std::sort(extracted.begin(), extracted.end());
  EXPECT_EQ(salvaged, extracted);
  // Into a new image: the same tree, and the tail kept byte for byte.
  EXPECT_EQ(folder.run("Backup.dat --salvage New.dat").status, 0);
  EXPECT_EQ(folder.run("Backup.dat -v").out, folder.run("New.dat -v").out);
}

TEST(Salvage, ADamagedImageSalvagedIntoANewImageLoads) {
  Fixture fixture = makeFixture();
  Bytes image = fixture.image;
  image[controlInside(image, fixture.spans.at("Docs/b.bin"))] ^= 0x40;
  ImageFolder folder(image);
  EXPECT_EQ(folder.run("Backup.dat --salvage New.dat").status, 1);
  RunResult listed = folder.run("New.dat -t");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("\\Docs\\Sub\\e.bin"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\\Docs\\b.bin.damaged"), std::string::npos) << listed.out;
  // The new image is never put over an existing file unasked, nor over the image itself.
  EXPECT_EQ(folder.run("Backup.dat --salvage New.dat").status, 1);
  EXPECT_EQ(folder.run("Backup.dat --salvage Backup.dat --overwrite").status, 2);
  folder.expectUntouched();
}

TEST(Salvage, AnImageOfNoiseGivesNothingAndStatusTwo) {
  ImageHeader header = makeHeader();
  Bytes image(header.begin(), header.end());
  Bytes noise = makeContent(ContentKind::noise, 200000, 11);
  image.insert(image.end(), noise.begin(), noise.end());
  ImageFolder folder(image);
  RunResult result = folder.run("Backup.dat --salvage out");
  EXPECT_EQ(result.status, 2) << result.out;
  EXPECT_FALSE(fs::exists("out"));
  EXPECT_NE(result.out.find(sjis("救出: 完全なファイル 0")), std::string::npos) << result.out;
}

TEST(Salvage, TheReaderNeverReachesPastTheImageLength) {
  // A damaged image read whole in memory: every entry read lies inside it, and salvaging it
  // twice gives the same.
  Fixture fixture = makeFixture();
  Bytes image = fixture.image;
  image[controlInside(image, fixture.spans.at("Docs/a.txt"))] = 0;
  auto readAt = [](void* context, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                   std::size_t& got) {
    const Bytes& bytes = *static_cast<const Bytes*>(context);
    got = offset >= bytes.size() ? 0 : std::min<std::size_t>(capacity, bytes.size() - offset);
    if (got > 0) std::memcpy(into, bytes.data() + offset, got);
    return 0;
  };
  SalvageResult first = salvageImage(readAt, &image, image.size());
  SalvageResult second = salvageImage(readAt, &image, image.size());
  ASSERT_EQ(first.entries.size(), second.entries.size());
  for (const SalvagedEntry& entry : first.entries) {
    EXPECT_LT(entry.contents.input, image.size() + 1);
    EXPECT_LE(entry.recordAt, image.size());
  }
  EXPECT_TRUE(first.tail.whole);
  EXPECT_EQ(first.stretches.size(), 1u);
}

}  // namespace

}  // namespace tarvolix
