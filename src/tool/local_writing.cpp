// Writes image entries into a local folder tree through the host's folder-relative calls:
// one open folder per level, each file put in place only once it is complete.
#include "tool/local_writing.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "host/console.h"
#include "host/faults.h"
#include "host/files.h"
#include "host/local_aliases.h"
#include "host/local_tree.h"
#include "host/recorded_attributes.h"
#include "host/task_pool.h"
#include "image/entry_extraction.h"
#include "image/paths.h"
#include "tool/held_contents.h"
#include "tool/local_file_writer.h"
#include "tool/messages.h"
#include "tool/progress_line.h"
#include "tool/shown_text.h"

namespace tarvolix {

namespace {

// Errors of writing that are not the one file's: no room, a file-size limit, a file system
// that became read-only.
bool repeatsForEveryFile(const host::Status& error) {
  return error.is(ENOSPC) || error.is(EFBIG) || error.is(EROFS);
}

// The files and folders this run wrote into one local folder, by what they are on the disk.
using WrittenHere = std::vector<std::pair<host::FileIdentity, const Entry*>>;

struct Writer {
  WriteOutcome& outcome;
  const host::FileIdentity& image;
  ContentsSource& contents;
  const host::LocalName& folderName;  // the local folder written into, as it was named
  std::size_t skippedLength = 0;      // the image path's units that stand for that folder
  // The image paths of the folders whose local folder refused an entry for want of
  // permission: said once for each.
  std::set<std::u16string> refusedFolders;
  // What the run found out about the file systems it writes into.
  LocalFileSystems systems;
  ProgressLine& progress;
  const EntryWritten& written;

  // Whether the writing stops: the contents failed, or a write failed as every further
  // file's would.
  bool stopped() const { return outcome.contentsFailure || outcome.stoppedOnWriteError; }

  // Tells of a file written (`done`) or not.
  void wrote(bool done, const Entry& entry) {
    if (done && written) written(entry);
    // The line counts what is written; a file kept or refused is not.
    if (done) progress.advance(static_cast<std::uint64_t>(entry.size), true);
  }
  // The messages name image paths, which may hold control characters: on a terminal they
  // are masked, as in the listings.
  Controls controls = host::standardErrorIsTerminal() ? Controls::masked : Controls::kept;

  std::string shownPath(const Entry& entry) const {
    return host::shownFromWide(shownText(entry.path, controls), host::StandardStream::error);
  }

  void tell(Stop stop) {
    outcome.messages.insert(outcome.messages.end(), stop.messages.begin(), stop.messages.end());
    outcome.status = std::max(outcome.status, stop.status);
  }

  void report(MessageId id, const Entry& entry) { tell(messages::stop(id, shownPath(entry))); }

  void reportError(const host::Status& error, const Entry& entry) {
    switch (error.error()) {
      case EEXIST:
        return report(MessageId::localFileKept, entry);
      case EISDIR:
        return report(MessageId::folderOfThatNameFor, entry);
      case ENOTDIR:
        return report(MessageId::fileOfThatNameFor, entry);
      case ELOOP:
        return report(MessageId::linkNotFollowed, entry);
      case EINVAL:
      case EILSEQ:
        return report(MessageId::notALocalName, entry);
      case EACCES:
      case EPERM:
      case EROFS:
        return reportRefusingFolder(error, entry);
      default:
        tell(messages::fileError(2, shownPath(entry), error));
    }
  }

  // The local folder that was to hold `entry` lets nothing be made in it: it is named, with
  // the entry and the system's reason, once; what else goes there meets the same.
  void reportRefusingFolder(const host::Status& error, const Entry& entry) {
    bool unnamedFile = entry.isFile() && entry.path.back() == u'\\';
    std::u16string parent =
        entry.path.substr(0, unnamedFile ? entry.path.size() : parentPathLength(entry.path));
    if (!refusedFolders.insert(parent).second) {
      outcome.status = std::max(outcome.status, 2);
      return;
    }
    char16_t separator = host::localFoldersAreWindowsFolders() ? u'\\' : u'/';
    std::u16string local = folderName.wide();
    if (parent.size() > skippedLength) {
      std::u16string relative = parent.substr(skippedLength);
      relative.pop_back();  // its final backslash
      for (char16_t& unit : relative) {
        if (unit == u'\\') unit = separator;
      }
      if (!local.empty() && local.back() != separator) local += separator;
      local += relative;
    }
    Message message =
        messages::message(MessageId::localFolderRefuses,
                          messages::localName(host::LocalName::fromWide(local)), shownPath(entry));
    message.error = error;
    tell(messages::stop(std::move(message)));
  }

  // A write that failed, with the system's reason. One that every further file would meet
  // too stops the writing, so that it is said once.
  void reportWriteError(const host::Status& error, const Entry& entry) {
    tell(messages::stop(MessageId::localWriteFailedFor, shownPath(entry), error));
    outcome.stoppedOnWriteError = repeatsForEveryFile(error);
  }

  // The entry this run wrote into the same folder as the local thing `identity`, for another
  // entry than `entry`: then the folder takes both names for one.
  static const Entry* writtenAs(const WrittenHere& written, const host::FileIdentity& identity,
                                const Entry& entry) {
    for (const auto& [writtenIdentity, writtenEntry] : written) {
      if (writtenIdentity == identity && writtenEntry != &entry) return writtenEntry;
    }
    return nullptr;
  }

  // Whether `identity` is what this run wrote for another entry; `entry` is then reported, not
  // written: as a path held twice in the image when the two have one path, letter case aside
  // (the first stays as written, even with --overwrite), else as two names the local folder
  // takes for one.
  bool collides(const WrittenHere& written, const host::FileIdentity& identity,
                const Entry& entry) {
    const Entry* other = writtenAs(written, identity, entry);
    if (other == nullptr) return false;
    MessageId id = clashOf(entry, *other) == LocalClash::sameLocalName
                       ? MessageId::sameLocalName
                       : MessageId::heldTwiceNotWritten;
    tell(messages::stop(id, shownPath(entry), shownPath(*other)));
    return true;
  }

  // Writes one file, its contents from `from`, or puts in place the one written ahead for it
  // (`prepared`), or reports why not; true when it was.
  bool writeFile(const host::LocalFolder& folder, std::u16string_view name, const Entry& entry,
                 bool overwrite, std::uint32_t place, WrittenHere& written, ContentsSource& from,
                 PreparedLocalFile* prepared = nullptr) {
    // The name is looked up once: for what this run wrote there, the image, and whatever
    // else has it.
    LocalNameFound found;
    found.status = host::inspectLocalEntry(folder, name, found.found);
    if (found.status.ok() && collides(written, found.found.identity, entry)) return false;
    LocalFileWritten result =
        writeLocalFile(LocalFileTarget::inFolder(folder, name, found, overwrite, place, systems),
                       entry, image, from, prepared);
    if (result.attributesNotRecorded) ++outcome.attributesNotRecorded;
    using Outcome = LocalFileWritten::Outcome;
    switch (result.outcome) {
      case Outcome::written:
        break;
      case Outcome::theImage:
        report(MessageId::imageNotReplaced, entry);
        return false;
      // A Windows short name of another entry, also one made meanwhile that the file was put in
      // place through: said, and not counted as written.
      case Outcome::aliasOfAnother:
        report(MessageId::notALocalName, entry);
        return false;
      case Outcome::notBegun:
        reportError(result.status, entry);
        return false;
      case Outcome::notPlaced:
        if (result.status.is(EEXIST)) {
          reportError(result.status, entry);
          return false;
        }
        [[fallthrough]];
      case Outcome::notWritten:
        reportWriteError(result.status, entry);
        return false;
      case Outcome::contentsFailed:
        outcome.contentsFailure = result.contentsFailure;
        return false;
    }
    written.push_back({result.identity, &entry});
    if (result.notKept.permissions) ++outcome.permissionsNotKept;
    if (result.notKept.stamps) ++outcome.stampsNotKept;
    constexpr std::uint32_t kHiddenOrSystem = 0x02 | 0x04;
    if ((entry.attributes & kHiddenOrSystem) != 0 && host::attributesHideFiles()) {
      ++outcome.hiddenWritten;
    }
    return true;
  }
};

// A source whose contents could not be had: the reason, for each file asked.
struct FailedContents final : ContentsSource {
  ImageError error;
  explicit FailedContents(ImageError reason) : error(reason) {}
  std::optional<ImageError> copyOf(const Entry&, const ContentsDrain&) override { return error; }
  using ContentsSource::copyOf;
};

// Files of one local folder written a few at a time, on threads of their own: each is made
// without a name, filled, recorded and stamped in its task, then checked and put in place in
// its turn, one after another in table order, exactly as a file written alone (whose checks
// and messages these are); one that could not be written ahead is written in its turn. Only
// where the file system is known to make files without a name (so a run cut short leaves
// nothing of them), never under a test's injected failures (which count operations in
// order), and for files of at most kLargestAhead bytes, held in memory up to kHeldAhead
// bytes at a time.
class FilesAhead {
 public:
  // With the thread that reads the image, four in all: as many as a small machine has.
  static constexpr unsigned kThreads = 3;
  static constexpr std::int32_t kLargestAhead = 1 << 20;
  static constexpr std::size_t kHeldAhead = 8 << 20;

  FilesAhead(Writer& writer, bool overwrite) : writer_(writer), overwrite_(overwrite) {}
  FilesAhead(const FilesAhead&) = delete;
  FilesAhead& operator=(const FilesAhead&) = delete;
  ~FilesAhead() { finish(); }

  // Whether files of a folder are being written ahead, and which planned folder it is.
  bool folderOpen() const { return folder_ != nullptr; }
  std::size_t folder() const { return planned_; }

  enum class Taken { yes, writeNow, stop };
  // Takes the file `name` of `entry` inside `parent` (the planned folder `plannedFolder`) to
  // write ahead (yes), or says to write it now, once the files taken before are in place;
  // stop where the writing stops.
  Taken take(std::size_t plannedFolder, const Entry& entry, const host::LocalFolder& parent,
             std::u16string_view name, std::uint32_t place, WrittenHere& written) {
    bool fits = !off_ && host::tasksRunOnThreads() && !host::faultsInjected() &&
                entry.size <= kLargestAhead;
    if (fits && folder_ != nullptr && held_ + static_cast<std::size_t>(entry.size) > kHeldAhead &&
        !finish()) {
      return Taken::stop;
    }
    if (fits && folder_ == nullptr) fits = open(plannedFolder, parent);
    if (!fits) return finish() ? Taken::writeNow : Taken::stop;
    auto job = std::make_unique<Job>();
    job->entry = &entry;
    job->name = name;
    job->place = place;
    job->turn = nextTurn_;
    if (std::optional<ImageError> error = job->contents.take(writer_.contents, entry, holeSize_)) {
      // Written alone, after those taken before, as it would have been: its checks come
      // first, and the contents' failure, if it is still met, stops the writing.
      off_ = true;
      if (!finish()) return Taken::stop;
      FailedContents failed(*error);
      bool done = writer_.writeFile(parent, name, entry, overwrite_, place, written, failed);
      if (writer_.stopped()) return Taken::stop;
      writer_.wrote(done, entry);
      return Taken::yes;
    }
    ++nextTurn_;
    held_ += job->contents.heldBytes();
    if (!pool_) pool_ = std::make_unique<host::TaskPool>(kThreads);
    pool_->run([this, job = job.get(), &parent, &written, holeSize = holeSize_,
                recordsKept = recordsKept_] {
      job->ready = prepareLocalFile(parent, job->name, overwrite_, job->place, *job->entry,
                                    holeSize, recordsKept, job->contents, job->prepared);
      turns_.take(job->turn);
      if (!writer_.stopped()) {
        bool done =
            writer_.writeFile(parent, job->name, *job->entry, overwrite_, job->place, written,
                              job->contents, job->ready ? &job->prepared : nullptr);
        if (!writer_.stopped()) writer_.wrote(done, *job->entry);
      }
      job->prepared.file.abandon();  // one not put in place
      turns_.pass();
    });
    jobs_.push_back(std::move(job));
    return Taken::yes;
  }

  // Returns once every file taken is in place or reported; false where the writing stops.
  bool finish() {
    if (pool_) pool_->wait();
    jobs_.clear();
    held_ = 0;
    folder_ = nullptr;
    return !writer_.stopped();
  }

 private:
  struct Job {
    const Entry* entry = nullptr;
    std::u16string_view name;
    std::uint32_t place = 0;
    std::uint64_t turn = 0;
    HeldContents contents;
    PreparedLocalFile prepared;
    bool ready = false;
  };

  // Begins writing ahead into `parent`, where its file system is known from a file written
  // there alone: one that makes files without a name, with the size of its holes.
  bool open(std::size_t plannedFolder, const host::LocalFolder& parent) {
    host::FileIdentity identity;
    if (!host::localFolderIdentity(parent, identity).ok()) return false;
    const LocalFileSystems& systems = writer_.systems;
    std::optional<std::uint64_t> holeSize = systems.holeSize(identity.device);
    if (!systems.makesUnnamedFiles(identity.device) || !holeSize) return false;
    folder_ = &parent;
    planned_ = plannedFolder;
    holeSize_ = *holeSize;
    recordsKept_ = systems.keepsRecords(identity.device);
    return true;
  }

  Writer& writer_;
  bool overwrite_;
  bool off_ = false;  // a file's contents could not be had: the rest are written alone
  std::unique_ptr<host::TaskPool> pool_;
  host::TakingTurns turns_;
  std::uint64_t nextTurn_ = 0;
  std::deque<std::unique_ptr<Job>> jobs_;
  std::size_t held_ = 0;
  // The folder written into ahead, what it stands for, and its file system's hole size and
  // keeping of records when its files were taken.
  const host::LocalFolder* folder_ = nullptr;
  std::size_t planned_ = 0;
  std::uint64_t holeSize_ = 0;
  bool recordsKept_ = true;
};

}  // namespace

bool localFolderCanHold(std::u16string_view name) {
  return host::localNameAllowed(name) &&
         (!host::localFoldersAreWindowsFolders() || host::windowsCanHoldName(name));
}

WriteOutcome writeEntries(const ExtractionPlan& plan, const host::LocalFolder& folder,
                          const host::LocalName& folderName, bool overwrite,
                          const host::FileIdentity& image, ContentsSource& contents,
                          ProgressLine& progress, const EntryWritten& written) {
  WriteOutcome outcome;
  Writer writer{outcome, image, contents, folderName, plan.skippedLength,
                {},      {},    progress, written};
  // What this run wrote into each local folder, by the entry of the folder (none for
  // `folder` itself), and the place of the next entry there. A folder that the image holds
  // twice is one local folder for both where the file system takes the two for one, and the
  // places of what the second holds then follow on from the first's: so they are counted
  // here, as the folders are written, not in the plan.
  struct FolderWritten {
    WrittenHere entries;
    std::uint32_t nextPlace = 0;
  };
  std::map<const Entry*, FolderWritten> writtenInto;
  // The open folders from `folder` down to the one that holds the current entry, each with
  // its planned entry; a folder that was not written stands as a level too, so that what it
  // holds is left out with it.
  struct Level {
    std::size_t planned = kFolderWrittenInto;
    host::LocalFolder folder;
    FolderWritten* written = nullptr;  // none for a folder that was not written
  };
  std::vector<Level> levels;
  levels.push_back(Level{kFolderWrittenInto, {}, &writtenInto[nullptr]});
  auto folderOf = [&](std::size_t level) -> const host::LocalFolder& {
    return level == 0 ? folder : levels[level].folder;
  };

  FilesAhead ahead{writer, overwrite};
  for (std::size_t index = 0; index < plan.entries.size(); ++index) {
    const EntryToWrite& planned = plan.entries[index];
    const Entry* entry = planned.entry;
    // Files written ahead are put in place before anything else changes in the folders.
    if (ahead.folderOpen() && (entry->isFolder() || planned.folder != ahead.folder())) {
      if (!ahead.finish()) break;
    }
    while (levels.back().planned != planned.folder) levels.pop_back();
    auto leaveOut = [&] {
      if (entry->isFolder()) levels.push_back(Level{index, {}, nullptr});
    };
    // A parent that could not be written was reported; what it holds is left out with it.
    if (levels.back().written == nullptr) {
      leaveOut();
      continue;
    }
    FolderWritten& writtenHere = *levels.back().written;
    std::uint32_t place = writtenHere.nextPlace++;
    std::u16string_view name = planned.name;
    if (!planned.named || !localFolderCanHold(name)) {
      writer.report(MessageId::notALocalName, *entry);
      leaveOut();
      continue;
    }
    const host::LocalFolder& parent = folderOf(levels.size() - 1);
    if (entry->isFolder()) {
      Level level;
      level.planned = index;
      bool created = false;
      if (host::Status error =
              host::openOrCreateLocalSubfolder(parent, name, level.folder, created)) {
        writer.reportError(error, *entry);
        leaveOut();
        continue;
      }
      // An existing folder reached through an alias of its name is not written into.
      if (!host::localFolderIsNamed(level.folder, name)) {
        writer.report(MessageId::notALocalName, *entry);
        leaveOut();
        continue;
      }
      // A folder of another entry that the local folder takes for this one's name: the same
      // folder again, held twice in the image, is written into as one with the first, whose
      // files it cannot replace; another is left out.
      host::FileIdentity identity;
      const Entry* first = nullptr;
      if (host::localFolderIdentity(level.folder, identity).ok()) {
        first = Writer::writtenAs(writtenHere.entries, identity, *entry);
        if (first != nullptr && clashOf(*entry, *first) != LocalClash::oneFolder) {
          writer.collides(writtenHere.entries, identity, *entry);
          leaveOut();
          continue;
        }
        if (first == nullptr) writtenHere.entries.push_back({identity, entry});
      }
      level.written = &writtenInto[first != nullptr ? first : entry];
      // Recorded where the file system can, as for the files; a folder without it is added
      // back in the order of names.
      if (first == nullptr && host::attributesAreRecorded() &&
          writer.systems.keepsRecords(identity.device) &&
          host::recordPlace(level.folder, place).is(ENOTSUP)) {
        writer.systems.keepingNoRecords.push_back(identity.device);
      }
      levels.push_back(std::move(level));
      if (written) written(*entry);
      continue;
    }
    FilesAhead::Taken taken =
        ahead.take(planned.folder, *entry, parent, name, place, writtenHere.entries);
    if (taken == FilesAhead::Taken::stop) break;
    if (taken == FilesAhead::Taken::yes) continue;
    bool done =
        writer.writeFile(parent, name, *entry, overwrite, place, writtenHere.entries, contents);
    if (writer.stopped()) break;
    writer.wrote(done, *entry);
  }
  ahead.finish();
  return outcome;
}

}  // namespace tarvolix
