// One row for every message: its exit status, the shape of what it names, and its words in
// both modes. messages.cpp words each message from its row; a new message is one more row.
#pragma once

#include <cstdint>
#include <string_view>

#include "tool/stop.h"

namespace tarvolix::messages {

// What a message names and carries, which decides the subjects its words are filled with.
// Each wording takes its subjects by %s in their order (or %N$s, the Nth); one may leave out
// any of them. The English wording of a message that carries the system's reason without a
// subject for it (`name`, `twoNames`) gets ": " and the reason at its end.
enum class MessageShape : std::uint8_t {
  // `name` (a file, an image path, an option; may be empty). The Windows words get a second
  // subject, ": " and the system's reason, or nothing where the message carries none.
  name,
  twoNames,       // `name`, `otherName`
  nameAndReason,  // `name`, the system's reason
  reason,         // the system's reason alone
  // The Windows words: the offset in hex; the English: `name` (the image), the offset as 0x..
  position,
  // The Windows words: the record code in 8 hex digits, the offset in hex; the English:
  // `name`, then both as 0x..
  record,
  number,        // `count`
  numberOfMost,  // `count`, then the most entries an image may hold
  // Texts of their own, made from the command table's `lines` (and `otherLines`).
  usageText,
  helpText,
  localeHelpText,
  localeUsageText,
};

struct MessageRow {
  MessageId id = MessageId::count;
  // The exit status of a run that the message stops; 0 for a line that does not stop it.
  int status = 0;
  MessageShape shape = MessageShape::name;
  // The Windows tool's words (UTF-8), whole, a line feed at the end.
  std::string_view windows;
  // The English that the catalogs translate, marked english("..."), without "tarvolix: " and
  // the line feed; none where the Windows words stand in either mode.
  const char* english = nullptr;
};

const MessageRow& rowOf(MessageId id);

}  // namespace tarvolix::messages
