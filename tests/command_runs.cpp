// Builds images from compact entry lines, runs the tool on them in a temporary current
// directory, and compares what it leaves with what was meant.
#include "command_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "host/clock.h"
#include "host/image_lock.h"
#include "host/narrow_text.h"
#include "tool/command_table.h"
#include "tool/image_file.h"
#include "tool/messages.h"
#include "tool/run.h"

namespace tarvolix {

namespace fs = std::filesystem;

namespace {

// Fields are split at single spaces, so a file's contents cannot hold a space, and two spaces in a
// row enclose an empty field: "\a 20  now" gives "\a", "20", "" and "now".
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, ' ')) fields.push_back(field);
  // getline yields no field after a final space, so "\Docs\zero.txt 20 " would stop at two fields.
  // The empty third one added here is that file's contents, which tableOf reads with at(2).
  if (!line.empty() && line.back() == ' ') fields.push_back("");
  return fields;
}

Bytes tailBytes() {
  return StreamBuilder().database(u"Contacts", bytesOf("record: Yamada")).bytes;
}

}  // namespace

EntryTable tableOf(const Lines& lines, FileTime now) {
  std::vector<Entry> entries;
  for (const std::string& line : lines) {
    std::vector<std::string> fields = fieldsOf(line);
    Entry entry;
    entry.path = host::narrowToWide(fields[0]);
    // The path must not be empty, since its last unit decides the kind. A folder line is read no
    // further than its path.
    if (entry.path.back() == u'\\') {
      entry.type = RecordCode::folder;
    } else {
      entry.type = RecordCode::file;
      // Base 16 makes "21" the value 0x21. A file line with too few fields throws from at()
      // instead of building a half-filled entry.
      entry.attributes =
          static_cast<std::uint32_t>(std::strtoul(fields.at(1).c_str(), nullptr, 16));
      const std::string& data = fields.at(2);
      entry.size = static_cast<std::int32_t>(data.size());
      entry.data = std::make_unique<std::uint8_t[]>(data.size());
      std::copy(data.begin(), data.end(), entry.data.get());
      // The word counts only as the fourth field, after the contents. With the default `now` of 0
      // such a line is stamped 0.
      FileTime stamp = fields.size() > 3 && fields[3] == "now" ? now : kOldStamp;
      entry.times = {stamp, stamp, stamp};
    }
    entries.push_back(std::move(entry));
  }
  return EntryTable(std::move(entries));
}

Bytes imageOf(const Lines& lines) {
  Image image;
  image.header = makeHeader();
  image.table = tableOf(lines);
  image.tail.bytes = tailBytes();
  return saveToBytes(image);
}

Lines docsTree() {
  return {"\\",
          "\\Docs\\",
          "\\Docs\\a.txt 21 alpha",
          "\\Docs\\zero.txt 20 ",
          "\\Docs\\Sub\\",
          "\\Docs\\Sub\\deep.txt 20 deep",
          "\\Docsx.txt 20 x",
          "\\Empty\\"};
}

// The tree has indices 0 to 7, so `at` may be 8 at most, which appends the line.
Lines docsWith(std::size_t at, const std::string& line) {
  Lines lines = docsTree();
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  return lines;
}

Lines docsReplacing(std::size_t at, const std::string& line) {
  Lines lines = docsTree();
  lines.at(at) = line;
  return lines;
}

Lines docsWithout(std::size_t from, std::size_t to) {
  Lines lines = docsTree();
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from),
              lines.begin() + static_cast<std::ptrdiff_t>(to));
  return lines;
}

// The members `folder` and `current` are set up before this body runs, so the relative name
// already means the fresh folder.
ImageFolder::ImageFolder(const Bytes& image) : original(image) {
  writeFileBytes("Backup.dat", image);
  fs::last_write_time("Backup.dat", fs::file_time_type::clock::now() - std::chrono::hours(24));
  originalTime = fs::last_write_time("Backup.dat");  // as stored, in the file system's precision
}

// The tokenizer's first token is the program name, so one is put before the arguments.
RunResult runWith(const std::string& arguments) {
  RunOutput output;
  int status = runTool("tarvolix " + arguments, output);
  return {status, output.standardOutput.text, output.standardError};
}

std::optional<Stop> runSavingAfter(const RunParameters& parameters,
                                   const std::function<void()>& beforeSave) {
  host::OpenedImage opened;
  Image model;
  std::optional<Stop> stop = openImageFile("Backup.dat", true, opened);
  // Reading is tried only if opening gave no stop. A stop from either is recorded as a test
  // failure and also returned.
  if (!stop) stop = readOpenedImage(opened, model);
  if (stop) {
    ADD_FAILURE() << "the image did not open: " << messages::textOf(*stop);
  } else {
    OutputText out;
    LocalContents localFiles;
    // The command and the save below share `localFiles`, so the save works with what the command
    // noted there about the local files.
    CommandContext context{parameters, model, opened, localFiles, out};
    stop = parameters.command->run(context);
    if (stop) {
      ADD_FAILURE() << "the command stopped: " << messages::textOf(*stop);
    } else {
      beforeSave();
      stop = writeOpenedImage(opened, model, &localFiles);
    }
  }
  host::closeImage(opened);  // and its lock, which some hosts keep in a file beside it
  return stop;
}

// The image is found through the current directory alone, so this object must still be the one
// that set it.
RunResult ImageFolder::run(const std::string& arguments) const {
  return runWith(arguments);
}

std::set<std::string> ImageFolder::names() const {
  return namesIn(folder.path);
}

// The time is compared as well because a rewrite with the same bytes would pass the first check.
void ImageFolder::expectUntouched() const {
  EXPECT_EQ(readFileBytes("Backup.dat"), original);
  EXPECT_EQ(fs::last_write_time("Backup.dat"), originalTime);
}

void ImageFolder::expectImage(const Lines& lines, FileTime before) const {
  // Taken before anything is read back, so that it bounds the run's stamps closely from above.
  FileTime after = host::currentFileTime();
  Image written = reloaded(readFileBytes("Backup.dat"));
  Image old = reloaded(original);
  EXPECT_EQ(written.header, old.header);
  EXPECT_EQ(written.tail.bytes, old.tail.bytes);
  FileTime now = 0;
  for (const Entry& entry : written.table) {
    // The run's own stamp is unknown beforehand, so it is taken from a file whose first time lies
    // in the range, the last such file winning. If none does, `now` stays 0. A `before` of 0 lets
    // kOldStamp in too, so lines with the word "now" call for a time read just before the run.
    if (entry.isFile() && entry.times[0] >= before && entry.times[0] <= after) now = entry.times[0];
  }
  EXPECT_EQ(describe(written.table), describe(tableOf(lines, now)));
}

void expectChanges(const std::string& arguments, const Lines& before, const Lines& expected) {
  SCOPED_TRACE(arguments);
  ImageFolder image(imageOf(before));
  expectSilentSuccess(image.run(arguments));
  image.expectImage(expected, 0);
}

void expectRefused(const std::string& arguments, const Lines& before, int status,
                   const char* message) {
  SCOPED_TRACE(arguments);
  ImageFolder image(imageOf(before));
  RunResult result = image.run(arguments);
  EXPECT_EQ(result.status, status);
  EXPECT_EQ(result.err, sjis(message));
  image.expectUntouched();
  // The exact set of names also shows that the refused run left no other file beside the image.
  EXPECT_EQ(image.names(), (std::set<std::string>{"Backup.dat"}));
}

void expectSilentSuccess(const RunResult& result) {
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out + result.err, "");
}

}  // namespace tarvolix
