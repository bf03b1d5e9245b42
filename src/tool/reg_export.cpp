// --reg: the registry as a file that regedit imports, in its version 5.00 form: UTF-16LE with
// a byte order mark, CR LF line ends, a [key] line per key, and its values as regedit writes
// them (text, dword, hex for binary, hex(N) for every other type), to a file or standard
// output.
#include "host/new_file.h"
#include "host/paths.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/exports.h"
#include "tool/image_file.h"
#include "tool/image_registry.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

// regedit breaks a line of hex bytes before it would pass this many characters.
constexpr std::size_t kLineWidth = 80;

std::u16string ascii(std::string_view text) {
  return std::u16string(text.begin(), text.end());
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

// The text of a text value when it can be written as one: a single terminating zero, no other
// zero and no line break.
std::optional<std::u16string> plainText(const RegistryValue& value) {
  const std::vector<std::uint8_t>& data = value.data;
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string text(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  if (text.back() != u'\0') return std::nullopt;
  text.pop_back();
  if (text.find_first_of(std::u16string_view(u"\0\r\n", 3)) != std::u16string::npos) {
    return std::nullopt;
  }
  return text;
}

void appendValue(std::u16string& out, const RegistryValue& value) {
  std::u16string line = value.name.empty() ? u"@=" : quoted(value.name) + u"=";
  if (value.type == kTextValue) {
    if (std::optional<std::u16string> text = plainText(value)) {
      out += line + quoted(*text) + u"\r\n";
      return;
    }
  }
  if (value.type == kNumberValue && value.data.size() == 4) {
    char number[16];
    std::snprintf(number, sizeof number, "dword:%08x",
                  static_cast<unsigned>(value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                                        static_cast<std::uint32_t>(value.data[3]) << 24));
    out += line + ascii(number) + u"\r\n";
    return;
  }
  char prefix[24];
  if (value.type == 3) {
    std::snprintf(prefix, sizeof prefix, "hex:");
  } else {
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
  }
  line += ascii(prefix);
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    char byte[4];
    bool last = i + 1 == value.data.size();
    std::snprintf(byte, sizeof byte, last ? "%02x" : "%02x,", value.data[i]);
    // A line that would grow too long ends with a backslash and goes on indented.
    if (line.size() + 3 > kLineWidth - 2) {
      out += line + u"\\\r\n";
      line = u"  ";
    }
    line += ascii(byte);
  }
  out += line + u"\r\n";
}

}  // namespace

std::string regFile(const Registry& registry) {
  std::u16string text = u"\uFEFFWindows Registry Editor Version 5.00\r\n";
  for (const RegistryKey& key : registry.keys) {
    std::u16string_view path = key.path;
    if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    text += u"\r\n[" + std::u16string(path) + u"]\r\n";
    for (const RegistryValue& value : key.values) appendValue(text, value);
  }
  text += u"\r\n";
  std::string bytes;
  bytes.reserve(2 * text.size());
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::optional<Stop> exportRegistry(CommandContext& context) {
  Registry registry;
  if (auto fault = readImageRegistry(context.opened, context.image, registry)) {
    return openedImageError(context.opened, *fault);
  }
  std::string bytes = regFile(registry);
  const host::LocalName& name = context.parameters.localName;
  if (name.empty()) {
    context.standardOutput.text += bytes;
    return std::nullopt;
  }
  // A new file that takes the name only once complete, never the image itself.
  if (host::leadsToFile(name, context.opened.identity)) {
    return messages::stop(MessageId::imageNotReplaced, messages::localName(name));
  }
  host::NewFile replacement;
  std::optional<host::NewFile::Failure> failure = replacement.beginReplacing(name);
  if (!failure) {
    failure = replacement.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  if (!failure) failure = replacement.commit();
  if (failure) return messages::fileError(2, messages::localName(name), failure->status);
  return std::nullopt;
}

}  // namespace tarvolix
