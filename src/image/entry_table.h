// The in-memory model of an image: header, the table of folders and files in stream order,
// and the undecoded tail; plus the path helpers every command shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum RecordType : std::int32_t {
  Start = 1,
  Folder = 0x100,
  File = 0x101,
  Up = -1,
  RegistryKey = 0x200,
  RegistrySubkey = 0x201,
  RegistryValue = 0x202,
  Database = 0x300,
  Table = 0x301,
};

constexpr std::size_t kHeaderSize = 784;
constexpr std::size_t kSignatureOffset = 4;
// Paths and names are held in 260-unit buffers on the device: 259 units and a terminator.
constexpr std::size_t kMaxPathUnits = 259;
// A table may hold this many entries; an image with more is refused.
constexpr std::size_t kMaxEntries = 1001;

using FileTime = std::uint64_t;  // 100 ns intervals since 1601-01-01 UTC

struct Entry {
  std::uint32_t type = Folder;  // Folder or File
  std::uint32_t attributes = 0;
  std::array<FileTime, 3> times = {};
  std::int32_t size = 0;
  std::unique_ptr<std::uint8_t[]> data;  // `size` bytes; null for folders and unkept contents
  std::u16string path;                   // absolute; a folder's path ends with a backslash

  bool isFolder() const { return type == Folder; }
  bool isFile() const { return type == File; }
};

// Entries in stream order: a depth-first pre-order in which every folder is followed at
// once by its whole subtree.
struct EntryTable {
  std::vector<Entry> entries;
};

using ImageHeader = std::array<std::uint8_t, kHeaderSize>;

// The registry and database sections, from the code of their first record to the end of
// the data, kept byte for byte.
struct TailBlob {
  std::vector<std::uint8_t> bytes;
};

struct Image {
  ImageHeader header = {};
  EntryTable table;
  TailBlob tail;
};

// ASCII-only case folding, as the device compares paths.
bool equalsNoCase(std::u16string_view a, std::u16string_view b);
// True when the first n units of a and b match, or both end together before that.
bool prefixEqualsNoCase(std::u16string_view a, std::u16string_view b, std::size_t n);
// Length of the parent folder's path, its final backslash included: \A\f.txt gives 3,
// \A\B\ gives 3, a single backslash gives 0.
std::size_t dirPrefixLength(std::u16string_view path);
// Drops the last component: \A\B\ becomes \A\, \A\ becomes \, \ becomes empty.
void stripLastComponent(std::u16string& path);
