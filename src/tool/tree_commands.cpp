// The whole-tree commands: --extract writes a file or folder of the image into a local folder,
// --add copies a local file or folder into a folder of the image in one rewrite.
#include <algorithm>

#include "host/host.h"
#include "host/local_tree.h"
#include "image/paths.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/image_contents.h"
#include "tool/image_file.h"
#include "tool/local_walk.h"
#include "tool/local_writing.h"
#include "tool/messages.h"
#include "tool/progress_line.h"

namespace tarvolix {

namespace {

std::u16string asFolderPath(std::u16string path) {
  if (path.empty() || path.back() != u'\\') path += u'\\';
  return path;
}

// The entries --extract writes, a file or a folder with everything in it, and how many units
// of their paths stand for the local folder written into.
struct ExtractSource {
  std::vector<const Entry*> entries;
  std::size_t skippedLength = 0;
};

std::optional<ExtractSource> findSource(const EntryTable& table, std::u16string_view path) {
  std::optional<std::size_t> file;
  if (path.back() != u'\\') file = table.findFile(path);
  ExtractSource source;
  if (file) {
    source.entries.push_back(&table[*file]);
    source.skippedLength = parentPathLength(table[*file].path);
    return source;
  }
  std::optional<std::size_t> folder = table.findFolder(asFolderPath(std::u16string(path)));
  if (!folder) return std::nullopt;
  for (const Entry& entry : table.subtree(*folder)) source.entries.push_back(&entry);
  // The root's contents go straight into the local folder; any other folder is made there.
  const std::u16string& folderPath = table[*folder].path;
  source.skippedLength = folderPath.size() == 1 ? 1 : parentPathLength(folderPath);
  return source;
}

}  // namespace

std::optional<Stop> extractTree(CommandContext& context) {
  const RunParameters& parameters = context.parameters;
  std::u16string path = parameters.ceName.empty() ? u"\\" : parameters.ceName;
  std::optional<ExtractSource> source = findSource(context.image.table, path);
  if (!source) return messages::fileNotFound();

  std::string folderName = parameters.localName.empty() ? "." : parameters.localName;
  host::LocalFolder folder;
  if (int error = host::openLocalFolder(folderName, folder)) {
    return messages::fileError(2, folderName, error);
  }
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  for (const Entry* entry : source->entries) {
    if (entry->isFile()) {
      ++files;
      bytes += static_cast<std::uint64_t>(entry->size);
    }
  }
  ProgressLine progress = ProgressLine::onStandardError(files, bytes);
  ImageContents contents(context.opened, context.image.header);
  WriteOutcome outcome =
      writeEntries(source->entries, source->skippedLength, folder, parameters.overwrite,
                   context.opened.identity, contents.source(), progress);
  progress.finish();
  if (outcome.contentsFailure) {
    Stop stop = openedImageError(context.opened, *outcome.contentsFailure);
    stop.messages.insert(stop.messages.begin(), outcome.messages.begin(), outcome.messages.end());
    return stop;
  }
  if (outcome.status != 0) return Stop{outcome.status, std::move(outcome.messages)};
  return std::nullopt;
}

std::optional<Stop> addTree(CommandContext& context) {
  const RunParameters& parameters = context.parameters;
  EntryTable& table = context.image.table;
  std::u16string folderPath =
      asFolderPath(parameters.ceName.empty() ? std::u16string(u"\\") : parameters.ceName);
  std::optional<std::size_t> folder = table.findFolder(folderPath);
  if (!folder) return messages::parentNotFound();
  const std::u16string base = table[*folder].path;  // as stored

  LocalTree tree;
  std::size_t room = kMaxPathUnits > base.size() ? kMaxPathUnits - base.size() : 0;
  // The image itself is left out of a tree that holds it (its old self would be stored in the
  // new one), and so is the run's own lock file, where the host keeps one beside the image.
  std::vector<host::FileIdentity> leftOut = {context.opened.identity};
  if (std::optional<host::FileIdentity> lock = host::lockFileIdentity(context.opened)) {
    leftOut.push_back(*lock);
  }
  if (auto stop = walkLocalTree(parameters.localName, room, leftOut, tree)) return stop;

  // Every clash with what the image holds, and the room the new entries need, before any
  // local file is read and long before the table changes.
  std::size_t added = 0;
  for (const LocalItem& item : tree.items) {
    std::u16string path = base + item.path;
    if (item.isFolder ? table.findFolder(path) : table.findFile(path)) continue;
    std::u16string other = item.isFolder ? path.substr(0, path.size() - 1) : path + u'\\';
    if (item.isFolder ? table.findFile(other) : table.findFolder(other)) {
      return item.isFolder ? messages::fileOfThatNameFor(item.shownName)
                           : messages::folderOfThatNameFor(item.shownName);
    }
    ++added;
  }
  if (table.size() + added > kMaxEntries) return messages::tooManyEntries();

  // The files are read when the save reaches them, each down the tree from the local folder
  // without following a link; one that changed since the walk stops the save.
  for (const LocalItem& item : tree.items) {
    std::u16string path = base + item.path;
    std::optional<std::size_t> index =
        item.isFolder ? table.findFolder(path) : table.findFile(path);
    if (!index) {
      Entry entry;
      entry.type = item.isFolder ? RecordCode::folder : RecordCode::file;
      entry.path = path;
      InsertResult inserted = table.insert(std::move(entry));
      // The checks above leave no reason for a refusal; should one come, nothing is saved.
      if (inserted.error) return messages::insertRefused(inserted, table);
      index = inserted.index;
    }
    if (item.isFolder) continue;
    table.setAttributes(*index, item.attributes);
    std::u16string localPath = tree.singleFile ? u"" : item.path.substr(tree.folderPath.size());
    std::uint64_t key = context.localFiles.note(parameters.localName, std::move(localPath));
    table.supplyContents(*index, key, static_cast<std::int32_t>(item.size), item.stamps);
  }
  context.modified = !tree.items.empty();
  for (const std::string& skipped : tree.skipped) {
    context.notices.push_back(messages::linkNotAdded(skipped));
  }
  return std::nullopt;
}

}  // namespace tarvolix
