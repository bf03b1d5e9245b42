// The listing commands: -t (brief), -l (detailed) and -v (detailed plus the registry dump).
// They only read the model.
#include "host/clock.h"
#include "host/console.h"
#include "tool/command_table.h"
#include "tool/image_file.h"
#include "tool/tail_dump.h"
#include "tool/text_format.h"

namespace tarvolix {

namespace {

// Printed for a stamp that has no calendar time, as wide as "yy-mm-dd hh:mm:ss".
constexpr const char* kUnknownStamp = "-------- --:--:--";

bool plausible(const host::CalendarTime& t) {
  return t.year >= 0 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour >= 0 &&
         t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60;
}

// One stamp in local time with a two-digit year, after two spaces.
void appendStamp(std::string& output, FileTime stamp) {
  std::optional<host::CalendarTime> converted;
  if (stamp >> 63 == 0) converted = host::fileTimeToLocalCalendar(stamp);
  if (!converted || !plausible(*converted)) {
    output += "  ";
    output += kUnknownStamp;
    return;
  }
  const host::CalendarTime& local = *converted;
  appendFormat(output, "  %02d-%02d-%02d %02d:%02d:%02d", local.year % 100, local.month, local.day,
               local.hour, local.minute, local.second);
}

// The whole path as narrow text, even when it is longer than 259 bytes.
std::string shownPath(const Entry& entry, Controls controls) {
  return host::shownFromWide(shownText(entry.path, controls), host::StandardStream::output);
}

}  // namespace

std::optional<Stop> listBrief(CommandContext& context) {
  std::string& output = context.standardOutput.text;
  for (const Entry& entry : context.image.table) {
    context.standardOutput.flushIfLarge();
    if (entry.isFolder()) {
      output += "<DIR>   ";
    } else {
      appendFormat(output, "%7d ", entry.size);
    }
    output += shownPath(entry, context.controls);
    output += '\n';
  }
  return std::nullopt;
}

std::optional<Stop> listDetailed(CommandContext& context) {
  std::string& output = context.standardOutput.text;
  for (const Entry& entry : context.image.table) {
    context.standardOutput.flushIfLarge();
    output += shownPath(entry, context.controls);
    if (entry.isFolder()) {
      output += "\n     <DIR>\n";
      continue;
    }
    appendFormat(output, "\n%10d  %08x", entry.size, entry.attributes);
    for (FileTime stamp : entry.times) appendStamp(output, stamp);
    output += '\n';
  }
  return std::nullopt;
}

namespace {

// The registry dump of the image's tail, read as it decodes again from the image unless the
// model holds it.
std::optional<Stop> dumpRegistry(CommandContext& context) {
  const TailBlob& tail = context.image.tail;
  std::optional<ImageError> error;
  if (tail.origin == Origin::memory) {
    error = dumpTail(tail, context.standardOutput, context.controls);
  } else {
    ByteSource image;
    error = rereadOpenedImage(context.opened, image);
    if (!error)
      error = dumpTail(context.image.header, tail, image, context.standardOutput, context.controls);
  }
  if (error) return openedImageError(context.opened, *error);
  return std::nullopt;
}

}  // namespace

std::optional<Stop> listEverything(CommandContext& context) {
  if (auto stop = listDetailed(context)) return stop;
  return dumpRegistry(context);
}

std::optional<Stop> listRegistry(CommandContext& context) {
  return dumpRegistry(context);
}

}  // namespace tarvolix
