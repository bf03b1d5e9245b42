// The salvage campaign: images of several kinds, each damaged once at a random place in one of
// six ways, salvaged by the tool into a folder and compared with what the image held, knowing
// from the generator where each record lay in the compressed file and so which files the
// damage touched. Prints the counts the aims are judged by; status 1 when an untouched file
// came back with wrong bytes.
// Usage: salvage_campaign TARVOLIX IMAGES [SEED] [WORKDIR]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "content_kinds.h"
#include "image/image_reader.h"
#include "image/salvage_reader.h"
#include "image_builder.h"

namespace fs = std::filesystem;
using namespace tarvolix;

namespace {

// One file the generator put into the image. The path doubles as the file's place below the
// salvage's output folder, so the main loop can look it up there directly.
struct FileRecord {
  std::string path;  // local form: folders separated by '/'
  Bytes contents;
  // Indexes made.records, made.spans and the touched vector alike.
  std::size_t record = 0;  // index among the records
};

// Offsets run from start up to but not including end, in the decoded stream. They are not places
// in the image file; compressedSpans turns them into those.
struct RecordInfo {
  std::uint64_t start = 0, end = 0;  // decoded
  char kind = 'f';                   // s start, d folder, f file, u up, t tail
};

// records and spans run in parallel: spans[r] is where records[r] lies in the compressed image.
// The files point into both by index, so the records must keep the order they were written in.
struct Made {
  Bytes image;
  std::vector<FileRecord> files;
  std::vector<RecordInfo> records;
  std::vector<CompressedSpan> spans;
};

// Indexed by the image's number modulo 4, so the order must match the branches of makeImage.
const char* const kKinds[] = {"small", "large", "mixed", "deep"};
// Indexed by the number drawn for the damage, so the order must match the cases of damage().
const char* const kDamages[] = {"flip", "zero512", "noise4k", "drop", "insert", "copy64k"};

// The parts one after another (appending, which GCC's overlap warning leaves alone).
std::string joined(std::initializer_list<std::string> parts) {
  // Grows by append and takes no separator: "file", "7", ".txt" gives "file7.txt".
  std::string text;
  for (const std::string& part : parts) text.append(part);
  return text;
}

// Widens byte by byte with no decoding, which holds because the generated names are plain ASCII.
std::u16string wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// One image of `kind`, its records noted as they are written.
Made makeImage(int kind, SplitMix64& random) {
  // Every choice is drawn from the caller's generator, so one draw more or less here changes all
  // later images of the same seed.
  Made made;
  StreamBuilder stream;
  // Called right after a record was written: `from` is the stream's length before it, and the
  // length now is its end. Taking `from` late would give an empty record.
  auto note = [&](char type, std::uint64_t from) {
    made.records.push_back({from, stream.bytes.size(), type});
  };
  std::uint64_t at = 0;
  stream.start();
  note('s', at);
  at = stream.bytes.size();
  stream.folder(u"\\");
  note('d', at);
  std::vector<std::string> path;  // the open folders below the root
  auto addFile = [&](const std::string& name, Bytes contents) {
    // Taken before the write, because the record begins where the stream ended until now.
    std::uint64_t from = stream.bytes.size();
    std::uint64_t stamp = 0x01D0000000000000 + random.below(1u << 30) * 1000;
    stream.file(wide(name), contents, 0x20 | static_cast<std::uint32_t>(random.below(2)),
                {stamp, stamp + 7, stamp + 11});
    note('f', from);
    std::string local;
    // With the folders d0_0 and d0_1 open and the name file5.txt, this gives d0_0/d0_1/ and the
    // stored path d0_0/d0_1/file5.txt.
    for (const std::string& folder : path) local = joined({local, folder, "/"});
    // The contents may be moved only now that the stream has them. The record's index is that of
    // the last one noted, so note() must have run before this.
    made.files.push_back({joined({local, name}), std::move(contents), made.records.size() - 1});
  };
  // The name joins the path after the folder's record is written, and every later addFile puts its
  // file below it. Each call needs its closeFolder, or the following folders nest too deep.
  auto openFolder = [&](const std::string& name) {
    std::uint64_t from = stream.bytes.size();
    stream.folder(wide(name));
    note('d', from);
    path.push_back(name);
  };
  // Ends the innermost open folder in the stream and in the path together, so that the two stay in
  // step.
  auto closeFolder = [&] {
    std::uint64_t from = stream.bytes.size();
    stream.up();
    note('u', from);
    path.pop_back();
  };
  // Contents of the given size, of one of the three kinds with equal chance, unless the image is
  // of small files or deep folders.
  auto content = [&](std::size_t size) {
    ContentKind which = kContentKinds[random.below(3)];
    // These two image kinds get noise for one file in four and text for the rest. The draw above
    // is spent all the same.
    if (kind == 0 || kind == 3)
      which = random.below(4) == 0 ? ContentKind::noise : ContentKind::text;
    return makeContent(which, size, random.next());
  };
  // Never reset within an image, so a bare file name is unique there even across folders. The
  // lookup under the found-at folders relies on this, having only the name to go by.
  int fileNumber = 0;
  auto fileName = [&] {
    return joined({"file", std::to_string(fileNumber++), random.below(2) ? ".txt" : ".bin"});
  };
  if (kind == 0) {  // many small files in a few folders
    for (int folder = 0; folder < 12; ++folder) {
      openFolder(joined({"folder", std::to_string(folder)}));
      // 20 to 49 files in each of 12 folders, so 240 to 588 files of under 3000 bytes.
      int files = 20 + static_cast<int>(random.below(30));
      for (int i = 0; i < files; ++i) addFile(fileName(), content(random.below(3000)));
      closeFolder();
    }
  } else if (kind == 1) {  // a few large files
    openFolder("large");
    // Each of these has 100000 to 499999 bytes.
    for (int i = 0; i < 4; ++i) addFile(fileName(), content(100000 + random.below(400000)));
    closeFolder();
    // One small file in the root, after the large ones.
    addFile(fileName(), content(random.below(2000)));
  } else if (kind == 2) {  // text and binary of every size
    for (int folder = 0; folder < 4; ++folder) {
      openFolder(joined({"mixed", std::to_string(folder)}));
      // The 1 keeps these files from being empty; the sizes run from 1 to 40000.
      for (int i = 0; i < 25; ++i) addFile(fileName(), content(1 + random.below(40000)));
      closeFolder();
    }
  } else {  // deep folders
    for (int branch = 0; branch < 4; ++branch) {
      // 6 to 11 folders, each inside the one before, with four files at every level: 24 to 44
      // files a branch.
      int depth = 6 + static_cast<int>(random.below(6));
      for (int level = 0; level < depth; ++level) {
        openFolder(joined({"d", std::to_string(branch), "_", std::to_string(level)}));
        for (int i = 0; i < 4; ++i) addFile(fileName(), content(random.below(6000)));
      }
      // Closes the whole branch, so that the next one starts at the root again.
      for (int level = 0; level < depth; ++level) closeFolder();
    }
  }
  std::uint64_t from = stream.bytes.size();
  stream.up();  // the root
  note('u', from);
  // Everything from here to the end counts as one record of kind 't'. The up that follows the
  // registry value is part of it and is not noted as 'u', so damage here touches no file and does
  // not make an image structural.
  from = stream.bytes.size();
  stream.registryKey(u"HKEY_LOCAL_MACHINE", u"");
  stream.registryValue(u"Owner", 1, utf16Bytes(u"salvage campaign"));
  stream.up();
  stream.database(u"Contacts", makeContent(ContentKind::text, 3000, random.next()));
  note('t', from);
  // From here on there are two sets of offsets: the records count decoded bytes, while the image
  // and the spans count compressed ones.
  made.image = encodeImage(stream.bytes);
  std::vector<std::uint64_t> starts, ends;
  for (const RecordInfo& record : made.records) {
    // A file's record without its contents' bytes counts as its record all the same.
    starts.push_back(record.start);
    ends.push_back(record.end);
  }
  // One span comes back for each record, in the same order, which is what lets main pair them by
  // index.
  made.spans = compressedSpans(made.image, starts, ends);
  return made;
}

// Offsets are those of the undamaged image, even where the damage shifts what follows, because
// they are compared with spans measured on that image.
struct Damage {
  int kind = 0;
  std::uint64_t from = 0, to = 0;  // the compressed bytes it changes, or the insertion point twice
};

// Changes the image in place and returns where. The place is drawn at or after kHeaderSize, so the
// header itself stays whole in every case.
Damage damage(Bytes& image, int kind, SplitMix64& random) {
  Damage done{kind};
  std::uint64_t size = image.size();
  std::uint64_t at = kHeaderSize + random.below(size - kHeaderSize);
  switch (kind) {
    case 0:
      // One bit of the eight is turned over, so the byte is sure to differ afterwards.
      image[at] ^= static_cast<std::uint8_t>(1u << random.below(8));
      done.from = at;
      done.to = at + 1;
      break;
    case 1:
    case 2: {
      std::uint64_t count = kind == 1 ? 512 : 4096;
      // Cut off at the image's end: a place 100 bytes before it gets 100 bytes changed, not 512 or
      // 4096.
      std::uint64_t end = std::min(size, at + count);
      for (std::uint64_t i = at; i < end; ++i) {
        // Zeroing draws nothing from the generator, noise draws once for each byte. A byte that
        // already had the new value lies in the reported range all the same.
        image[i] = kind == 1 ? 0 : static_cast<std::uint8_t>(random.next());
      }
      done.from = at;
      done.to = end;
      break;
    }
    case 3: {
      // 1 to 1000 bytes, but no more than are left after the place.
      std::uint64_t count = std::min<std::uint64_t>(1 + random.below(1000), size - at);
      image.erase(image.begin() + static_cast<std::ptrdiff_t>(at),
                  image.begin() + static_cast<std::ptrdiff_t>(at + count));
      // The range names the bytes that are gone, at their old offsets.
      done.from = at;
      done.to = at + count;
      break;
    }
    case 4: {
      std::size_t count = 1 + random.below(1000);
      Bytes noise(count);
      for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random.next());
      image.insert(image.begin() + static_cast<std::ptrdiff_t>(at), noise.begin(), noise.end());
      // Nothing of the image was overwritten, only pushed apart, so both ends are the same point.
      // touches() knows an insertion by this.
      done.from = at;
      done.to = at;
      break;
    }
    default: {
      // At most half of what follows the header, so that a small image still leaves room to
      // choose: 100000 bytes there give a block of 50000.
      std::uint64_t block = std::min<std::uint64_t>(65536, (size - kHeaderSize) / 2);
      // The + 1 lets a block end exactly at the image's end. With 100000 bytes after the header
      // and a block of 50000, the start lies 0 to 50000 bytes past the header.
      std::uint64_t source = kHeaderSize + random.below(size - kHeaderSize - block + 1);
      std::uint64_t target = kHeaderSize + random.below(size - kHeaderSize - block + 1);
      std::copy(image.begin() + static_cast<std::ptrdiff_t>(source),
                image.begin() + static_cast<std::ptrdiff_t>(source + block),
                image.begin() + static_cast<std::ptrdiff_t>(target));
      // Only the target is reported; the source still holds what it held, except where the target
      // covers it.
      done.from = target;
      done.to = target + block;
      break;
    }
  }
  return done;
}

// Reads at any offset, in the form salvageImage and copySalvaged take. The context is the Bytes of
// the image, which are only read; the return value 0 tells of no error.
int readFromMemory(void* context, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                   std::size_t& got) {
  const Bytes& bytes = *static_cast<const Bytes*>(context);
  // At or past the end nothing is read. The comparison comes first because the unsigned
  // subtraction would wrap for an offset beyond the size.
  got = offset >= bytes.size() ? 0 : std::min<std::size_t>(capacity, bytes.size() - offset);
  if (got > 0) std::memcpy(into, bytes.data() + offset, got);
  return 0;
}

// Hands out the image from memory as reading a file does: copied into the reader's buffer.
struct CopiedFile {
  // Not owned: the image must outlive every source built on this.
  const Bytes* bytes;
  std::size_t next = 0;
  // Hands out the next piece in order and moves on; at the end it gives 0 bytes, again without an
  // error. It is static so that its address can serve as the callback, with the object passed as
  // `self`.
  static int fill(void* self, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
    auto& file = *static_cast<CopiedFile*>(self);
    got = std::min(capacity, file.bytes->size() - file.next);
    std::memcpy(into, file.bytes->data() + file.next, got);
    file.next += got;
    return 0;
  }
};

// The reading alone, in process, with no writing: the salvage's analysis of the damaged image
// against the load of the undamaged one, which is what -t reads. Both get the image as a file
// gives it, copied into their buffers (`copied`); the load also straight from memory with no
// copy at all (`inPlace`), which no command reading a file has.
struct ReadingRatios {
  // Both are the salvage's time divided by a load's time, so 2 means the salvage took twice as
  // long.
  double copied = 0;
  double inPlace = 0;
};

ReadingRatios readingRatio(const Bytes& damaged, const Bytes& original) {
  // Best of three runs, since other work on the machine can only make a run slower.
  auto time = [](auto&& run) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
      auto began = std::chrono::steady_clock::now();
      run();
      best = std::min(
          best, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
    return best;
  };
  // The cast only fits the callback's void pointer; readFromMemory turns it back into a const
  // reference.
  double salvage = time(
      [&] { (void)salvageImage(readFromMemory, const_cast<Bytes*>(&damaged), damaged.size()); });
  double copied = time([&] {
    // Made anew inside the timed run: its position moves with reading, so a second run on the same
    // object would find it at the end.
    CopiedFile file{&original};
    ByteSource source = callbackSource(CopiedFile::fill, &file);
    Image image;
    (void)loadImage(source, image);
  });
  double inPlace = time([&] {
    ByteSource source = memorySource(original);
    Image image;
    (void)loadImage(source, image);
  });
  // The floor of a microsecond keeps the division from meeting zero.
  return {salvage / std::max(copied, 1e-6), salvage / std::max(inPlace, 1e-6)};
}

// For a quick look without the tool: how many untouched files the reading itself finds in step
// under their path with their bytes (in `exact`); returns how many files are untouched.
std::uint64_t untouchedInStep(const Bytes& damaged, const Made& made,
                              const std::vector<bool>& touched, std::uint64_t& exact) {
  // Runs in this process with no files written, and checks paths and bytes much as the main loop
  // does with the tool's output.
  SalvageResult result = salvageImage(readFromMemory, const_cast<Bytes*>(&damaged), damaged.size());
  // The pointers lead into result.entries, so `result` must stay alive and unchanged while the map
  // is used.
  std::map<std::u16string, const SalvagedEntry*> found;
  // Only files that are neither damaged nor found away from their folder count as in step. If a
  // path comes twice, emplace keeps the first.
  for (const SalvagedEntry& entry : result.entries) {
    if (entry.type == RecordCode::file && !entry.damaged && !entry.foundAt)
      found.emplace(entry.path, &entry);
  }
  std::uint64_t untouched = 0;
  for (const FileRecord& file : made.files) {
    if (touched[file.record]) continue;
    ++untouched;
    // Into the image's form of a path: mixed0/file3.txt becomes \mixed0\file3.txt.
    std::u16string path = u"\\" + wide(file.path);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    auto it = found.find(path);
    // A missing file or a wrong size is already counted as untouched but not as exact; comparing
    // the sizes first saves decoding the contents.
    if (it == found.end() || static_cast<std::size_t>(it->second->size) != file.contents.size())
      continue;
    Bytes got;
    int drainError = 0;
    auto drain = [](void* into, const std::uint8_t* bytes, std::size_t count) {
      auto& out = *static_cast<Bytes*>(into);
      out.insert(out.end(), bytes, bytes + count);
      return 0;
    };
    // Exact needs both: the copy reports success and the collected bytes equal the generated ones.
    if (copySalvaged(readFromMemory, const_cast<Bytes*>(&damaged), it->second->contents,
                     file.contents.size(), drain, &got, drainError) &&
        got == file.contents) {
      ++exact;
    }
  }
  return untouched;
}

// Whether the damage reaches into a record's compressed bytes. Ends are exclusive: damage 200 to
// 201 does not touch a span 100 to 200.
bool touches(const Damage& damage, const CompressedSpan& span) {
  // An insertion touches only the span it splits. At 150 it touches a span 100 to 200, but at 100
  // or 200 it lies between two records and touches neither.
  if (damage.from == damage.to) return span.start < damage.from && damage.from < span.end;
  return span.start < damage.to && damage.from < span.end;
}

// The status stays -1 for a process that did not end by itself, such as one killed by a signal.
struct RunResult {
  int status = -1;
  double seconds = 0;
  long peakKiB = 0;
};

// Runs one command to its end and measures it. The first argument must be a path, as execv does
// not search PATH; standard output goes to the named file and standard error is dropped.
RunResult runTool(const std::vector<std::string>& arguments, const std::string& output) {
  RunResult result;
  auto began = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    // Done in the child after the fork, so the campaign's own output is left as it was.
    FILE* out = std::freopen(output.c_str(), "w", stdout);
    FILE* err = std::freopen("/dev/null", "w", stderr);
    (void)out;
    (void)err;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the flushing of stdio, which would write out the
    // child's copy of lines the parent still has in its buffers, such as those of the times file.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child rather than a total over all children so far, so each run
  // has its own peak of memory.
  wait4(child, &status, 0, &usage);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Linux gives ru_maxrss in KiB.
  result.peakKiB = usage.ru_maxrss;
  return result;
}

// False when the file cannot be opened, which is how the main loop learns that the salvage wrote
// no file of that name.
bool readWhole(const fs::path& name, Bytes& bytes) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool writeBytes(const fs::path& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Sums over the whole run. "Plain" images are those whose damage touched no start, folder or up
// record; the others are "structural" and are counted apart, since losing such a record can change
// the paths of files the damage never met.
struct Counts {
  std::uint64_t images = 0, imagesPlain = 0, imagesStructural = 0;
  std::uint64_t untouchedPlain = 0, untouchedPlainExact = 0;
  std::uint64_t untouchedStructural = 0, untouchedStructuralExact = 0, untouchedFoundElsewhere = 0;
  std::uint64_t untouchedWrong = 0;
  // A touched file ends in exactly one of these: under its own name (exact, wrong with status 0,
  // or wrong with another status), in part as .damaged, or lost.
  std::uint64_t touched = 0, touchedOwnExact = 0, touchedOwnWrongUnseen = 0,
                touchedOwnWrongSeen = 0;
  std::uint64_t touchedInPart = 0, touchedInPartWrong = 0, touchedLost = 0;
  // Statuses 0, 1 and 2 have their own places; the last takes everything else, also the -1 of a
  // killed run.
  std::uint64_t statusCounts[4] = {};
  std::uint64_t undamagedChecked = 0, undamagedDiffer = 0;
  double worstRatio = 0;
  std::vector<double> ratios, imageRatios, extractRatios, readingRatios;
  std::vector<double> readingByKind[4], readingInPlace;
  long peakKiB = 0;
  // Filled for plain images only, and only for a kind of damage that lost a file, so the report
  // has no lines with zero.
  std::map<std::string, std::uint64_t> lostByDamage;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: salvage_campaign TARVOLIX IMAGES [SEED] [WORKDIR]\n");
    return 2;
  }
  std::string tool = fs::absolute(argv[1]).string();
  int images = std::atoi(argv[2]);
  std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  // The process number in the default name keeps campaigns running side by side out of each
  // other's files.
  fs::path work = argc > 4 ? fs::path(argv[4])
                           : fs::temp_directory_path() /
                                 joined({"salvage-campaign-", std::to_string(getpid())});
  fs::create_directories(work);
  // One generator serves all images and damages, so image N depends on every draw before it.
  SplitMix64 random{seed};
  Counts counts;
  // SALVAGE_CAMPAIGN_ONLY=N runs image N alone (the same image and damage as in the whole run)
  // and keeps it in WORKDIR as only-original.dat and only-damaged.dat; SALVAGE_CAMPAIGN_FROM=N
  // runs images N to IMAGES - 1 (a share of a run, the images and damages still those of the
  // seed).
  const char* onlyText = std::getenv("SALVAGE_CAMPAIGN_ONLY");
  int only = onlyText != nullptr ? std::atoi(onlyText) : -1;
  const char* fromText = std::getenv("SALVAGE_CAMPAIGN_FROM");
  int first = fromText != nullptr ? std::atoi(fromText) : 0;
  // SALVAGE_CAMPAIGN_READING=1 times the reading alone, in process, and runs no tool: a quick
  // look while changing the reader (the untouched files it finds in step, and its time).
  const char* readingText = std::getenv("SALVAGE_CAMPAIGN_READING");
  bool readingOnly = readingText != nullptr && std::strcmp(readingText, "1") == 0;
  // SALVAGE_CAMPAIGN_TIMES=FILE appends a line per image to FILE: its index and its ratios of
  // time (reading, reading against the load in place, DIR against -t, NEW.dat against -t, DIR
  // against --extract of the undamaged image where measured, else 0), so
  // that the shares of a run give the median and worst of the whole run.
  const char* timesName = std::getenv("SALVAGE_CAMPAIGN_TIMES");
  FILE* times = timesName != nullptr ? std::fopen(timesName, "a") : nullptr;
  for (int n = 0; n < images; ++n) {
    int kind = n % 4;
    // Made even for an image that is then skipped, because its draws must be spent for the later
    // ones to come out the same.
    Made made = makeImage(kind, random);
    fs::path original = work / "original.dat";
    fs::path damaged = work / "damaged.dat";
    fs::path out = work / "out";
    // Leftovers of an earlier run would otherwise be taken for files this salvage wrote.
    fs::remove_all(out);
    // The first eight images are two of each kind. Nothing in this block draws from the generator,
    // so leaving it out changes no later image.
    if (n < 8 && only < 0 && n >= first && !readingOnly) {
      // An undamaged image: the salvage gives what --extract gives.
      writeBytes(original, made.image);
      fs::path extracted = work / "extracted";
      fs::remove_all(extracted);
      runTool({tool, original.string(), "--extract", "\\", extracted.string()}, "/dev/null");
      RunResult whole = runTool({tool, original.string(), "--salvage", out.string()}, "/dev/null");
      ++counts.undamagedChecked;
      bool same = whole.status == 0;
      // Each extracted file must be in the salvage's folder with the same bytes.
      for (auto& item : fs::recursive_directory_iterator(extracted)) {
        fs::path other = out / fs::relative(item.path(), extracted);
        Bytes a, b;
        if (item.is_regular_file() &&
            (!readWhole(item.path(), a) || !readWhole(other, b) || a != b))
          same = false;
      }
      // The other way round: the salvage must not have written anything that --extract did not.
      for (auto& item : fs::recursive_directory_iterator(out)) {
        if (!fs::exists(extracted / fs::relative(item.path(), out))) same = false;
      }
      if (!same) ++counts.undamagedDiffer;
      fs::remove_all(out);
    }
    int damageKind = static_cast<int>(random.below(6));
    // A copy, since the undamaged image is still needed as original.dat and for the timing of its
    // load.
    Bytes image = made.image;
    Damage done = damage(image, damageKind, random);
    // Only after the damage is drawn may an image be skipped; skipping earlier would leave the
    // generator in another state for the next one.
    if ((only >= 0 && n != only) || n < first) continue;
    if (only >= 0) {
      writeBytes(work / "only-original.dat", made.image);
      writeBytes(work / "only-damaged.dat", image);
    }
    bool structural = false;
    std::vector<bool> touched(made.records.size());
    for (std::size_t r = 0; r < made.records.size(); ++r) {
      // The index r stands for the same record in touched, spans and records.
      touched[r] = touches(done, made.spans[r]);
      char type = made.records[r].kind;
      // Damage to a file record or to the tail leaves the folders as they are, so it does not
      // count here.
      if (touched[r] && (type == 's' || type == 'd' || type == 'u')) structural = true;
    }
    // The reading alone, noted with the image's kind; an image read more than 10x slower than
    // its load is named.
    auto noteReading = [&] {
      ReadingRatios ratios = readingRatio(image, made.image);
      counts.readingRatios.push_back(ratios.copied);
      counts.readingInPlace.push_back(ratios.inPlace);
      counts.readingByKind[kind].push_back(ratios.copied);
      if (ratios.copied > 10)
        std::fprintf(stderr, "SLOW READING: image %d (%s, %s at %llu-%llu): %.1fx\n", n,
                     kKinds[kind], kDamages[damageKind], static_cast<unsigned long long>(done.from),
                     static_cast<unsigned long long>(done.to), ratios.copied);
      return ratios;
    };
    if (readingOnly) {
      // Structural images are timed but not checked for files. As no tool runs, the counts of
      // images, touched files and statuses stay zero in this mode's report.
      if (!structural) {
        std::uint64_t exact = 0;
        counts.untouchedPlain += untouchedInStep(image, made, touched, exact);
        counts.untouchedPlainExact += exact;
      }
      (void)noteReading();
      continue;
    }
    writeBytes(damaged, image);
    writeBytes(original, made.image);
    // -t of the undamaged image and the salvage into a new image (which writes no local
    // files), each the best of three runs taken in turn: a run on the shared machine now and
    // then waits long for the disk, above all at the new image's sync.
    fs::path newImage = work / "new.dat";
    RunResult listed, toImage;
    // Higher than any real run, so that the first round's time replaces it.
    listed.seconds = toImage.seconds = 1e9;
    for (int round = 0; round < 3; ++round) {
      RunResult list = runTool({tool, original.string(), "-t"}, "/dev/null");
      // Removed before each round, so that every run starts without a new.dat in its way.
      fs::remove(newImage);
      RunResult into =
          runTool({tool, damaged.string(), "--salvage", newImage.string()}, "/dev/null");
      // Times keep the smallest of the rounds, but the memory keeps the largest, as its aim is an
      // upper bound.
      listed.seconds = std::min(listed.seconds, list.seconds);
      toImage.seconds = std::min(toImage.seconds, into.seconds);
      toImage.peakKiB = std::max(toImage.peakKiB, into.peakKiB);
    }
    // Run once. What it leaves in `out` is what all the files below are judged by.
    RunResult salvaged = runTool({tool, damaged.string(), "--salvage", out.string()},
                                 (work / "report.txt").string());
    // The floor of 0.1 ms keeps the division from meeting zero.
    counts.imageRatios.push_back(toImage.seconds / std::max(listed.seconds, 1e-4));
    ReadingRatios ratios = noteReading();
    double reading = ratios.copied;
    counts.peakKiB = std::max(counts.peakKiB, toImage.peakKiB);
    double extractRatio = 0;
    // Every fourth image, which is the kind with many small files.
    if (n % 4 == 0) {
      fs::path extracted = work / "extracted";
      fs::remove_all(extracted);
      RunResult extract =
          runTool({tool, original.string(), "--extract", "\\", extracted.string()}, "/dev/null");
      extractRatio = salvaged.seconds / std::max(extract.seconds, 1e-4);
      counts.extractRatios.push_back(extractRatio);
      fs::remove_all(extracted);
    }
    ++counts.images;
    (structural ? counts.imagesStructural : counts.imagesPlain)++;
    if (salvaged.status >= 0 && salvaged.status <= 2)
      counts.statusCounts[salvaged.status]++;
    else
      counts.statusCounts[3]++;
    double ratio = salvaged.seconds / std::max(listed.seconds, 1e-4);
    counts.ratios.push_back(ratio);
    if (times != nullptr) {
      std::fprintf(times, "%d %s %.3f %.3f %.3f %.3f %.3f\n", n, kKinds[kind], reading,
                   ratios.inPlace, ratio, counts.imageRatios.back(), extractRatio);
    }
    counts.worstRatio = std::max(counts.worstRatio, ratio);
    counts.peakKiB = std::max(counts.peakKiB, salvaged.peakKiB);
    // Every file found under a folder of unknown name, by its name and bytes.
    std::map<std::string, std::vector<Bytes>> elsewhere;
    if (fs::exists(out)) {
      for (auto& item : fs::directory_iterator(out)) {
        // rfind with position 0 looks only at the very start, so this tests for the prefix.
        if (item.path().filename().string().rfind("found-at-", 0) != 0) continue;
        for (auto& inside : fs::recursive_directory_iterator(item.path())) {
          Bytes bytes;
          if (inside.is_regular_file() && readWhole(inside.path(), bytes)) {
            elsewhere[inside.path().filename().string()].push_back(std::move(bytes));
          }
        }
      }
    }
    for (const FileRecord& file : made.files) {
      Bytes got;
      // False when nothing was written under the file's full path.
      bool own = readWhole(out / file.path, got);
      if (!touched[file.record]) {
        (structural ? counts.untouchedStructural : counts.untouchedPlain)++;
        if (own && got == file.contents) {
          (structural ? counts.untouchedStructuralExact : counts.untouchedPlainExact)++;
        } else if (own) {
          // The failure that the exit status reports: the damage never reached this file's record,
          // yet its bytes came back different.
          ++counts.untouchedWrong;
          std::fprintf(stderr, "WRONG BYTES: image %d (%s, %s at %llu-%llu): %s\n", n, kKinds[kind],
                       kDamages[damageKind], static_cast<unsigned long long>(done.from),
                       static_cast<unsigned long long>(done.to), file.path.c_str());
        } else {
          std::string name = fs::path(file.path).filename().string();
          // The name may turn up in more than one place, so one copy with the right bytes is
          // enough.
          auto it = elsewhere.find(name);
          if (it != elsewhere.end() &&
              std::find(it->second.begin(), it->second.end(), file.contents) != it->second.end()) {
            ++counts.untouchedFoundElsewhere;
          } else if (!structural) {
            // Losses in structural images show only as the gap between their counts.
            counts.lostByDamage[kDamages[damageKind]]++;
          }
        }
        continue;
      }
      ++counts.touched;
      if (own) {
        // A touched file can still be exact, for instance when zeros were written over bytes that
        // were zero already.
        if (got == file.contents) {
          ++counts.touchedOwnExact;
        } else if (salvaged.status == 0) {
          ++counts.touchedOwnWrongUnseen;
        } else {
          ++counts.touchedOwnWrongSeen;
          std::fprintf(
              stderr, "WRONG BYTES WHERE THE DAMAGE SHOWED: image %d (%s, %s at %llu-%llu): %s\n",
              n, kKinds[kind], kDamages[damageKind], static_cast<unsigned long long>(done.from),
              static_cast<unsigned long long>(done.to), file.path.c_str());
        }
        continue;
      }
      Bytes part;
      if (readWhole(out / joined({file.path, ".damaged"}), part)) {
        // The size is compared first, because std::equal would read past the contents if the part
        // were longer. An empty part counts as a prefix.
        bool prefix = part.size() <= file.contents.size() &&
                      std::equal(part.begin(), part.end(), file.contents.begin());
        ++(prefix ? counts.touchedInPart : counts.touchedInPartWrong);
      } else {
        ++counts.touchedLost;
      }
    }
    fs::remove_all(out);
  }
  // medianOf and worstOf take the middle and the last element, so each list must be sorted before
  // it is printed; those by kind are sorted in their own loop.
  std::sort(counts.ratios.begin(), counts.ratios.end());
  std::sort(counts.imageRatios.begin(), counts.imageRatios.end());
  std::sort(counts.extractRatios.begin(), counts.extractRatios.end());
  std::sort(counts.readingRatios.begin(), counts.readingRatios.end());
  std::sort(counts.readingInPlace.begin(), counts.readingInPlace.end());
  auto share = [](std::uint64_t part, std::uint64_t whole) {
    // No files to judge counts as 100 percent and avoids dividing by zero; 99 of 100 gives 99.0.
    return whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  };
  std::printf(
      "images: %llu (%llu whose damage met no Folder, Up or Start record, %llu that met one)\n",
      static_cast<unsigned long long>(counts.images),
      static_cast<unsigned long long>(counts.imagesPlain),
      static_cast<unsigned long long>(counts.imagesStructural));
  std::printf("untouched files exact under their full path: %llu of %llu (%.2f%%) [aim >= 99%%]\n",
              static_cast<unsigned long long>(counts.untouchedPlainExact),
              static_cast<unsigned long long>(counts.untouchedPlain),
              share(counts.untouchedPlainExact, counts.untouchedPlain));
  std::printf(
      "  in images whose damage met a folder record: %llu of %llu (%.2f%%) exact under their path, "
      "%llu more exact under a found-at folder\n",
      static_cast<unsigned long long>(counts.untouchedStructuralExact),
      static_cast<unsigned long long>(counts.untouchedStructural),
      share(counts.untouchedStructuralExact, counts.untouchedStructural),
      static_cast<unsigned long long>(counts.untouchedFoundElsewhere));
  for (const auto& [name, lost] : counts.lostByDamage) {
    std::printf("  untouched files lost after %s: %llu\n", name.c_str(),
                static_cast<unsigned long long>(lost));
  }
  std::printf("untouched files written with wrong bytes: %llu [aim 0]\n",
              static_cast<unsigned long long>(counts.untouchedWrong));
  std::printf(
      "touched files: %llu; under their own name: %llu exact, %llu with wrong bytes where nothing "
      "showed the damage (status 0), %llu with wrong bytes where it showed\n",
      static_cast<unsigned long long>(counts.touched),
      static_cast<unsigned long long>(counts.touchedOwnExact),
      static_cast<unsigned long long>(counts.touchedOwnWrongUnseen),
      static_cast<unsigned long long>(counts.touchedOwnWrongSeen));
  std::printf(
      "touched files recovered in part (.damaged, its bytes a true prefix): %llu (%.1f%%), "
      ".damaged with a wrong byte: %llu, not recovered: %llu\n",
      static_cast<unsigned long long>(counts.touchedInPart),
      share(counts.touchedInPart, counts.touched),
      static_cast<unsigned long long>(counts.touchedInPartWrong),
      static_cast<unsigned long long>(counts.touchedLost));
  std::printf("status: %llu with 0, %llu with 1, %llu with 2, %llu other\n",
              static_cast<unsigned long long>(counts.statusCounts[0]),
              static_cast<unsigned long long>(counts.statusCounts[1]),
              static_cast<unsigned long long>(counts.statusCounts[2]),
              static_cast<unsigned long long>(counts.statusCounts[3]));
  std::printf("undamaged images salvaged as --extract writes them: %llu of %llu\n",
              static_cast<unsigned long long>(counts.undamagedChecked - counts.undamagedDiffer),
              static_cast<unsigned long long>(counts.undamagedChecked));
  // The upper of the two middle values for an even number: of 4 ratios, the third.
  double median = counts.ratios.empty() ? 0 : counts.ratios[counts.ratios.size() / 2];
  std::printf(
      "time of --salvage DIR against -t (processes; the salvage also writes every file): median "
      "%.2fx, worst %.2fx\n",
      median, counts.worstRatio);
  auto medianOf = [](const std::vector<double>& values) {
    return values.empty() ? 0 : values[values.size() / 2];
  };
  auto worstOf = [](const std::vector<double>& values) {
    return values.empty() ? 0 : values.back();
  };
  // Counts over all values, so this one does not depend on the order.
  auto within3 = [](const std::vector<double>& values) {
    return static_cast<unsigned long long>(
        std::count_if(values.begin(), values.end(), [](double ratio) { return ratio <= 3; }));
  };
  std::printf(
      "reading a damaged image (in process, the image copied in as from a file) against loading it "
      "undamaged (-t's reading, the same way): median %.2fx, worst %.2fx, %llu of %zu within 3x "
      "[aim <= 3x]\n",
      medianOf(counts.readingRatios), worstOf(counts.readingRatios), within3(counts.readingRatios),
      counts.readingRatios.size());
  std::printf("  against the load straight from memory (no copy): median %.2fx, worst %.2fx\n",
              medianOf(counts.readingInPlace), worstOf(counts.readingInPlace));
  for (int kind = 0; kind < 4; ++kind) {
    std::vector<double>& ratios = counts.readingByKind[kind];
    std::sort(ratios.begin(), ratios.end());
    std::printf("  images of %s files: median %.2fx, worst %.2fx\n", kKinds[kind], medianOf(ratios),
                worstOf(ratios));
  }
  std::printf(
      "time of --salvage NEW.dat against -t (processes; it also writes and syncs the new "
      "image): median %.2fx, worst %.2fx\n",
      medianOf(counts.imageRatios), worstOf(counts.imageRatios));
  std::printf(
      "time of --salvage DIR against --extract of the undamaged image: median %.2fx, worst %.2fx\n",
      medianOf(counts.extractRatios), worstOf(counts.extractRatios));
  std::printf("peak memory of a salvage: %ld KiB [aim < 32 MiB]\n", counts.peakKiB);
  // The counts once more on one line, for adding up the shares of a run.
  std::printf(
      "counts: images %llu plain %llu structural %llu untouchedPlain %llu untouchedPlainExact %llu "
      "untouchedStructural %llu untouchedStructuralExact %llu foundElsewhere %llu untouchedWrong "
      "%llu touched %llu ownExact %llu ownWrongUnseen %llu ownWrongSeen %llu inPart %llu "
      "inPartWrong %llu touchedLost %llu status0 %llu status1 %llu status2 %llu statusOther %llu "
      "undamagedChecked %llu undamagedDiffer %llu peakKiB %ld",
      static_cast<unsigned long long>(counts.images),
      static_cast<unsigned long long>(counts.imagesPlain),
      static_cast<unsigned long long>(counts.imagesStructural),
      static_cast<unsigned long long>(counts.untouchedPlain),
      static_cast<unsigned long long>(counts.untouchedPlainExact),
      static_cast<unsigned long long>(counts.untouchedStructural),
      static_cast<unsigned long long>(counts.untouchedStructuralExact),
      static_cast<unsigned long long>(counts.untouchedFoundElsewhere),
      static_cast<unsigned long long>(counts.untouchedWrong),
      static_cast<unsigned long long>(counts.touched),
      static_cast<unsigned long long>(counts.touchedOwnExact),
      static_cast<unsigned long long>(counts.touchedOwnWrongUnseen),
      static_cast<unsigned long long>(counts.touchedOwnWrongSeen),
      static_cast<unsigned long long>(counts.touchedInPart),
      static_cast<unsigned long long>(counts.touchedInPartWrong),
      static_cast<unsigned long long>(counts.touchedLost),
      static_cast<unsigned long long>(counts.statusCounts[0]),
      static_cast<unsigned long long>(counts.statusCounts[1]),
      static_cast<unsigned long long>(counts.statusCounts[2]),
      static_cast<unsigned long long>(counts.statusCounts[3]),
      static_cast<unsigned long long>(counts.undamagedChecked),
      static_cast<unsigned long long>(counts.undamagedDiffer), counts.peakKiB);
  // Continues the line of counts above, which is why that has no line break; it ends with the one
  // below.
  for (const auto& [name, lost] : counts.lostByDamage) {
    std::printf(" lostAfter_%s %llu", name.c_str(), static_cast<unsigned long long>(lost));
  }
  std::printf("\n");
  if (times != nullptr) std::fclose(times);
  // The whole work folder goes, also one named as WORKDIR, so it should hold nothing else. A run
  // of a single image keeps it for the two only- files.
  if (only < 0) fs::remove_all(work);
  // An undamaged image that was not salvaged as extracted also gives 1. Lost files and missed aims
  // are printed but do not change the status.
  return counts.untouchedWrong == 0 && counts.undamagedDiffer == 0 ? 0 : 1;
}
