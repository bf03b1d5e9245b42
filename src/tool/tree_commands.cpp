// The whole-tree commands: --extract writes a file or folder of the image into a local folder,
// --add copies a local file or folder into a folder of the image in one rewrite.
#include <algorithm>
#include <cerrno>

#include "host/console.h"
#include "host/files.h"
#include "host/image_lock.h"
#include "host/local_tree.h"
#include "image/entry_additions.h"
#include "image/path_patterns.h"
#include "image/paths.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/image_contents.h"
#include "tool/image_file.h"
#include "tool/local_walk.h"
#include "tool/local_writing.h"
#include "tool/messages.h"
#include "tool/progress_line.h"
#include "tool/shown_text.h"
#include "tool/unchanged_files.h"

namespace tarvolix {

namespace {

std::u16string asFolderPath(std::u16string path) {
  if (path.empty() || path.back() != u'\\') path += u'\\';
  return path;
}

std::string shownPath(const std::u16string& path, Controls controls) {
  return host::shownFromWide(shownText(path, controls), host::StandardStream::output);
}

// The folder `folderPath` (ending in a backslash) of the table, made with the folders above it
// where they are missing; `made` tells whether any was. Nothing is saved unless the whole
// command succeeds, so folders made for a command that then fails go with it.
std::optional<Stop> findOrMakeFolder(EntryTable& table, const std::u16string& folderPath,
                                     std::size_t& index, bool& made) {
  for (std::size_t end = 1; end <= folderPath.size(); ++end) {
    if (folderPath[end - 1] != u'\\') continue;
    std::u16string path = folderPath.substr(0, end);
    if (std::optional<std::size_t> found = table.findFolder(path)) {
      index = *found;
      continue;
    }
    // An empty name (two separators in a row) names no folder.
    std::string shown = messages::pathName(path);
    if (path.size() < 2 || path[path.size() - 2] == u'\\')
      return messages::stop(MessageId::parentNotFound, shown);
    if (table.findFile(path.substr(0, path.size() - 1)))
      return messages::stop(MessageId::fileOfThatName, shown);
    Entry entry;
    entry.type = RecordCode::folder;
    entry.path = path;
    InsertResult inserted = table.insert(std::move(entry));
    if (inserted.error) return messages::insertRefused(inserted, table, shown);
    index = inserted.index;
    made = true;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Stop> extractTree(CommandContext& context) {
  const RunParameters& parameters = context.parameters;
  const EntryTable& table = context.image.table;
  std::u16string path = parameters.ceName.empty() ? u"\\" : parameters.ceName;
  // A file or a folder with everything in it, or every entry a pattern matches with the
  // folders that lead to it; less what --exclude leaves out.
  Selection selection = selectEntries(table, path, true);
  if (!selection.matched) return messages::stop(MessageId::fileNotFound, messages::pathName(path));
  std::vector<const Entry*> entries;
  for (std::size_t i : selection.entries) {
    if (!isExcluded(parameters.excludes, table[i].path)) entries.push_back(&table[i]);
  }

  if (parameters.dryRun) {
    // What would be written, below the local folder; the local side is not examined.
    for (const Entry* entry : entries) {
      if (entry->path.size() > selection.baseLength) {
        context.standardOutput.text +=
            messages::wouldWrite(shownPath(entry->path, context.controls));
      }
    }
    return std::nullopt;
  }
  host::LocalName folderName = parameters.localName.empty() ? "." : parameters.localName;
  // A folder named as Windows cannot hold it would be another (a stream, "dest" for "dest.").
  if (host::localFoldersAreWindowsFolders() && !host::windowsCanHoldPath(folderName.wide())) {
    return messages::stop(MessageId::notALocalName, messages::localName(folderName));
  }
  host::LocalFolder folder;
  host::Status error = host::openLocalFolder(folderName, folder);
  // A folder that does not exist yet is made, with the folders above it.
  if (error.is(ENOENT) && (error = host::createLocalFolders(folderName)).ok()) {
    error = host::openLocalFolder(folderName, folder);
  }
  if (error) return messages::fileError(2, messages::localName(folderName), error);
  ExtractionPlan plan = planExtraction(entries, selection.baseLength);
  ProgressLine progress = ProgressLine::onStandardError(plan.files, plan.bytes);
  ImageContents contents(context.opened, context.image.header);
  // --verbose: each entry's path on standard output once it is written.
  EntryWritten written;
  if (parameters.verbose) {
    written = [&output = context.standardOutput, controls = context.controls](const Entry& entry) {
      output.text += shownPath(entry.path, controls) + "\n";
      output.flushIfLarge();
    };
  }
  WriteOutcome outcome = writeEntries(plan, folder, folderName, parameters.overwrite,
                                      context.opened.identity, contents, progress, written);
  progress.finish();
  if (outcome.contentsFailure) {
    Stop stop = openedImageError(context.opened, *outcome.contentsFailure);
    stop.messages.insert(stop.messages.begin(), outcome.messages.begin(), outcome.messages.end());
    return stop;
  }
  std::vector<Message> notices;
  if (outcome.attributesNotRecorded > 0) {
    notices.push_back(
        messages::counting(MessageId::attributesNotRecorded, outcome.attributesNotRecorded));
  }
  if (outcome.permissionsNotKept > 0) {
    notices.push_back(
        messages::counting(MessageId::permissionsNotKept, outcome.permissionsNotKept));
  }
  if (outcome.stampsNotKept > 0)
    notices.push_back(messages::counting(MessageId::stampsNotKept, outcome.stampsNotKept));
  // Told to a person at a console; the messages of a run whose errors go to a file or a pipe
  // stay those of every other run.
  if (outcome.hiddenWritten > 0 && host::standardErrorIsTerminal()) {
    notices.push_back(messages::counting(MessageId::hiddenWritten, outcome.hiddenWritten));
  }
  if (outcome.status != 0) {
    outcome.messages.insert(outcome.messages.end(), notices.begin(), notices.end());
    return Stop{outcome.status, std::move(outcome.messages)};
  }
  context.notices.insert(context.notices.end(), notices.begin(), notices.end());
  return std::nullopt;
}

namespace {

// A local tree to be added into a folder of the image, as planned before the table changes.
struct TreeAddition {
  std::u16string base;  // the stored path of the folder added into
  LocalTree tree;
  std::vector<bool> existing;  // per item: the image holds its path as its kind already
  // The files that replace one of the image with the very same bytes and have nothing recorded
  // of their own, by path (indices move with the insertions).
  std::vector<std::u16string> unchanged;
  bool madeFolders = false;  // the folder added into, or one above it, was made
};

// The local name of an item, below the local folder named.
std::u16string localPathOf(const LocalTree& tree, const LocalItem& item) {
  return tree.singleFile ? std::u16string() : item.path.substr(tree.folderPath.size());
}

// The folder added into, made with the folders above it where they are missing (in the same
// save), and the local tree walked.
std::optional<Stop> walkTreeToAdd(CommandContext& context, TreeAddition& addition) {
  const RunParameters& parameters = context.parameters;
  EntryTable& table = context.image.table;
  std::u16string folderPath =
      asFolderPath(parameters.ceName.empty() ? std::u16string(u"\\") : parameters.ceName);
  std::size_t folder = 0;
  if (auto stop = findOrMakeFolder(table, folderPath, folder, addition.madeFolders)) return stop;
  addition.base = table[folder].path;  // as stored

  const std::u16string& base = addition.base;
  std::size_t room = kMaxPathUnits > base.size() ? kMaxPathUnits - base.size() : 0;
  // The image itself is left out of a tree that holds it (its old self would be stored in the
  // new one), and so is the run's own lock file, where the host keeps one beside the image.
  std::vector<host::FileIdentity> leftOut = {context.opened.identity};
  if (std::optional<host::FileIdentity> lock = host::lockFileIdentity(context.opened)) {
    leftOut.push_back(*lock);
  }
  auto excluded = [&](const std::u16string& relative) {
    return isExcluded(parameters.excludes, base + relative);
  };
  if (auto stop = walkLocalTree(parameters.localName, room, leftOut, addition.tree, excluded)) {
    // The walk knows no image: the limit it met is the image's.
    for (Message& message : stop->messages) {
      if (message.id == MessageId::tooManyEntries) {
        message.name = messages::localName(context.opened.name);
      }
    }
    return stop;
  }
  return std::nullopt;
}

// Every clash with what the image holds and the room the new entries need, before any local
// file is read and long before the table changes; then the files that keep what the image has.
std::optional<Stop> planTreeAddition(CommandContext& context, TreeAddition& addition) {
  const EntryTable& table = context.image.table;
  const LocalTree& tree = addition.tree;
  std::vector<EntryToAdd> entries;
  entries.reserve(tree.items.size());
  for (const LocalItem& item : tree.items) {
    entries.push_back({addition.base + item.path, item.isFolder});
  }
  EntryAdditions plan = planAdditions(table, entries);
  if (plan.clash) {
    const LocalItem& item = tree.items[*plan.clash];
    return messages::stop(
        item.isFolder ? MessageId::fileOfThatNameFor : MessageId::folderOfThatNameFor,
        messages::localName(item.localName));
  }
  if (!hasRoomFor(table, plan.added)) {
    return messages::stop(MessageId::tooManyEntries, messages::localName(context.opened.name));
  }
  addition.existing = std::move(plan.existing);

  // A file that replaces one of the image with the very same bytes, and has nothing recorded
  // of its own (written where no record could be kept, or by another program), keeps the
  // attributes and creation stamp the image has for it rather than those its file system
  // made up.
  std::vector<Replacing> replacing;
  for (std::size_t i = 0; i < tree.items.size(); ++i) {
    const LocalItem& item = tree.items[i];
    if (item.isFolder || item.recorded || !addition.existing[i]) continue;
    std::size_t index = *table.findFile(entries[i].path);
    if (static_cast<std::uint64_t>(table[index].size) != item.size) continue;
    replacing.push_back(
        Replacing{index, context.parameters.localName, localPathOf(tree, item), item.identity});
  }
  if (!replacing.empty()) {
    ImageContents contents(context.opened, context.image.header);
    for (std::size_t index : unchangedFiles(table, std::move(replacing), contents)) {
      addition.unchanged.push_back(table[index].path);
    }
  }
  return std::nullopt;
}

// The planned entries into the table: new ones inserted, files given their local contents
// (read when the save reaches them, each down the tree from the local folder without
// following a link; one that changed since the walk stops the save), each named for
// --dry-run and --verbose.
std::optional<Stop> applyTreeAddition(CommandContext& context, TreeAddition& addition) {
  const RunParameters& parameters = context.parameters;
  EntryTable& table = context.image.table;
  LocalTree& tree = addition.tree;
  for (std::size_t i = 0; i < tree.items.size(); ++i) {
    LocalItem& item = tree.items[i];
    std::u16string path = addition.base + item.path;
    bool replacing = addition.existing[i];
    // What the plan found nowhere in the image is inserted without a search.
    std::optional<std::size_t> index;
    if (replacing) index = item.isFolder ? table.findFolder(path) : table.findFile(path);
    if (!index) {
      Entry entry;
      entry.type = item.isFolder ? RecordCode::folder : RecordCode::file;
      entry.path = path;
      InsertResult inserted = table.insert(std::move(entry));
      // The plan leaves no reason for a refusal; should one come, nothing is saved.
      if (inserted.error) {
        return messages::insertRefused(inserted, table, messages::pathName(path));
      }
      index = inserted.index;
    }
    // --dry-run and --verbose name what is added or replaced, as the table now holds it; a
    // folder that is there already is only written into.
    std::string shown = shownPath(table[*index].path, context.controls);
    if (parameters.dryRun && (!replacing || !item.isFolder)) {
      context.standardOutput.text +=
          replacing ? messages::wouldReplace(shown) : messages::wouldAdd(shown);
    } else if (parameters.verbose && (!replacing || !item.isFolder)) {
      context.standardOutput.text += shown + "\n";
    }
    if (item.isFolder) continue;
    host::LocalStamps stamps = item.stamps;
    const std::vector<std::u16string>& unchanged = addition.unchanged;
    if (std::find(unchanged.begin(), unchanged.end(), table[*index].path) != unchanged.end()) {
      stamps[0] = table[*index].times[0];
    } else {
      table.setAttributes(*index, item.attributes);
    }
    std::uint64_t key = context.localFiles.note(parameters.localName, item.identity,
                                                localPathOf(tree, item), std::move(item.file));
    table.supplyContents(*index, key, static_cast<std::int32_t>(item.size), stamps);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Stop> addTree(CommandContext& context) {
  TreeAddition addition;
  if (auto stop = walkTreeToAdd(context, addition)) return stop;
  if (auto stop = planTreeAddition(context, addition)) return stop;
  if (auto stop = applyTreeAddition(context, addition)) return stop;
  // A dry run changed only the model, which is not saved.
  context.modified =
      (addition.madeFolders || !addition.tree.items.empty()) && !context.parameters.dryRun;
  for (const std::string& skipped : addition.tree.skipped) {
    context.notices.push_back(messages::message(MessageId::linkNotAdded, skipped));
  }
  return std::nullopt;
}

}  // namespace tarvolix
