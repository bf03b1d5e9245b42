// The folder commands: -m creates a folder inside an existing one, -r removes an empty
// folder and -rf a folder with everything it holds.
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

// The path with its final backslash, as folder paths are stored; refused when the backslash
// would not fit in a path.
std::optional<Stop> folderPath(std::u16string_view path, std::u16string& folder) {
  folder = path;
  if (!folder.empty() && folder.back() == u'\\') return std::nullopt;
  if (folder.size() >= kMaxPathUnits)
    return messages::stop(MessageId::folderNameTooLong, messages::pathName(path));
  folder += u'\\';
  return std::nullopt;
}

}  // namespace

std::optional<Stop> makeFolder(CommandContext& context) {
  std::u16string folder;
  if (auto stop = folderPath(context.parameters.ceName, folder)) return stop;
  EntryTable& table = context.image.table;
  Entry added;
  added.type = RecordCode::folder;
  added.path = std::move(folder);
  InsertResult inserted = table.insert(std::move(added));
  if (inserted.error == InsertError::nameTaken && table[inserted.index].isFolder()) {
    return messages::stop(MessageId::folderExists, messages::pathName(context.parameters.ceName));
  }
  if (inserted.error) {
    return messages::insertRefused(inserted, table, messages::pathName(context.parameters.ceName));
  }
  context.modified = true;
  return std::nullopt;
}

std::optional<Stop> removeFolder(CommandContext& context) {
  std::u16string folder;
  if (auto stop = folderPath(context.parameters.ceName, folder)) return stop;
  EntryTable& table = context.image.table;
  std::optional<std::size_t> found = table.findFolder(folder);
  if (!found)
    return messages::stop(MessageId::folderNotFound, messages::pathName(context.parameters.ceName));
  if (!context.parameters.force && table.subtreeEnd(*found) > *found + 1) {
    return messages::stop(MessageId::folderNotEmpty, messages::pathName(context.parameters.ceName));
  }
  // The first entry (the root) stays: removing it empties it.
  if (*found == 0) {
    if (table.eraseContents(0) > 0) context.modified = true;
    return std::nullopt;
  }
  table.erase(*found);
  context.modified = true;
  return std::nullopt;
}

}  // namespace tarvolix
