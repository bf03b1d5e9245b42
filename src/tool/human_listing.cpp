// --list: a listing for people, one line per entry under a header: attributes as letters and
// in hex, the size, the last-write stamp in local time with a four-digit year, the path.
// Folders show <DIR> and no stamp. A path or pattern chooses what is listed.
#include "host/clock.h"
#include "host/console.h"
#include "image/attribute_names.h"
#include "image/path_patterns.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/messages.h"
#include "tool/text_format.h"

namespace tarvolix {

namespace {

// The stamp the find-data structure keeps last: the last write.
constexpr std::size_t kLastWrite = 2;

void appendLocalStamp(std::string& output, FileTime stamp) {
  std::optional<host::CalendarTime> converted;
  if (stamp >> 63 == 0) converted = host::fileTimeToLocalCalendar(stamp);
  const host::CalendarTime t = converted.value_or(host::CalendarTime{});
  if (!converted || t.year < 0 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > 31 || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 ||
      t.second > 60) {
    output += "---------- --:--:--";
    return;
  }
  appendFormat(output, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
               t.second);
}

}  // namespace

std::optional<Stop> listForPeople(CommandContext& context) {
  const EntryTable& table = context.image.table;
  const std::u16string& path = context.parameters.ceName;
  Selection selection = listedEntries(table, path);
  if (!selection.matched) return messages::stop(MessageId::fileNotFound, messages::pathName(path));
  const std::vector<std::size_t>& listed = selection.entries;
  std::string& output = context.standardOutput.text;
  output += messages::listHeader();
  for (std::size_t i : listed) {
    const Entry& entry = table[i];
    context.standardOutput.flushIfLarge();
    if (entry.isFolder()) {
      output += "                     <DIR>                       ";
    } else {
      appendFormat(output, "%s  %08x  %10d  ", attributeLetters(entry.attributes).c_str(),
                   entry.attributes, entry.size);
      appendLocalStamp(output, entry.times[kLastWrite]);
      output += "  ";
    }
    output +=
        host::shownFromWide(shownText(entry.path, context.controls), host::StandardStream::output);
    output += '\n';
  }
  return std::nullopt;
}

}  // namespace tarvolix
