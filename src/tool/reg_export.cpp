// --reg: the registry as a file that regedit imports, in its version 5.00 form: UTF-16LE with
// a byte order mark, CR LF line ends, a [key] line per key, and its values as regedit writes
// them (text, dword, hex for binary, hex(N) for every other type). Every key lies under one
// root key that names the image, and nothing a name holds can end a line, a key or a name.
#include "tool/reg_export.h"

#include <algorithm>
#include <cstdio>

#include "image/record_fields.h"

namespace tarvolix {

namespace {

// regedit breaks a line of hex bytes before it would pass this many characters.
constexpr std::size_t kLineWidth = 80;
// The longest name of a key and of a value that the registry takes.
constexpr std::size_t kMaxKeyNameUnits = 255;
constexpr std::size_t kMaxValueNameUnits = 16'383;
// The text is handed on in pieces of about this many bytes.
constexpr std::size_t kPieceUnits = 1 << 15;

std::u16string ascii(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

bool endsNoLine(std::u16string_view text) {
  return text.find_first_of(std::u16string_view(u"\0\r\n", 3)) == std::u16string_view::npos;
}

// A name or text inside double quotes: backslashes and quotes escaped.
std::u16string quoted(std::u16string_view text) {
  std::u16string out = u"\"";
  for (char16_t unit : text) {
    if (unit == u'\\' || unit == u'"') out += u'\\';
    out += unit;
  }
  return out + u'"';
}

// A key's name may hold none of the line ends and no backslash, which would part it into two
// keys, and has at most 255 units.
bool writableKeyName(std::u16string_view name) {
  return !name.empty() && name.size() <= kMaxKeyNameUnits && endsNoLine(name) &&
         name.find(u'\\') == std::u16string_view::npos;
}

// A path as the walk gives it (each name followed by a backslash) whose every name can be a
// key's. A name with a backslash opens two levels as the image is read, so a path is checked
// whole, not only its last name.
bool writableKeyPath(std::u16string_view path) {
  while (!path.empty()) {
    std::size_t end = path.find(u'\\');
    if (end == std::u16string_view::npos || !writableKeyName(path.substr(0, end))) return false;
    path.remove_prefix(end + 1);
  }
  return true;
}

bool isSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}

// The text of a text value when it can be written as one: a single terminating zero, and
// only characters that every importer reads back as they are (no control character, no
// unit of a surrogate pair cut apart).
std::optional<std::u16string> plainText(std::span<const std::uint8_t> data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string text(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(u16At(&data[2 * i]));
  if (text.back() != u'\0') return std::nullopt;
  text.pop_back();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit < 0x20 || unit == 0x7F) return std::nullopt;
    if (isSurrogate(unit)) {
      bool pair =
          unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
      if (!pair) return std::nullopt;
      ++i;
    }
  }
  return text;
}

}  // namespace

std::u16string defaultRegRoot(std::u16string_view imageName) {
  // The image's own name, as the last part of its file name; what no key name can hold is '_'.
  std::size_t slash = imageName.find_last_of(u"/\\");
  std::u16string name(slash == std::u16string_view::npos ? imageName : imageName.substr(slash + 1));
  for (char16_t& unit : name) {
    if (unit == u'\0' || unit == u'\r' || unit == u'\n') unit = u'_';
  }
  if (name.size() > kMaxKeyNameUnits) name.resize(kMaxKeyNameUnits);
  if (name.empty()) name = u"image";
  return u"HKEY_CURRENT_USER\\Software\\tarvolix\\" + name;
}

std::optional<std::u16string> checkedRegRoot(std::u16string_view root) {
  static const std::u16string_view kHives[] = {
      u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",  u"HKEY_CLASSES_ROOT",
      u"HKEY_USERS",        u"HKEY_CURRENT_CONFIG",
  };
  if (!root.empty() && root.back() == u'\\') root.remove_suffix(1);
  if (!endsNoLine(root)) return std::nullopt;
  std::size_t hiveEnd = std::min(root.find(u'\\'), root.size());
  std::u16string_view hive = root.substr(0, hiveEnd);
  bool known = std::any_of(std::begin(kHives), std::end(kHives), [hive](std::u16string_view h) {
    return h.size() == hive.size() &&
           std::equal(h.begin(), h.end(), hive.begin(), [](char16_t a, char16_t b) {
             return a == (b >= u'a' && b <= u'z' ? b - u'a' + u'A' : b);
           });
  });
  if (!known) return std::nullopt;
  // Every key below the hive has a name of its own.
  for (std::size_t at = hiveEnd; at < root.size();) {
    std::size_t end = std::min(root.find(u'\\', at + 1), root.size());
    std::size_t length = end - at - 1;
    if (length == 0 || length > kMaxKeyNameUnits) return std::nullopt;
    at = end;
  }
  return std::u16string(root);
}

RegWriter::RegWriter(std::u16string root, std::function<bool(std::string_view)> write)
    : root_(std::move(root)), write_(std::move(write)) {
  text_ = u"\uFEFFWindows Registry Editor Version 5.00\r\n";
  header(u"");
}

void RegWriter::flush() {
  if (text_.empty()) return;
  std::string bytes;
  bytes.reserve(2 * text_.size());
  for (char16_t unit : text_) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  text_.clear();
  if (!failed_ && !write_(bytes)) failed_ = true;
}

void RegWriter::flushIfLarge() {
  if (text_.size() >= kPieceUnits) flush();
}

void RegWriter::header(std::u16string_view path) {
  std::u16string_view inside = path;
  if (!inside.empty() && inside.back() == u'\\') inside.remove_suffix(1);
  text_ += u"\r\n[";
  text_ += root_;
  if (!inside.empty()) {
    text_ += u'\\';
    text_ += inside;
  }
  text_ += u"]\r\n";
  headerPath_ = path;
}

void RegWriter::leaveOut(std::u16string_view path) {
  if (leftOut_.size() < kNamedLeftOut) {
    leftOut_.emplace_back(path);
  } else {
    ++moreLeftOut_;
  }
}

void RegWriter::key(const RegistryRecord& record, std::u16string_view path, std::u16string_view) {
  flushIfLarge();
  // A key whose own name cannot be written is named; one inside it goes along unnamed.
  if (!writableKeyName(record.name)) {
    leaveOut(path.substr(0, path.size() - 1));  // without its final backslash
    return;
  }
  if (writableKeyPath(path)) header(path);
}

void RegWriter::valueBegins(const RegistryRecord& record, std::u16string_view keyPath,
                            const RegistryValueHead& head) {
  flushIfLarge();
  state_ = ValueState::none;
  if (!writableKeyPath(keyPath)) return;  // in a key left out, which was named
  if (!endsNoLine(record.name) || record.name.size() > kMaxValueNameUnits) {
    leaveOut(record.path);
    return;
  }
  if (keyPath != headerPath_) header(keyPath);
  line_ = record.name.empty() ? u"@=" : quoted(record.name) + u"=";
  type_ = head.type;
  length_ = static_cast<std::size_t>(head.length);
  written_ = 0;
  if (length_ <= kRegistryValuePiece) {
    state_ = ValueState::whole;
    return;
  }
  state_ = ValueState::hex;
  beginHex();
}

void RegWriter::beginHex() {
  char prefix[24];
  if (type_ == 3) {
    std::snprintf(prefix, sizeof prefix, "hex:");
  } else {
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(type_));
  }
  line_ += ascii(prefix);
}

void RegWriter::hexBytes(std::span<const std::uint8_t> bytes) {
  static const char16_t kDigits[] = u"0123456789abcdef";
  for (std::uint8_t byte : bytes) {
    bool last = ++written_ == length_;
    // A line that would grow too long ends with a backslash and goes on indented.
    if (line_.size() + 3 > kLineWidth - 2) {
      text_ += line_;
      text_ += u"\\\r\n";
      line_ = u"  ";
      flushIfLarge();
    }
    line_ += kDigits[byte >> 4];
    line_ += kDigits[byte & 15];
    if (!last) line_ += u',';
  }
}

void RegWriter::wholeValue(std::span<const std::uint8_t> data) {
  if (type_ == kTextValue) {
    if (std::optional<std::u16string> text = plainText(data)) {
      line_ += quoted(*text);
      return;
    }
  }
  if (type_ == kNumberValue && data.size() == 4) {
    char number[16];
    std::snprintf(number, sizeof number, "dword:%08x", static_cast<unsigned>(u32At(data.data())));
    line_ += ascii(number);
    return;
  }
  beginHex();
  hexBytes(data);
}

void RegWriter::valueData(std::span<const std::uint8_t> piece) {
  if (state_ == ValueState::whole) {
    wholeValue(piece);
    state_ = ValueState::done;
  } else if (state_ == ValueState::hex) {
    hexBytes(piece);
  }
}

void RegWriter::valueEnds() {
  if (state_ == ValueState::whole) wholeValue({});  // empty data
  if (state_ != ValueState::none) {
    text_ += line_;
    text_ += u"\r\n";
  }
  line_.clear();
  state_ = ValueState::none;
}

// Tables and databases are no registry values; a .reg file has no place for them.
void RegWriter::table(const RegistryRecord&, std::u16string_view,
                      std::span<const std::uint8_t, kTableRecordBytes>) {}
void RegWriter::database(const RegistryRecord&) {}

bool RegWriter::finish() {
  // A value the tail cut short is not written: an import would give other bytes.
  line_.clear();
  state_ = ValueState::none;
  text_ += u"\r\n";
  flush();
  return !failed_;
}

}  // namespace tarvolix
