// --move: renames or moves a file, or a folder with everything in it, in one rewrite, with its
// stamps, attributes and contents; --dry-run names the move and changes nothing.
#include <algorithm>

#include "host/console.h"
#include "host/local_tree.h"
#include "image/image_reader.h"
#include "image/paths.h"
#include "image/stream_cursor.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/image_file.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

std::uint64_t bytesFromImage(const EntryTable& table, std::size_t from, std::size_t to) {
  std::uint64_t bytes = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (table[i].isFile() && table[i].origin == Origin::image) {
      bytes += static_cast<std::uint64_t>(table[i].size);
    }
  }
  return bytes;
}

// Reads the contents of the entries [from, to) that lie in the image into memory, in one
// forward pass: they lie there in table order.
std::optional<Stop> holdFromImage(CommandContext& context, std::size_t from, std::size_t to) {
  EntryTable& table = context.image.table;
  if (bytesFromImage(table, from, to) == 0) return std::nullopt;
  ByteSource image;
  if (auto error = rereadOpenedImage(context.opened, image)) {
    return openedImageError(context.opened, *error);
  }
  StreamCursor cursor(image);
  if (auto error = cursor.begin(context.image.header)) {
    return openedImageError(context.opened, *error);
  }
  if (auto error = holdContents(table, cursor, from, to)) {
    return openedImageError(context.opened, *error);
  }
  return std::nullopt;
}

// The save reads the image once, forwards. A move into another folder puts the moved run
// and the run it passes over out of that order: whichever holds fewer bytes is read into
// memory first, so that the rest stays in order.
std::optional<Stop> moveAcross(CommandContext& context, std::size_t index,
                               const std::u16string& newPath, MoveResult& result) {
  EntryTable& table = context.image.table;
  std::size_t end = table[index].isFolder() ? table.subtreeEnd(index) : index + 1;
  std::size_t count = end - index;
  std::size_t target = table.placementOf(newPath).end;
  bool forward = target >= end;
  std::size_t passedFrom = forward ? end : target;
  std::size_t passedTo = forward ? target : index;
  bool holdMoved = bytesFromImage(table, index, end) <= bytesFromImage(table, passedFrom, passedTo);
  result = table.move(index, newPath);
  if (result.error || context.parameters.dryRun) return std::nullopt;
  // Where both runs stand now.
  std::size_t passedCount = passedTo - passedFrom;
  std::size_t movedAt = result.index;
  std::size_t passedAt = forward ? movedAt - passedCount : movedAt + count;
  return holdMoved ? holdFromImage(context, movedAt, movedAt + count)
                   : holdFromImage(context, passedAt, passedAt + passedCount);
}

std::string shown(const std::u16string& path, const CommandContext& context) {
  return host::shownFromWide(shownText(path, context.controls), host::StandardStream::output);
}

}  // namespace

std::optional<Stop> moveEntry(CommandContext& context) {
  const RunParameters& parameters = context.parameters;
  EntryTable& table = context.image.table;
  const std::u16string& path = parameters.ceName;
  bool namedAsFolder = path.back() == u'\\';
  std::optional<std::size_t> found;
  if (!namedAsFolder) found = table.findFile(path);
  if (!found) found = table.findFolder(namedAsFolder ? path : path + u'\\');
  std::string shownOld = messages::pathName(path);
  if (!found) {
    return namedAsFolder ? messages::stop(MessageId::folderNotFound, shownOld)
                         : messages::stop(MessageId::fileNotFound, shownOld);
  }
  const std::u16string oldPath = table[*found].path;
  bool folder = table[*found].isFolder();
  if (folder && oldPath.size() == 1) return messages::stop(MessageId::moveRoot);

  // A new path that ends with a backslash names the folder to move into.
  std::u16string newPath = parameters.newPath;
  if (newPath.back() == u'\\') newPath += lastComponent(oldPath);
  if (folder) newPath += u'\\';
  // A new name must be one the handheld can hold, as --add and a writable mount require; a
  // name the image already holds may travel with its entry.
  std::u16string_view newName = lastComponent(newPath);
  if (newName != lastComponent(oldPath) && !host::windowsCanHoldName(newName)) {
    return messages::stop(MessageId::notAnImageName, messages::pathName(newPath));
  }

  std::size_t prefixLength = parentPathLength(newPath);
  bool sameFolder = parentPathLength(oldPath) == prefixLength &&
                    prefixEqualsNoCase(oldPath, newPath, prefixLength);
  MoveResult result;
  if (sameFolder) {
    result = table.move(*found, newPath);
  } else if (auto stop = moveAcross(context, *found, newPath, result)) {
    return stop;
  }
  if (result.error) return messages::moveRefused(result, table, messages::pathName(newPath));
  const std::u16string& movedPath = table[result.index].path;
  if (movedPath == oldPath) return std::nullopt;  // the same path: nothing to do
  if (parameters.dryRun) {
    context.standardOutput.text +=
        messages::wouldMove(shown(oldPath, context), shown(movedPath, context));
    return std::nullopt;
  }
  context.modified = true;
  return std::nullopt;
}

}  // namespace tarvolix
