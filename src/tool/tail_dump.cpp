// Walks the registry records of the tail and prints each key, subkey, value and table.
// Every record is checked whole against the tail's length and the 4,096-unit limits before
// any of it is printed, so a malformed tail ends the dump cleanly after the last good record.
// The tail is read as it decodes, one record's printed parts at a time.
#include "tool/tail_dump.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "host/host.h"
#include "image/format.h"
#include "image/paths.h"
#include "image/stream_cursor.h"
#include "tool/messages.h"
#include "tool/text_format.h"

namespace tarvolix {

namespace {

// Key paths, names and printed paths live in 4,096-unit buffers, terminator included; their
// narrow forms in 4,096-byte buffers.
constexpr std::size_t kMaxUnits = 4095;
constexpr std::size_t kMaxNarrowBytes = 4096;
constexpr std::size_t kShownDataBytes = 16;
constexpr std::size_t kTableRecordBytes = 16;
// A unit never takes less than half a byte, so a longer text cannot fit the narrow buffer.
constexpr std::size_t kMaxTextUnits = 2 * kMaxNarrowBytes;

constexpr std::uint32_t kTextValue = 1;
constexpr std::uint32_t kExpandableTextValue = 2;
constexpr std::uint32_t kNumberValue = 4;
constexpr std::uint32_t kTextListValue = 7;

using messages::malformedAt;
using messages::tailCutOffAt;

struct TailWalk {
  ByteSource& tail;  // its inputSize is the tail's length
  OutputText& output;
  Controls controls;
  std::u16string keyPath;
  bool cutShort = false;  // the source ended before the length it stated

  std::size_t pos() const { return static_cast<std::size_t>(tail.position()); }
  bool holds(std::uint64_t count) const { return count <= tail.bytesLeft(); }

  // Takes bytes that the length checks have already found in the tail (skips them when
  // `into` is null).
  bool take(std::uint8_t* into, std::size_t count) {
    if (tail.take(into, count) == count) return true;
    cutShort = true;
    return false;
  }
  static std::uint32_t u32Of(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  }

  // A count, the high byte of every unit, the low byte of every unit.
  std::optional<Stop> readString(std::u16string& text) {
    std::size_t at = pos();
    std::uint8_t countBytes[2];
    if (!holds(2) || !take(countBytes, 2)) return tailCutOffAt(at);
    auto count = static_cast<std::int16_t>(countBytes[0] | countBytes[1] << 8);
    if (count < 0 || static_cast<std::size_t>(count) > kMaxUnits) return malformedAt(at);
    auto units = static_cast<std::size_t>(count);
    std::uint8_t planes[2 * kMaxUnits];
    if (!holds(2 * units) || !take(planes, 2 * units)) return tailCutOffAt(at);
    const std::uint8_t* high = planes;
    const std::uint8_t* low = high + units;
    text.resize(units);
    for (std::size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(high[i] << 8 | low[i]);
    return std::nullopt;
  }

  // The printable form of a path or string of the record whose name starts at `nameAt`.
  std::optional<Stop> narrowForm(std::u16string_view text, std::size_t nameAt,
                                 std::string& narrow) const {
    if (text.size() > kMaxUnits) return malformedAt(nameAt);
    narrow = host::wideToNarrow(shownText(text, controls));
    if (narrow.size() > kMaxNarrowBytes) return malformedAt(nameAt);
    return std::nullopt;
  }

  std::optional<Stop> key(RecordCode code, const std::u16string& name, std::size_t nameAt) {
    std::size_t secondAt = pos();
    std::u16string second;
    if (auto stop = readString(second)) return stop;
    std::u16string path = keyPath + name + u'\\';
    std::string narrowPath;
    std::string narrowSecond;
    if (auto stop = narrowForm(path, nameAt, narrowPath)) return stop;
    if (auto stop = narrowForm(second, secondAt, narrowSecond)) return stop;
    keyPath = std::move(path);
    output.text += narrowPath;
    output.text += '\n';
    appendFormat(output.text,
                 code == RecordCode::registryKey ? "<REGISTRY>  %s\n" : "  <SUBKEY>  %s\n",
                 narrowSecond.c_str());
    return std::nullopt;
  }

  std::optional<Stop> value(const std::u16string& name, std::size_t nameAt) {
    std::string narrowPath;
    if (auto stop = narrowForm(keyPath + name, nameAt, narrowPath)) return stop;
    std::size_t headAt = pos();
    std::uint8_t head[8];
    if (!holds(8) || !take(head, 8)) return tailCutOffAt(headAt);
    std::uint32_t type = u32Of(head);
    auto length = static_cast<std::int32_t>(u32Of(head + 4));
    if (length < 0) return malformedAt(headAt + 4);
    if (!holds(static_cast<std::uint64_t>(length))) return tailCutOffAt(headAt + 4);
    auto size = static_cast<std::size_t>(length);
    bool text = type == kTextValue || type == kExpandableTextValue || type == kTextListValue;
    // Only what is printed is taken; the rest is skipped.
    std::size_t shown = std::min(size, kShownDataBytes);
    if (text && size % 2 == 0) {
      shown = size / 2 > kMaxTextUnits ? 0 : size;
    } else if (type == kNumberValue && size == 4) {
      shown = 4;
    }
    std::uint8_t data[2 * kMaxTextUnits];
    if (!take(data, shown) || !take(nullptr, size - shown)) return tailCutOffAt(headAt + 4);

    std::string& out = output.text;
    out += narrowPath;
    out += '\n';
    appendFormat(out, "%10d  %08x", length, type);
    if (text && size % 2 == 0) {
      appendText(data, shown / 2);
    } else if (type == kNumberValue && size == 4) {
      std::uint32_t number = u32Of(data);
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
    for (std::size_t i = 0; i < units; ++i) {
      wide[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    // The escaped controls are harmless; the others are masked on a terminal.
    std::string narrow =
        host::wideToNarrow(shownText(wide, controls, std::u16string_view(u"\0\t\n\r", 4)));
    if (narrow.size() <= kMaxNarrowBytes) {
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

  std::optional<Stop> database(const std::u16string& name, std::size_t nameAt) {
    std::string narrowPath;
    if (auto stop = narrowForm(keyPath + name + u'\\', nameAt, narrowPath)) return stop;
    appendFormat(output.text, "%s\n<DATABASE>\n", narrowPath.c_str());
    output.text += "  data continues...\n";
    return std::nullopt;
  }

  std::optional<Stop> table(const std::u16string& name, std::size_t nameAt) {
    std::string narrowPath;
    if (auto stop = narrowForm(keyPath + name, nameAt, narrowPath)) return stop;
    std::size_t bytesAt = pos();
    std::uint8_t bytes[kTableRecordBytes];
    if (!holds(kTableRecordBytes) || !take(bytes, kTableRecordBytes)) {
      return tailCutOffAt(bytesAt);
    }
    output.text += narrowPath;
    output.text += "\n   <TABLE> ";
    for (std::uint8_t byte : bytes) appendFormat(output.text, " %02x", byte);
    output.text += '\n';
    return std::nullopt;
  }

  std::optional<Stop> run() {
    for (;;) {
      output.flushIfLarge();
      std::uint8_t codeBytes[4];
      if (!holds(4) || !take(codeBytes, 4)) return messages::tailEnded();
      std::uint32_t rawCode = u32Of(codeBytes);
      auto code = static_cast<RecordCode>(rawCode);
      if (code == RecordCode::up) {
        if (!keyPath.empty()) {
          stripLastComponent(keyPath);
          continue;
        }
        if (tail.bytesLeft() != 0) return messages::tailHasExtraData();
        return std::nullopt;
      }
      std::size_t nameAt = pos();
      std::u16string name;
      std::optional<Stop> nameFault = readString(name);
      bool known = code == RecordCode::registryKey || code == RecordCode::registrySubkey ||
                   code == RecordCode::registryValue || code == RecordCode::database ||
                   code == RecordCode::table;
      // An unrecognised code is reported as such even when its name is unreadable; the
      // position is then the one after the code.
      if (!known) {
        return messages::unknownRecord(static_cast<std::int32_t>(rawCode),
                                       nameFault ? nameAt : pos());
      }
      if (nameFault) return nameFault;
      std::optional<Stop> stop;
      switch (code) {
        case RecordCode::registryKey:
        case RecordCode::registrySubkey:
          stop = key(code, name, nameAt);
          break;
        case RecordCode::registryValue:
          stop = value(name, nameAt);
          break;
        case RecordCode::table:
          stop = table(name, nameAt);
          break;
        default:  // Database: the rest of the tail is not examined
          return database(name, nameAt);
      }
      if (stop) return stop;
    }
  }
};

int fillFromCursor(void* context, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
  got = static_cast<StreamCursor*>(context)->read(into, capacity);
  return 0;
}

}  // namespace

std::optional<Stop> dumpTail(const TailBlob& tail, OutputText& output, Controls controls) {
  ByteSource source = memorySource(tail.bytes);
  TailWalk walk{source, output, controls};
  return walk.run();
}

std::optional<Stop> dumpTail(const ImageHeader& header, const TailBlob& tail, ByteSource& image,
                             OutputText& output, Controls controls,
                             std::optional<ImageError>& failure) {
  StreamCursor cursor(image);
  if (!cursor.begin(header) || !cursor.skipTo(tail.imageOffset)) {
    failure = secondPassFailure(image);
    return std::nullopt;
  }
  // The tail's bytes as they decode, a piece at a time.
  ByteSource source = callbackSource(fillFromCursor, &cursor, 1 << 16);
  source.inputSize = tail.imageLength;
  TailWalk walk{source, output, controls};
  std::optional<Stop> stop = walk.run();
  if (walk.cutShort) failure = secondPassFailure(image);
  return stop;
}

}  // namespace tarvolix
