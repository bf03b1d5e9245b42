// The registry as a .reg file that regedit and reg import, written record by record as the
// registry walk reads them, under one root key: no name from the image can end a line, a key
// or a name early, and nothing lands outside the root.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/registry_walk.h"

namespace tarvolix {

// HKEY_CURRENT_USER\Software\tarvolix\<the image file's name>.
std::u16string defaultRegRoot(std::u16string_view imageName);
// A root key a user gave: a hive's full name (any case), then keys that each have a name of
// at most 255 units, without a line end; a final backslash is dropped. None when it is not.
std::optional<std::u16string> checkedRegRoot(std::u16string_view root);

class RegWriter final : public RegistryVisitor {
 public:
  // At most this many left-out names are kept to be told; the rest are counted.
  static constexpr std::size_t kNamedLeftOut = 100;

  // `write` takes each piece of the file's bytes and returns false when it could not.
  RegWriter(std::u16string root, std::function<bool(std::string_view bytes)> write);

  void key(const RegistryRecord& record, std::u16string_view path,
           std::u16string_view second) override;
  void valueBegins(const RegistryRecord& record, std::u16string_view keyPath,
                   const RegistryValueHead& head) override;
  void valueData(std::span<const std::uint8_t> piece) override;
  void valueEnds() override;
  void table(const RegistryRecord& record, std::u16string_view keyPath,
             std::span<const std::uint8_t, kTableRecordBytes> bytes) override;
  void database(const RegistryRecord& record) override;
  bool stopped() const override { return failed_; }

  // Ends the file and hands on the rest; false when a piece could not be written.
  bool finish();

  // The paths of the keys and values left out because the file cannot hold their names (a
  // left-out key takes everything in it along), as the image has them; and how many more.
  const std::vector<std::u16string>& leftOut() const { return leftOut_; }
  std::uint64_t moreLeftOut() const { return moreLeftOut_; }

 private:
  enum class ValueState { none, whole, hex, done };

  void flush();
  void flushIfLarge();
  void header(std::u16string_view path);
  void leaveOut(std::u16string_view path);
  void beginHex();
  void hexBytes(std::span<const std::uint8_t> bytes);
  void wholeValue(std::span<const std::uint8_t> data);

  std::u16string root_;
  std::function<bool(std::string_view)> write_;
  bool failed_ = false;
  std::u16string text_;        // what is still to be handed on
  std::u16string headerPath_;  // the key whose [line] was written last
  std::vector<std::u16string> leftOut_;
  std::uint64_t moreLeftOut_ = 0;
  // The value being written.
  ValueState state_ = ValueState::none;
  std::u16string line_;
  std::uint32_t type_ = 0;
  std::size_t length_ = 0;
  std::size_t written_ = 0;
};

}  // namespace tarvolix
