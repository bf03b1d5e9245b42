// Prints the registry records of the tail: each key, subkey, value and table in narrow text.
// A printed path or string whose narrow form does not fit the device's 4,096-byte buffer is
// malformed; a record is printed only once it was read and checked whole.
#include "tool/tail_dump.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "host/console.h"
#include "host/narrow_text.h"
#include "image/format.h"
#include "image/record_fields.h"
#include "image/registry_reader.h"
#include "image/stream_cursor.h"
#include "tool/text_format.h"

namespace tarvolix {

namespace {

// The narrow forms of paths and strings live in 4,096-byte buffers.
constexpr std::size_t kMaxNarrowBytes = 4096;
constexpr std::size_t kShownDataBytes = 16;
// A unit never takes less than half a byte, so a longer text cannot fit the narrow buffer.
constexpr std::size_t kMaxTextUnits = 2 * kMaxNarrowBytes;

struct TailPrinter {
  RegistryReader& reader;
  OutputText& output;
  Controls controls;

  // The printable form of a path or string of the record whose name starts at `nameAt`.
  std::optional<ImageError> narrowForm(std::u16string_view text, std::uint64_t nameAt,
                                       std::string& narrow) const {
    std::u16string shown = shownText(text, controls);
    // The limit is on the narrow form, however the text is shown.
    narrow = host::wideToNarrow(shown);
    if (narrow.size() > kMaxNarrowBytes) return ImageError{ImageErrorKind::malformed, nameAt};
    if (host::shownTextIsUtf8(host::StandardStream::output))
      narrow = host::shownFromWide(shown, host::StandardStream::output);
    return std::nullopt;
  }

  std::optional<ImageError> key(const RegistryRecord& record) {
    std::u16string second;
    std::uint64_t secondAt = 0;
    if (auto error = reader.openKey(record, second, secondAt)) return error;
    std::string narrowPath;
    std::string narrowSecond;
    if (auto error = narrowForm(reader.keyPath(), record.nameAt, narrowPath)) return error;
    if (auto error = narrowForm(second, secondAt, narrowSecond)) return error;
    output.text += narrowPath;
    output.text += '\n';
    appendFormat(output.text,
                 record.code == RecordCode::registryKey ? "<REGISTRY>  %s\n" : "  <SUBKEY>  %s\n",
                 narrowSecond.c_str());
    return std::nullopt;
  }

  std::optional<ImageError> value(const RegistryRecord& record) {
    std::string narrowPath;
    if (auto error = narrowForm(record.path, record.nameAt, narrowPath)) return error;
    RegistryValueHead head;
    if (auto error = reader.valueHead(head)) return error;
    std::uint32_t type = head.type;
    auto size = static_cast<std::size_t>(head.length);
    bool text = type == kTextValue || type == kExpandableTextValue || type == kTextListValue;
    // Only what is printed is taken; the rest is skipped.
    std::size_t shown = std::min(size, kShownDataBytes);
    if (text && size % 2 == 0) {
      shown = size / 2 > kMaxTextUnits ? 0 : size;
    } else if (type == kNumberValue && size == 4) {
      shown = 4;
    }
    std::uint8_t data[2 * kMaxTextUnits];
    if (auto error = reader.valueData(head, data, shown)) return error;

    std::string& out = output.text;
    out += narrowPath;
    out += '\n';
    appendFormat(out, "%10d  %08x", head.length, type);
    if (text && size % 2 == 0) {
      appendText(data, shown / 2);
    } else if (type == kNumberValue && size == 4) {
      std::uint32_t number = u32At(data);
      appendFormat(out, "  %08x(%d)\n", number, static_cast<std::int32_t>(number));
    } else {
      out += ' ';
      for (std::size_t i = 0; i < shown; ++i) appendFormat(out, " %02x", data[i]);
      if (size > kShownDataBytes) out += "..";
      out += '\n';
    }
    return std::nullopt;
  }

  // Text values print with their control bytes escaped; one whose narrow form does not fit
  // the 4,096-byte buffer prints as empty, never cut short (one too long for it comes here
  // with no units).
  void appendText(const std::uint8_t* data, std::size_t units) {
    std::string& output = this->output.text;
    output += "  ";
    std::u16string wide(units, u'\0');
    for (std::size_t i = 0; i < units; ++i) wide[i] = static_cast<char16_t>(u16At(data + 2 * i));
    // The escaped controls are harmless; the others are masked on a terminal.
    std::u16string shown = shownText(wide, controls, std::u16string_view(u"\0\t\n\r", 4));
    // The limit is on the narrow form, however the text is shown.
    std::string narrow = host::wideToNarrow(shown);
    if (narrow.size() <= kMaxNarrowBytes) {
      if (host::shownTextIsUtf8(host::StandardStream::output))
        narrow = host::shownFromWide(shown, host::StandardStream::output);
      for (char byte : narrow) {
        switch (byte) {
          case '\0':
            output += "\\0";
            break;
          case '\t':
            output += "\\t";
            break;
          case '\n':
            output += "\\n";
            break;
          case '\r':
            output += "\\r";
            break;
          default:
            output += byte;
        }
      }
    }
    output += '\n';
  }

  std::optional<ImageError> database(const RegistryRecord& record) {
    std::string narrowPath;
    if (auto error = narrowForm(record.path, record.nameAt, narrowPath)) return error;
    appendFormat(output.text, "%s\n<DATABASE>\n", narrowPath.c_str());
    output.text += "  data continues...\n";
    return std::nullopt;
  }

  std::optional<ImageError> table(const RegistryRecord& record) {
    std::string narrowPath;
    if (auto error = narrowForm(record.path, record.nameAt, narrowPath)) return error;
    std::uint8_t bytes[kTableRecordBytes];
    if (auto error = reader.tableBytes(bytes)) return error;
    output.text += narrowPath;
    output.text += "\n   <TABLE> ";
    for (std::uint8_t byte : bytes) appendFormat(output.text, " %02x", byte);
    output.text += '\n';
    return std::nullopt;
  }

  std::optional<ImageError> run() {
    for (;;) {
      output.flushIfLarge();
      RegistryRecord record;
      if (auto error = reader.next(record)) return error;
      std::optional<ImageError> error;
      switch (record.code) {
        case RecordCode::up:  // the end of the registry, and of the tail
          return std::nullopt;
        case RecordCode::registryKey:
        case RecordCode::registrySubkey:
          error = key(record);
          break;
        case RecordCode::registryValue:
          error = value(record);
          break;
        case RecordCode::table:
          error = table(record);
          break;
        default:  // Database: the rest of the tail is not examined
          return database(record);
      }
      if (error) return error;
    }
  }
};

int fillFromCursor(void* context, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
  got = static_cast<StreamCursor*>(context)->read(into, capacity);
  return 0;
}

}  // namespace

std::optional<ImageError> dumpTail(const TailBlob& tail, OutputText& output, Controls controls) {
  ByteSource source = memorySource(tail.bytes);
  RegistryReader reader(source);
  return TailPrinter{reader, output, controls}.run();
}

std::optional<ImageError> dumpTail(const ImageHeader& header, const TailBlob& tail,
                                   ByteSource& image, OutputText& output, Controls controls) {
  StreamCursor cursor(image);
  std::optional<ImageError> error = cursor.begin(header);
  if (!error) error = cursor.skipTo(tail.imageOffset);
  if (error) return error;
  // The tail's bytes as they decode, a piece at a time.
  ByteSource source = callbackSource(fillFromCursor, &cursor, 1 << 16);
  source.inputSize = tail.imageLength;
  RegistryReader reader(source);
  error = TailPrinter{reader, output, controls}.run();
  // The tail's bytes ran out before its length: the image is not the one the load read.
  if (reader.cutShort()) return secondPassFailure(image);
  return error;
}

}  // namespace tarvolix
