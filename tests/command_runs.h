// Whole runs of the tool in process on an image in a fresh current directory, and the checks
// on the image and the files a run leaves behind.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "tool/command_line.h"

namespace tarvolix {

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// One run of the tool in process, in the current directory.
RunResult runWith(const std::string& arguments);

// An editing run on Backup.dat taken apart at the save: the command runs on the image as read,
// then `beforeSave`, then the save, which is returned. A test changes there the local files
// that the command checked and the save reads; the command itself must succeed.
std::optional<Stop> runSavingAfter(const RunParameters& parameters,
                                   const std::function<void()>& beforeSave);

// Entries from compact lines (ASCII paths): a path ending in a backslash is a folder;
// "path attr data" is a file with hexadecimal attributes and contents (which may be empty),
// stamped kOldStamp, or `now` when the line ends with the word "now".
using Lines = std::vector<std::string>;
constexpr FileTime kOldStamp = 133590294000000000;  // 2024-05-01
EntryTable tableOf(const Lines& lines, FileTime now = 0);

// An image of the lines under the test header, followed by a small tail.
Bytes imageOf(const Lines& lines);

// A tree with a file and an empty file in a folder that also holds a subfolder, a file
// whose name begins like that folder's, and an empty folder.
Lines docsTree();
// docsTree() with `line` inserted before index `at`, with the line at `at` replaced by
// `line`, or with the entries [from, to) removed.
Lines docsWith(std::size_t at, const std::string& line);
Lines docsReplacing(std::size_t at, const std::string& line);
Lines docsWithout(std::size_t from, std::size_t to);

// A fresh current directory holding the image as Backup.dat, dated in the past so that a
// rewrite shows.
struct ImageFolder {
  TemporaryFolder folder;
  CurrentDirectory current{folder.path};
  Bytes original;
  std::filesystem::file_time_type originalTime;

  explicit ImageFolder(const Bytes& image);
  RunResult run(const std::string& arguments) const;
  // The names in the folder.
  std::set<std::string> names() const;
  // Backup.dat is the very file written at the start.
  void expectUntouched() const;
  // Backup.dat loads to `lines` with the original header and tail; "now" stamps lie between
  // `before` and the check, all three the same.
  void expectImage(const Lines& lines, FileTime before) const;
};

// A run that succeeds without a word and leaves the image of `before` holding `expected`.
void expectChanges(const std::string& arguments, const Lines& before, const Lines& expected);
// A run that fails with this status and message and leaves the image and its folder alone.
void expectRefused(const std::string& arguments, const Lines& before, int status,
                   const char* message);
// The result of a run that succeeded without a word.
void expectSilentSuccess(const RunResult& result);

}  // namespace tarvolix
