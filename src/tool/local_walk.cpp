// Walks and reads a local tree for adding it to an image: one folder open per level, names
// sorted so that the image gets them in a stable order, and nothing followed through a link.
#include "tool/local_walk.h"

#include <algorithm>

#include "host/files.h"
#include "host/local_tree.h"
#include "host/recorded_attributes.h"
#include "image/format.h"
#include "image/paths.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

Stop localError(const std::string& shownName, const host::Status& error) {
  return messages::fileError(2, shownName, error);
}

// Takes a file's stamps and attributes from `info`, found before the file was opened (some
// hosts move the access time on opening), and checks the open file, as the save will open it
// again: the same file of a size an entry can hold. The save reads that file and no other.
// Attributes and a creation stamp recorded with the file (by --extract) stand for those the
// file system gives, but for the read-only bit, which follows the file's write permission as
// it is now.
std::optional<Stop> checkOpenFile(host::File& file, const host::LocalFileInfo& info,
                                  LocalItem& item) {
  host::LocalFileInfo opened;
  host::Status error = host::inspectOpenFile(file, opened);
  std::optional<host::RecordedAttributes> recorded = host::recordedAttributes(file);
  file.reset();  // only read: nothing to report of its close
  if (error || opened.kind != host::LocalKind::file || opened.size != info.size ||
      opened.identity != info.identity) {
    return messages::stop(MessageId::localReadFailedFor, item.shownName);
  }
  if (opened.size > INT32_MAX) return messages::stop(MessageId::fileTooLargeFor, item.shownName);
  item.attributes = info.attributes;
  item.stamps = info.stamps;
  item.size = info.size;
  item.identity = opened.identity;
  item.recorded = recorded.has_value();
  if (recorded) {
    constexpr std::uint32_t kReadOnly = 0x01;
    item.attributes = (recorded->attributes & ~kReadOnly) | (info.attributes & kReadOnly);
    item.stamps[0] = recorded->creation;
  }
  return std::nullopt;
}

// Whether the image can take `name`: an exact UTF-16 name that the handheld's file system,
// whose rules are those of Windows, can hold.
bool imageCanTake(const host::LocalEntry& entry) {
  return entry.nameExact && host::windowsCanHoldName(entry.name);
}

struct Walker {
  LocalTree& tree;
  std::size_t pathRoom;                            // how many units the relative paths may have
  const std::vector<host::FileIdentity>& leftOut;  // files that are not the user's
  const std::function<bool(const std::u16string& path)>& excluded;  // entries the user left out
  // Local names the image cannot take, all of them listed before the walk is refused.
  std::vector<std::string> unfitNames;

  bool isLeftOut(const host::LocalFolder& folder, std::u16string_view name) const {
    return std::any_of(leftOut.begin(), leftOut.end(), [&](const host::FileIdentity& identity) {
      return host::localEntryIs(folder, name, identity);
    });
  }

  std::optional<Stop> add(LocalItem item) {
    if (item.path.size() > pathRoom) {
      return messages::stop(MessageId::pathTooLongFor, item.shownName);
    }
    if (tree.items.size() >= kMaxEntries) {
      return messages::stop(MessageId::tooManyEntries);
    }
    tree.items.push_back(std::move(item));
    return std::nullopt;
  }

  std::optional<Stop> walkFolder(const host::LocalFolder& folder, const std::u16string& prefix,
                                 const host::LocalName& folderName) {
    std::vector<host::LocalEntry> entries;
    if (host::Status error = host::listLocalFolder(folder, entries)) {
      return localError(messages::localName(folderName), error);
    }
    // Sorted with ASCII letters folded, as the image compares names, so that two names it
    // would take for one end up side by side.
    std::vector<std::pair<std::u16string, const host::LocalEntry*>> sorted;
    for (const host::LocalEntry& entry : entries) {
      // What the user left out is passed over before any check.
      bool isFolder = entry.kind == host::LocalKind::folder;
      if (excluded && excluded(prefix + entry.name + (isFolder ? u"\\" : u""))) continue;
      sorted.emplace_back(foldedAscii(entry.name), &entry);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second->name < b.second->name;
    });
    for (std::size_t i = 1; i < sorted.size(); ++i) {
      if (sorted[i].first == sorted[i - 1].first) {
        std::string first =
            messages::localName(host::joinLocalName(folderName, sorted[i - 1].second->name));
        std::string second =
            messages::localName(host::joinLocalName(folderName, sorted[i].second->name));
        return messages::stop(MessageId::namesDifferOnlyInCase, first, second);
      }
    }

    // Entries written out of an image go back in the order they stood there, where that was
    // recorded with them; the rest follow by name.
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const host::LocalEntry& entry = *sorted[i].second;
      std::optional<std::uint32_t> place;
      if (entry.kind == host::LocalKind::file || entry.kind == host::LocalKind::folder) {
        place = host::recordedPlace(folder, entry.name);
      }
      order.emplace_back(place ? *place : std::uint64_t{UINT32_MAX} + 1, i);
    }
    std::stable_sort(order.begin(), order.end());
    std::vector<std::pair<std::u16string, const host::LocalEntry*>> walked;
    for (const auto& [place, index] : order) walked.push_back(std::move(sorted[index]));
    sorted = std::move(walked);

    for (const auto& [key, entry] : sorted) {
      host::LocalName localName = host::joinLocalName(folderName, entry->name);
      std::string shown = messages::localName(localName);
      if (!imageCanTake(*entry)) {
        unfitNames.push_back(shown);
        // What a folder of such a name holds is listed too, so that one run names everything
        // to rename; a name with no exact form cannot be opened again.
        host::LocalFolder inner;
        if (entry->kind == host::LocalKind::folder && entry->nameExact &&
            host::openLocalSubfolder(folder, entry->name, inner).ok()) {
          if (auto stop = walkFolder(inner, prefix + entry->name + u'\\', localName)) return stop;
        }
        continue;
      }
      if (entry->kind == host::LocalKind::link || entry->kind == host::LocalKind::other) {
        tree.skipped.push_back(shown);
        continue;
      }
      LocalItem item;
      item.shownName = shown;
      if (entry->kind == host::LocalKind::folder) {
        item.isFolder = true;
        item.path = prefix + entry->name + u'\\';
        std::u16string path = item.path;
        if (auto stop = add(std::move(item))) return stop;
        host::LocalFolder inner;
        if (host::Status error = host::openLocalSubfolder(folder, entry->name, inner)) {
          return localError(shown, error);
        }
        if (auto stop = walkFolder(inner, path, localName)) return stop;
        continue;
      }
      if (isLeftOut(folder, entry->name)) continue;
      host::File file;
      host::LocalFileInfo info;
      if (host::Status error = host::inspectLocalEntry(folder, entry->name, info)) {
        return localError(shown, error);
      }
      if (host::openLocalFileForReading(folder, entry->name, file)) {
        return messages::stop(MessageId::localOpenFailedFor, shown);
      }
      if (auto stop = checkOpenFile(file, info, item)) return stop;
      item.path = prefix + entry->name;
      if (auto stop = add(std::move(item))) return stop;
    }
    return std::nullopt;
  }

  // The walk's end: every unfit name, one line each, before whatever else stopped it.
  std::optional<Stop> finish(std::optional<Stop> stop) {
    if (unfitNames.empty()) return stop;
    Stop refused{2, {}};
    for (const std::string& name : unfitNames) {
      Stop unfit = messages::stop(MessageId::notAnImageName, name);
      refused.messages.insert(refused.messages.end(), unfit.messages.begin(), unfit.messages.end());
    }
    if (stop) {
      refused.status = std::max(refused.status, stop->status);
      refused.messages.insert(refused.messages.end(), stop->messages.begin(), stop->messages.end());
    }
    return refused;
  }
};

}  // namespace

std::optional<Stop> walkLocalTree(const host::LocalName& name, std::size_t pathRoom,
                                  const std::vector<host::FileIdentity>& leftOut, LocalTree& tree,
                                  const std::function<bool(const std::u16string& path)>& excluded) {
  std::string shown = messages::localName(name);
  std::optional<std::u16string> lastComponent = host::localLastComponent(name);
  if (!lastComponent) return messages::stop(MessageId::notAnImageName, shown);
  const std::u16string& component = *lastComponent;
  bool contentsOnly = component.empty() || component == u"." || component == u"..";
  Walker walker{tree, pathRoom, leftOut, excluded, {}};
  if (!contentsOnly && !host::windowsCanHoldName(component)) walker.unfitNames.push_back(shown);
  host::LocalFileInfo info;
  if (host::Status error = host::inspectLocalPath(name, info)) return localError(shown, error);
  if (info.kind == host::LocalKind::file) {
    LocalItem item;
    item.path = component;
    item.shownName = shown;
    host::File file;
    if (host::openRegularFileForReading(name, file)) {
      return messages::stop(MessageId::localOpenFailedFor, shown);
    }
    if (auto stop = checkOpenFile(file, info, item)) return walker.finish(stop);
    tree.singleFile = true;
    return walker.finish(walker.add(std::move(item)));
  }
  if (info.kind != host::LocalKind::folder) {
    return messages::stop(MessageId::localOpenFailedFor, shown);
  }
  host::LocalFolder folder;
  if (host::Status error = host::openLocalFolder(name, folder)) return localError(shown, error);
  std::u16string prefix;
  if (!contentsOnly) {
    LocalItem item;
    item.path = component + u'\\';
    item.shownName = shown;
    item.isFolder = true;
    prefix = item.path;
    tree.folderPath = item.path;
    if (auto stop = walker.add(std::move(item))) return walker.finish(stop);
  }
  return walker.finish(walker.walkFolder(folder, prefix, name));
}

}  // namespace tarvolix
