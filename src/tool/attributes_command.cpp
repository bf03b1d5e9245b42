// --attributes: sets a file's attributes, given in hex as -c takes them or as attrib's
// letters (+r -h +s +a); --dry-run names the change and makes none.
#include "host/console.h"
#include "image/attribute_names.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/messages.h"

namespace tarvolix {

std::optional<Stop> changeAttributes(CommandContext& context) {
  const RunParameters& parameters = context.parameters;
  EntryTable& table = context.image.table;
  const std::u16string& path = parameters.ceName;
  std::optional<std::size_t> found = table.findFile(path);
  if (!found) {
    // Folders carry no attributes in the image.
    bool folder = table.findFolder(path.back() == u'\\' ? path : path + u'\\').has_value();
    std::string shown = messages::pathName(path);
    return folder ? messages::stop(MessageId::folderHasNoAttributes, shown)
                  : messages::stop(MessageId::fileNotFound, shown);
  }
  std::uint32_t from = table[*found].attributes;
  std::uint32_t to = 0;
  if (std::optional<AttributeChange> change = parseAttributeLetters(parameters.values)) {
    if (change->contradicts()) return messages::contradictoryAttributes(parameters.values);
    to = change->appliedTo(from);
  } else {
    if (parameters.values.size() > 1)
      return messages::stop(MessageId::badAttributes, parameters.values[1]);
    std::int32_t value = 0;
    if (auto stop = parseAttributes(parameters.values[0], value)) return stop;
    to = static_cast<std::uint32_t>(value);
  }
  if (to == from) return std::nullopt;
  if (parameters.dryRun) {
    std::string shown = host::shownFromWide(shownText(table[*found].path, context.controls),
                                            host::StandardStream::output);
    context.standardOutput.text += messages::wouldChangeAttributes(shown, from, to);
    return std::nullopt;
  }
  table.setAttributes(*found, to);
  context.modified = true;
  return std::nullopt;
}

}  // namespace tarvolix
