// The in-memory model of an image: its header, the table of folders and files in stream
// order with the operations that keep that order, and the undecoded tail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/format.h"

namespace tarvolix {

// Where a file's contents, or the tail, are taken from when they are needed.
enum class Origin : std::uint8_t {
  memory,    // held in the model
  image,     // in the loaded image's decoded stream, from an offset the load noted
  supplied,  // elsewhere: the save asks the caller's source for them (contents_source.h)
};

struct Entry {
  RecordCode type = RecordCode::folder;  // folder or file
  std::uint32_t attributes = 0;
  std::array<FileTime, 3> times = {};
  std::int32_t size = 0;
  std::unique_ptr<std::uint8_t[]> data;  // Origin::memory: `size` bytes; null for folders
  std::u16string path;                   // absolute; a folder's path ends with a backslash
  Origin origin = Origin::memory;        // where a file's contents are
  std::uint64_t imageOffset = 0;         // Origin::image: where they begin
  std::uint64_t suppliedKey = 0;         // Origin::supplied: what the source knows them by

  bool isFolder() const { return type == RecordCode::folder; }
  bool isFile() const { return type == RecordCode::file; }
};

// Why an entry could not be inserted.
enum class InsertError {
  noParent,   // no folder holds the path's parent part
  nameTaken,  // the parent already holds a file or folder of that name
  tableFull,  // the table already holds kMaxEntries entries
};

// Why an entry could not be moved.
enum class MoveError {
  noParent,     // no folder holds the new path's parent part
  nameTaken,    // the new parent already holds a file or folder of that name
  intoItself,   // a folder would go inside itself
  root,         // the root stays where it is
  pathTooLong,  // a path of the moved subtree would outgrow kMaxPathUnits
};

struct MoveResult {
  // Where the moved entry now stands; for nameTaken, the entry that has the name.
  std::size_t index = 0;
  std::optional<MoveError> error;
};

struct InsertResult {
  // Where the new entry stands; for nameTaken, the entry that has the name.
  std::size_t index = 0;
  std::optional<InsertError> error;
};

// Where an entry of a given path goes.
struct Placement {
  std::optional<std::size_t> parent;    // the folder that holds it, when there is one
  std::size_t end = 0;                  // the end of that folder's subtree: the new entry's slot
  std::optional<std::size_t> sameName;  // a file or folder of that name already there
};

// Entries in stream order: a depth-first pre-order in which every folder is followed at once
// by its whole subtree. Paths compare with ASCII letters folded, as on the device. Every
// operation that adds or removes entries keeps that order.
class EntryTable {
 public:
  EntryTable() = default;
  // The entries as a stream gave them, in its order. Saving refuses a table whose entries
  // cannot be written back where they stand.
  explicit EntryTable(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  std::size_t size() const { return entries_.size(); }
  bool isFull() const { return entries_.size() >= kMaxEntries; }
  const Entry& operator[](std::size_t index) const { return entries_[index]; }
  std::span<const Entry> entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // The first file (never a folder) of this path.
  std::optional<std::size_t> findFile(std::u16string_view path) const;
  // The first folder of this path (which ends with a backslash).
  std::optional<std::size_t> findFolder(std::u16string_view folderPath) const;
  // The first file or folder whose stored path is this one.
  std::optional<std::size_t> find(std::u16string_view path) const;
  // The index after the subtree of the folder at `folder`: after everything in it.
  std::size_t subtreeEnd(std::size_t folder) const;
  // The folder at `folder` and everything in it.
  std::span<const Entry> subtree(std::size_t folder) const;

  // Where an entry of `path` (a folder's ending with a backslash) would go: the first folder
  // whose path begins with the path's parent part, and the end of its subtree.
  Placement placementOf(std::u16string_view path) const;
  // Adds `entry` at the end of its parent folder's subtree. Its path is taken as typed, a
  // folder's ending with a backslash; the parent part takes the parent's stored letters.
  // Refused when no folder holds it (except a path with no parent part, which goes at the
  // end), when the name is taken, or when the table is full.
  [[nodiscard]] InsertResult insert(Entry entry);

  // Gives the entry at `index` (a folder with everything in it) the path `newPath`, a folder's
  // ending with a backslash: renamed in place within its folder, or placed at the end of its
  // new parent's subtree as an insertion would. The parent part takes the parent's stored
  // letters, the name as typed; stamps, attributes and contents stay. A case-only rename is a
  // rename onto itself.
  [[nodiscard]] MoveResult move(std::size_t index, std::u16string newPath);

  // Removes the entry at `index`, and for a folder everything in it.
  void erase(std::size_t index);
  // Removes everything in the folder at `folder`, keeping the folder; returns how many
  // entries went.
  std::size_t eraseContents(std::size_t folder);

  // New contents, `size` bytes that the save's source supplies under `key`, and new stamps
  // for the file at `index`.
  void supplyContents(std::size_t index, std::uint64_t key, std::int32_t size,
                      const std::array<FileTime, 3>& times);
  // The contents of the file at `index`, now read into memory.
  void holdContents(std::size_t index, std::unique_ptr<std::uint8_t[]> data);
  void setAttributes(std::size_t index, std::uint32_t attributes);
  void setTimes(std::size_t index, const std::array<FileTime, 3>& times);

 private:
  std::vector<Entry> entries_;
};

using ImageHeader = std::array<std::uint8_t, kHeaderSize>;

// The registry and database sections, from the code of their first record to the end of
// the data, written back byte for byte: noted where they lie in the loaded image, or held.
struct TailBlob {
  std::vector<std::uint8_t> bytes;  // Origin::memory
  Origin origin = Origin::memory;   // memory or image
  std::uint64_t imageOffset = 0;    // Origin::image: where the tail begins in the decoded stream
  std::uint64_t imageLength = 0;    // Origin::image: up to the end of the data
};

struct Image {
  ImageHeader header = {};
  EntryTable table;
  TailBlob tail;
  // The file offset where the image ends inside a compressed group, when it does: the copy
  // was cut short, and the model holds only the entries and tail bytes before the cut.
  std::optional<std::uint64_t> cutAt;
};

}  // namespace tarvolix
