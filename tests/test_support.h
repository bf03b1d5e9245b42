// Shared helpers for the tests: message bytes, in-memory load and save, temporary folders
// and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "image/entry_table.h"
#include "image/image_reader.h"
#include "image_builder.h"
#include "tool/stop.h"

namespace tarvolix {

// The Shift_JIS bytes the tool prints for a UTF-8 text.
std::string sjis(std::string_view utf8);

// Loads an image from memory with every file's contents and the tail read into the model;
// the stop the tool would print, if the load failed.
std::optional<Stop> loadFromBytes(const Bytes& bytes, Image& image);
// Saves an image whose contents are all in memory.
Bytes saveToBytes(const Image& image);
// Loads an encoded image's tree and tail again, for comparing tables.
Image reloaded(const Bytes& bytes);

// How the compressed data of an image ends after a stream written as literal groups.
enum class Ending {
  whereAControlIsDue,   // nothing follows: the ordinary end of data
  insideALiteral,       // a literal group of 16 whose last bytes are missing
  afterARepeatControl,  // a repeat's control byte without its value byte
};
// The bytes that a literal group cut short still holds: they decode after the stream.
const Bytes kBytesBeforeTheCut = {0x31, 0x32, 0x33};
// Header, `stream` as literal groups, then the ending. The file ends inside a group at its
// own length.
Bytes imageEnding(const Bytes& stream, Ending ending);

// A description of one entry, for comparing whole tables in one assertion.
std::string describe(const EntryTable& table);

// Whether the tests run on a Windows host: the one host whose local names cannot hold a colon.
bool windowsHost();

// A file of the source tree, by its path below the root; the root's name may hold any
// character, whatever the narrow encoding.
std::filesystem::path sourceFile(std::string_view relative);

// The names of the entries in a folder, whatever their kind.
std::set<std::string> namesIn(const std::filesystem::path& folder);

// Plants `link`, a symbolic link to `target` (a folder link where the target is a folder;
// a relative target is taken from the link's folder); false where the host cannot make one.
bool plantLink(const std::filesystem::path& target, const std::filesystem::path& link);
// Why a test with links is skipped where plantLink() fails.
inline constexpr const char* kNoLinksHere =
    "no symbolic links can be made here (Windows makes them with developer mode or the "
    "privilege; wine has no reparse points: CreateSymbolicLinkW reports success and makes "
    "nothing), so the link cases did not run";

Bytes readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes);

// A fresh folder that is removed with everything in it at the end of the test.
struct TemporaryFolder {
  std::filesystem::path path;
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
};

// Makes `path` the current directory until the end of the scope.
struct CurrentDirectory {
  std::filesystem::path previous;
  explicit CurrentDirectory(const std::filesystem::path& path);
  ~CurrentDirectory();
};

}  // namespace tarvolix
