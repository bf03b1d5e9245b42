// Shared helpers for the tests: message bytes, in-memory load and save, temporary folders
// and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "image/entry_table.h"
#include "image/image_reader.h"
#include "image_builder.h"
#include "tool/stop.h"

namespace tarvolix {

// The Shift_JIS bytes the tool prints for a UTF-8 text.
std::string sjis(std::string_view utf8);

// Loads an image from memory; the stop the tool would print, if the load failed.
std::optional<Stop> loadFromBytes(const Bytes& bytes, Image& image,
                                  const LoadOptions& options = {});
// Saves an image to memory.
Bytes saveToBytes(const Image& image);
// Loads an encoded image's tree and tail again, for comparing tables.
Image reloaded(const Bytes& bytes);

// A description of one entry, for comparing whole tables in one assertion.
std::string describe(const EntryTable& table);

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
