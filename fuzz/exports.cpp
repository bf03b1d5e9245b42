// Fuzz target: the .reg and JSON exports of an arbitrary tail must write what they can and
// end with the registry's fault, never crash, hang or leak, and the .reg text must stay
// well-formed whatever the names hold: every line break a CR LF of the writer's own, every
// key line under the root, every quoted name closed on its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/byte_stream.h"
#include "image/registry_reader.h"
#include "tool/exports.h"
#include "tool/reg_export.h"

using namespace tarvolix;

namespace {

const std::u16string kRoot = u"HKEY_CURRENT_USER\\Software\\tarvolix\\fuzz";

void checkRegText(const std::u16string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(u"\r\n", start);
    if (end == std::u16string::npos) std::abort();  // the file ends with its line end
    std::u16string_view line(text.data() + start, end - start);
    if (line.find_first_of(std::u16string_view(u"\0\r\n", 3)) != std::u16string_view::npos) {
      std::abort();  // a line end or a zero inside a line
    }
    if (!line.empty() && line[0] == u'[') {
      std::u16string_view inside = line.substr(1);
      if (inside.substr(0, kRoot.size()) != kRoot || line.back() != u']') std::abort();
      std::u16string_view rest = inside.substr(kRoot.size(), inside.size() - kRoot.size() - 1);
      if (!rest.empty() && rest[0] != u'\\') std::abort();
      if (rest.find(u"\\\\") != std::u16string_view::npos) std::abort();  // an empty name
    } else if (!line.empty() && line[0] == u'"') {
      // A quoted name ends at its first unescaped quote, followed by "=".
      std::size_t i = 1;
      while (i < line.size() && line[i] != u'"') i += line[i] == u'\\' ? 2 : 1;
      if (i + 1 >= line.size() || line[i + 1] != u'=') std::abort();
    }
    start = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> tail(data, data + size);
  {
    ByteSource source = memorySource(tail);
    RegistryReader reader(source);
    std::string bytes;
    RegWriter writer(kRoot, [&bytes](std::string_view piece) {
      bytes += piece;
      return true;
    });
    (void)walkRegistry(reader, writer);
    if (!writer.finish()) std::abort();
    if (bytes.size() % 2 != 0 || bytes.size() < 2) std::abort();
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                    static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    }
    checkRegText(text);
  }
  {
    EntryTable table;
    OutputText output;
    std::optional<ImageError> fault = writeJsonDocument(
        table, {}, ImageFacts{},
        [&tail](RegistryVisitor& visitor) {
          ByteSource source = memorySource(tail);
          RegistryReader reader(source);
          return walkRegistry(reader, visitor);
        },
        output);
    (void)fault;
    // Nothing raw that a terminal acts on: every control is a \u escape.
    for (std::size_t i = 0; i < output.text.size(); ++i) {
      auto byte = static_cast<unsigned char>(output.text[i]);
      if ((byte < 0x20 && byte != '\n') || byte == 0x7F) std::abort();
      if (byte == 0xC2 && i + 1 < output.text.size() &&
          static_cast<unsigned char>(output.text[i + 1]) >= 0x80 &&
          static_cast<unsigned char>(output.text[i + 1]) <= 0x9F) {
        std::abort();  // a C1 control in UTF-8
      }
    }
    if (output.text.empty() || output.text.back() != '\n') std::abort();
  }
  return 0;
}
