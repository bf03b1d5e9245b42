// Walks and reads a local tree for adding it to an image: one folder open per level, names
// sorted so that the image gets them in a stable order, and nothing followed through a link.
#include "tool/local_walk.h"

#include <algorithm>
#include <cerrno>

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

// The devices whose file systems keep no records: asked once, and not again.
struct RecordedOnDevices {
  std::vector<std::uint64_t> without;

  bool mayHold(std::uint64_t device) const {
    return std::find(without.begin(), without.end(), device) == without.end();
  }
  void note(const host::Status& status, std::uint64_t device) {
    if (status.error() == ENOTSUP || status.error() == EOPNOTSUPP) without.push_back(device);
  }
};

// Takes a file's size, stamps and attributes from what the walk found of the open file, which
// the save reads and no other. Attributes and a creation stamp recorded with the file (by
// --extract) stand for those the file system gives, but for the read-only bit, which follows
// the file's write permission as it is now.
std::optional<Stop> takeOpenFile(const host::LocalFileInfo& info, const host::LocalRecord& record,
                                 LocalItem& item) {
  if (info.size > INT32_MAX) {
    return messages::stop(MessageId::fileTooLargeFor, messages::localName(item.localName));
  }
  item.attributes = info.attributes;
  item.stamps = info.stamps;
  item.size = info.size;
  item.identity = info.identity;
  item.recorded = record.attributes.has_value();
  if (record.attributes) {
    constexpr std::uint32_t kReadOnly = 0x01;
    item.attributes = (record.attributes->attributes & ~kReadOnly) | (info.attributes & kReadOnly);
    item.stamps[0] = record.attributes->creation;
  }
  return std::nullopt;
}

// Why a local file could not be opened for the walk, as the walk reports it.
Stop openFailed(const host::LocalName& name, const host::Status& error) {
  std::string shown = messages::localName(name);
  if (error.error() == ENOENT) return localError(shown, error);
  if (error.error() == EAGAIN) return messages::stop(MessageId::localReadFailedFor, shown);
  return messages::stop(MessageId::localOpenFailedFor, shown);
}

// Whether the image can take `name`: an exact UTF-16 name that the handheld's file system,
// whose rules are those of Windows, can hold.
bool imageCanTake(const host::LocalEntry& entry) {
  return entry.nameExact && host::windowsCanHoldName(entry.name);
}

// One entry of a folder as the walk takes it: opened first, the folders only to read their
// place, so that the entries can go in their recorded order.
struct WalkedEntry {
  const host::LocalEntry* entry = nullptr;
  host::LocalName localName;
  host::File file;              // a file's, open from the start
  host::LocalFolder folder;     // a folder's, open from the start
  host::FileIdentity folderIs;  // which folder that is
  host::LocalFileInfo info;
  host::Status openError;
  host::LocalRecord record;
  bool takeable = false;  // a name the image can take
};

struct Walker {
  LocalTree& tree;
  std::size_t pathRoom;                            // how many units the relative paths may have
  const std::vector<host::FileIdentity>& leftOut;  // files that are not the user's
  const std::function<bool(const std::u16string& path)>& excluded;  // entries the user left out
  // How many more files may stay open for the save; those past it are opened again then.
  std::size_t filesToHold = 0;
  RecordedOnDevices recordedOn;
  // Local names the image cannot take, all of them listed before the walk is refused.
  std::vector<std::string> unfitNames;

  bool isLeftOut(const host::FileIdentity& identity) const {
    return std::find(leftOut.begin(), leftOut.end(), identity) != leftOut.end();
  }
  bool isLeftOut(const host::LocalFolder& folder, std::u16string_view name) const {
    return std::any_of(leftOut.begin(), leftOut.end(), [&](const host::FileIdentity& identity) {
      return host::localEntryIs(folder, name, identity);
    });
  }

  std::optional<Stop> add(LocalItem item) {
    if (item.path.size() > pathRoom) {
      return messages::stop(MessageId::pathTooLongFor, messages::localName(item.localName));
    }
    if (tree.items.size() >= kMaxEntries) {
      return messages::stop(MessageId::tooManyEntries);
    }
    tree.items.push_back(std::move(item));
    return std::nullopt;
  }

  // Opens a folder of the folder for its record and its walk; it stays open while the run may
  // hold that many, else it is opened again when walked.
  void openFolder(const host::LocalFolder& folder, WalkedEntry& walked) {
    const host::LocalEntry& entry = *walked.entry;
    walked.openError = host::openLocalSubfolder(folder, entry.name, walked.folder);
    if (!walked.openError) {
      walked.openError = host::localFolderIdentity(walked.folder, walked.folderIs);
    }
    std::uint64_t device = walked.folderIs.device;
    if (!walked.openError && recordedOn.mayHold(device)) {
      recordedOn.note(host::readLocalRecord(walked.folder, walked.record), device);
    }
    hold(walked.folder);
  }

  // Opens a file of the folder once, for its size, stamps, identity and record now and for
  // its contents when the save reads it; it stays open while the run may hold that many, else
  // the save opens it again.
  void openFile(const host::LocalFolder& folder, WalkedEntry& walked) {
    walked.openError =
        host::openLocalFileEntry(folder, walked.entry->name, walked.file, walked.info);
    if (walked.openError) return;
    if (isLeftOut(walked.info.identity)) {
      walked.file.reset();
      return;
    }
    std::uint64_t device = walked.info.identity.device;
    if (recordedOn.mayHold(device)) {
      recordedOn.note(host::readLocalRecord(walked.file, walked.record), device);
    }
    hold(walked.file);
  }

  // Keeps what was just opened open while the run may hold more, else closes it.
  template <typename Opened>
  void hold(Opened& opened) {
    if (filesToHold > 0) {
      --filesToHold;
    } else {
      opened = Opened();
    }
  }
  bool isHeld(const host::File& file) const { return file.isOpen(); }
  bool isHeld(const host::LocalFolder& folder) const { return folder.handle >= 0; }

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
    std::vector<WalkedEntry> walked(sorted.size());
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      WalkedEntry& one = walked[i];
      one.entry = sorted[i].second;
      one.localName = host::joinLocalName(folderName, one.entry->name);
      one.takeable = imageCanTake(*one.entry);
      if (one.takeable && one.entry->kind == host::LocalKind::folder) openFolder(folder, one);
      if (one.takeable && one.entry->kind == host::LocalKind::file) openFile(folder, one);
      std::optional<std::uint32_t> place = one.record.place;
      order.emplace_back(place ? *place : std::uint64_t{UINT32_MAX} + 1, i);
    }
    std::stable_sort(order.begin(), order.end());

    for (const auto& [place, index] : order) {
      WalkedEntry& one = walked[index];
      const host::LocalEntry* entry = one.entry;
      if (!one.takeable) {
        unfitNames.push_back(messages::localName(one.localName));
        // What a folder of such a name holds is listed too, so that one run names everything
        // to rename; a name with no exact form cannot be opened again.
        host::LocalFolder inner;
        if (entry->kind == host::LocalKind::folder && entry->nameExact &&
            host::openLocalSubfolder(folder, entry->name, inner).ok()) {
          if (auto stop = walkFolder(inner, prefix + entry->name + u'\\', one.localName)) {
            return stop;
          }
        }
        continue;
      }
      if (entry->kind == host::LocalKind::link || entry->kind == host::LocalKind::other) {
        tree.skipped.push_back(messages::localName(one.localName));
        continue;
      }
      LocalItem item;
      item.localName = one.localName;
      if (entry->kind == host::LocalKind::folder) {
        item.isFolder = true;
        item.path = prefix + entry->name + u'\\';
        std::u16string path = item.path;
        if (auto stop = add(std::move(item))) return stop;
        if (one.openError) return localError(messages::localName(one.localName), one.openError);
        host::LocalFolder inner;
        if (isHeld(one.folder)) {
          std::swap(inner, one.folder);
        } else if (host::Status error = host::openLocalSubfolder(folder, entry->name, inner)) {
          return localError(messages::localName(one.localName), error);
        } else if (host::FileIdentity is;
                   host::localFolderIdentity(inner, is) || is != one.folderIs) {
          // Another folder put at the name since its record was read.
          return localError(messages::localName(one.localName), host::Status(ENOTDIR));
        }
        if (auto stop = walkFolder(inner, path, one.localName)) return stop;
        if (isHeld(inner)) ++filesToHold;
        continue;
      }
      // The run's own files (which a host may keep from being opened) are passed over.
      if (one.openError) {
        if (isLeftOut(folder, entry->name)) continue;
        return openFailed(one.localName, one.openError);
      }
      if (isLeftOut(one.info.identity)) continue;
      if (auto stop = takeOpenFile(one.info, one.record, item)) return stop;
      item.file = std::move(one.file);  // where held: the save reads it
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
  Walker walker{tree, pathRoom, leftOut, excluded, host::localFilesToHold(), {}, {}};
  if (!contentsOnly && !host::windowsCanHoldName(component)) walker.unfitNames.push_back(shown);
  host::LocalFileInfo info;
  if (host::Status error = host::inspectLocalPath(name, info)) return localError(shown, error);
  if (info.kind == host::LocalKind::file) {
    LocalItem item;
    item.path = component;
    item.localName = name;
    host::File file;
    if (host::openRegularFileForReading(name, file)) {
      return messages::stop(MessageId::localOpenFailedFor, shown);
    }
    // The stamps are those found before the file was opened (some hosts move the access time
    // on opening); the file opened must be the one found.
    host::LocalFileInfo opened;
    if (host::inspectOpenFile(file, opened) || opened.kind != host::LocalKind::file ||
        opened.size != info.size || opened.identity != info.identity) {
      return walker.finish(messages::stop(MessageId::localReadFailedFor, shown));
    }
    host::LocalRecord record;
    (void)host::readLocalRecord(file, record);  // nothing recorded where none can be
    if (auto stop = takeOpenFile(info, record, item)) return walker.finish(stop);
    if (walker.filesToHold > 0) item.file = std::move(file);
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
    item.localName = name;
    item.isFolder = true;
    prefix = item.path;
    tree.folderPath = item.path;
    if (auto stop = walker.add(std::move(item))) return walker.finish(stop);
  }
  return walker.finish(walker.walkFolder(folder, prefix, name));
}

}  // namespace tarvolix
