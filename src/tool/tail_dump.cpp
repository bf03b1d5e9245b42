// Walks the registry records of the tail and prints each key, subkey, value and table.
// Every record is checked whole against the tail and the 4,096-unit limits before any of it
// is printed, so a malformed tail ends the dump cleanly after the last good record.
#include "tool/tail_dump.h"

#include <cstdint>
#include <string_view>

#include "host/host.h"
#include "image/format.h"
#include "image/paths.h"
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

constexpr std::uint32_t kTextValue = 1;
constexpr std::uint32_t kExpandableTextValue = 2;
constexpr std::uint32_t kNumberValue = 4;
constexpr std::uint32_t kTextListValue = 7;

using messages::malformedAt;
using messages::tailCutOffAt;

struct TailWalk {
  const std::vector<std::uint8_t>& tail;
  std::string& output;
  Controls controls;
  std::size_t pos = 0;  // never beyond the end of the tail
  std::u16string keyPath;

  bool holds(std::size_t count) const { return count <= tail.size() - pos; }

  std::uint32_t u32At(std::size_t at) const {
    return tail[at] | tail[at + 1] << 8 | tail[at + 2] << 16 |
           static_cast<std::uint32_t>(tail[at + 3]) << 24;
  }

  // A count, the high byte of every unit, the low byte of every unit. On a fault `pos` stays
  // at the count.
  std::optional<Stop> readString(std::u16string& text) {
    std::size_t at = pos;
    if (!holds(2)) return tailCutOffAt(at);
    auto count = static_cast<std::int16_t>(tail[pos] | tail[pos + 1] << 8);
    if (count < 0 || static_cast<std::size_t>(count) > kMaxUnits) return malformedAt(at);
    auto units = static_cast<std::size_t>(count);
    if (!holds(2 + 2 * units)) return tailCutOffAt(at);
    const std::uint8_t* high = tail.data() + pos + 2;
    const std::uint8_t* low = high + units;
    text.resize(units);
    for (std::size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(high[i] << 8 | low[i]);
    pos += 2 + units * 2;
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
    std::size_t secondAt = pos;
    std::u16string second;
    if (auto stop = readString(second)) return stop;
    std::u16string path = keyPath + name + u'\\';
    std::string narrowPath;
    std::string narrowSecond;
    if (auto stop = narrowForm(path, nameAt, narrowPath)) return stop;
    if (auto stop = narrowForm(second, secondAt, narrowSecond)) return stop;
    keyPath = std::move(path);
    output += narrowPath;
    output += '\n';
    appendFormat(output, code == RecordCode::registryKey ? "<REGISTRY>  %s\n" : "  <SUBKEY>  %s\n",
                 narrowSecond.c_str());
    return std::nullopt;
  }

  std::optional<Stop> value(const std::u16string& name, std::size_t nameAt) {
    std::string narrowPath;
    if (auto stop = narrowForm(keyPath + name, nameAt, narrowPath)) return stop;
    if (!holds(8)) return tailCutOffAt(pos);
    std::uint32_t type = u32At(pos);
    auto length = static_cast<std::int32_t>(u32At(pos + 4));
    if (length < 0) return malformedAt(pos + 4);
    if (!holds(8 + static_cast<std::size_t>(length))) return tailCutOffAt(pos + 4);
    std::size_t dataAt = pos + 8;
    const std::uint8_t* data = tail.data() + dataAt;
    auto size = static_cast<std::size_t>(length);
    pos = dataAt + size;

    output += narrowPath;
    output += '\n';
    appendFormat(output, "%10d  %08x", length, type);
    bool text = type == kTextValue || type == kExpandableTextValue || type == kTextListValue;
    if (text && size % 2 == 0) {
      appendText(data, size / 2);
    } else if (type == kNumberValue && size == 4) {
      std::uint32_t number = u32At(dataAt);
      appendFormat(output, "  %08x(%d)\n", number, static_cast<std::int32_t>(number));
    } else {
      output += ' ';
      for (std::size_t i = 0; i < size && i < kShownDataBytes; ++i) {
        appendFormat(output, " %02x", data[i]);
      }
      if (size > kShownDataBytes) output += "..";
      output += '\n';
    }
    return std::nullopt;
  }

  // Text values print with their control bytes escaped; one whose narrow form does
  // not fit the 4,096-byte buffer prints as empty, never cut short.
  void appendText(const std::uint8_t* data, std::size_t units) {
    output += "  ";
    // A unit never takes less than half a byte, so longer texts cannot fit.
    if (units > 2 * kMaxNarrowBytes) {
      output += '\n';
      return;
    }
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
    appendFormat(output, "%s\n<DATABASE>\n", narrowPath.c_str());
    output += "  data continues...\n";
    return std::nullopt;
  }

  std::optional<Stop> table(const std::u16string& name, std::size_t nameAt) {
    std::string narrowPath;
    if (auto stop = narrowForm(keyPath + name, nameAt, narrowPath)) return stop;
    if (!holds(kTableRecordBytes)) return tailCutOffAt(pos);
    output += narrowPath;
    output += "\n   <TABLE> ";
    for (std::size_t i = 0; i < kTableRecordBytes; ++i)
      appendFormat(output, " %02x", tail[pos + i]);
    output += '\n';
    pos += kTableRecordBytes;
    return std::nullopt;
  }

  std::optional<Stop> run() {
    for (;;) {
      if (!holds(4)) return messages::tailEnded();
      std::uint32_t rawCode = u32At(pos);
      auto code = static_cast<RecordCode>(rawCode);
      pos += 4;
      if (code == RecordCode::up) {
        if (!keyPath.empty()) {
          stripLastComponent(keyPath);
          continue;
        }
        if (pos != tail.size()) return messages::tailHasExtraData();
        return std::nullopt;
      }
      std::size_t nameAt = pos;
      std::u16string name;
      std::optional<Stop> nameFault = readString(name);
      bool known = code == RecordCode::registryKey || code == RecordCode::registrySubkey ||
                   code == RecordCode::registryValue || code == RecordCode::database ||
                   code == RecordCode::table;
      // An unrecognised code is reported as such even when its name is unreadable; the
      // position is then the one after the code.
      if (!known) {
        return messages::unknownRecord(static_cast<std::int32_t>(rawCode), pos);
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

}  // namespace

std::optional<Stop> dumpTail(const TailBlob& tail, std::string& output, Controls controls) {
  TailWalk walk{tail.bytes, output, controls};
  return walk.run();
}

}  // namespace tarvolix
