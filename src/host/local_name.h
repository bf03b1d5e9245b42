// Local file and folder names as the command line, the environment and the file services take
// them: UTF-16 exactly on Windows, bytes elsewhere. local_name_posix.cpp, local_name_windows.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace tarvolix::host {

// A file name as the host's file services take it: UTF-16 on Windows, bytes elsewhere.
#ifdef _WIN32
using NativeName = std::wstring;
#else
using NativeName = std::string;
#endif

// A token of such a name as narrow text ('?' for what has none), as UTF-16 (exact on Windows,
// from narrow text elsewhere), and the token that narrow text or UTF-16 text stands for (the
// UTF-16 exactly on Windows, its narrow form elsewhere).
std::string narrowFromNative(const NativeName& text);
std::u16string wideFromNative(const NativeName& text);
NativeName nativeFromNarrow(std::string_view narrow);
NativeName nativeFromWide(std::u16string_view wide);

// A local file or folder name as the command line or the environment gave it: on Windows its
// UTF-16 form exactly, so that a name with no form in the ANSI code page is still reached;
// elsewhere its bytes. Narrow text makes the name it stands for (on Windows through the ANSI
// code page), so that a name that has a narrow form behaves the same either way.
class LocalName {
 public:
  LocalName() = default;
  LocalName(const std::string& narrow) : native_(nativeFromNarrow(narrow)) {}  // NOLINT
  LocalName(const char* narrow) : native_(nativeFromNarrow(narrow)) {}         // NOLINT
  static LocalName fromNative(NativeName native) {
    LocalName name;
    name.native_ = std::move(native);
    return name;
  }
  // The name UTF-16 text stands for: exactly on Windows, its narrow form elsewhere.
  static LocalName fromWide(std::u16string_view wide) { return fromNative(nativeFromWide(wide)); }

  const NativeName& native() const { return native_; }
  bool empty() const { return native_.empty(); }
  // Its length in the units of its native form: bytes, or UTF-16 units on Windows.
  std::size_t length() const { return native_.size(); }
  // As narrow text: the bytes, or on Windows the ANSI form ('?' for what has none).
  std::string narrow() const { return narrowFromNative(native_); }
  // As UTF-16: exact on Windows, from narrow text elsewhere.
  std::u16string wide() const { return wideFromNative(native_); }
  bool operator==(const LocalName&) const = default;

 private:
  NativeName native_;
};

// The longest local name or image name the command line and the environment may give, in the
// units of the native form: 259 bytes, the device's buffer, where names are bytes; on Windows
// what the wide file functions take (32,767 UTF-16 units).
std::size_t longestLocalName();

}  // namespace tarvolix::host
