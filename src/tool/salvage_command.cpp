// --salvage: every file that can still be read out of a damaged image, into a local folder
// (as --extract writes) or into a new image, with a report of what the damage took.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_map>

#include "host/files.h"
#include "host/image_lock.h"
#include "host/local_tree.h"
#include "host/new_file.h"
#include "host/paths.h"
#include "image/image_writer.h"
#include "image/paths.h"
#include "image/salvage_reader.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/image_file.h"
#include "tool/local_writing.h"
#include "tool/messages.h"
#include "tool/progress_line.h"
#include "tool/salvage_report.h"

namespace tarvolix {

namespace {

// Reads of the opened image at any offset.
int readImageAt(void* context, std::uint64_t offset, std::uint8_t* into, std::size_t capacity,
                std::size_t& got) {
  const host::File& file = *static_cast<const host::File*>(context);
  // Zeroed before the seek because TailSource::fill adds `got` to its position even when an error
  // comes back.
  got = 0;
  if (host::Status error = host::seekFile(file, offset)) return error.errorNumber();
  return host::readFile(file, into, capacity, got).errorNumber();
}

// The contents of the salvaged files, each decoded again from where the salvage found it.
struct SalvagedContents final : ContentsSource {
  // Borrowed, as is the file behind `reader`: both must outlive this object, and the entries must
  // keep their order, since supplied keys are indices into them.
  const SalvageResult* result;
  SalvagedContentsReader reader;

  SalvagedContents(host::File* opened, const SalvageResult* salvaged)
      : result(salvaged), reader(readImageAt, opened) {}

  // Asks for `entry.size` bytes, which the plan set to what was recovered, not to the size in the
  // file's record; a damaged file is therefore copied up to its break and no further.
  std::optional<ImageError> copyOf(const Entry& entry, const ContentsDrain& drain) override {
    const SalvagedEntry& found = result->entries[entry.suppliedKey];
    int drainError = 0;
    if (reader.copy(found.contents, static_cast<std::uint64_t>(entry.size), drain.drain,
                    drain.context, drainError)) {
      return std::nullopt;
    }
    // An error from the drain means the destination refused the bytes. With none, the decoding
    // that worked during the scan has failed now, so the image is reported as changed.
    if (drainError != 0) return ImageError{ImageErrorKind::writeFailed, 0, 0, drainError};
    return ImageError{ImageErrorKind::imageChanged};
  }
  using ContentsSource::copyOf;
};

bool endsWithDat(const std::u16string& name) {
  // Without this check `size() - 4` would wrap round for a short name and substr would throw.
  // Folding the end makes "OUT.DAT" count as well.
  if (name.size() < 4) return false;
  std::u16string end = foldedAscii(std::u16string_view(name).substr(name.size() - 4));
  return end == u".dat";
}

// The minimal tail of an image whose own was not found whole: a registry with no keys.
std::vector<std::uint8_t> emptyRegistry() {
  return {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

// The image again from the tail's first byte, after the header, for the new image's writer:
// a group that holds what the tail's first group still had, then the image's bytes.
struct TailSource {
  host::File* file;
  const ImageHeader* header;
  std::vector<std::uint8_t> lead;  // the header and that group's head
  std::size_t leadTaken = 0;
  // Position in the image file of the next read; it starts at the input offset of the tail's
  // checkpoint.
  std::uint64_t next = 0;

  // Hands out `lead` first, over several calls if the capacity is small, and never mixes it with
  // file bytes in one call: the call that empties it may return fewer bytes than asked.
  static int fill(void* self, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
    auto& source = *static_cast<TailSource*>(self);
    got = 0;
    if (source.leadTaken < source.lead.size()) {
      got = std::min(capacity, source.lead.size() - source.leadTaken);
      std::memcpy(into, source.lead.data() + source.leadTaken, got);
      source.leadTaken += got;
      return 0;
    }
    int error = readImageAt(source.file, source.next, into, capacity, got);
    source.next += got;
    return error;
  }
};

}  // namespace

// Scans, plans, writes, and reports last, so a return from inside the writing part leaves the
// report unprinted. An empty result means status 0 with no messages.
std::optional<Stop> salvageImage(CommandContext& context) {
  const RunParameters& parameters = context.parameters;
  if (parameters.localName.empty()) return messages::stop(MessageId::pathNeeded, "--salvage");
  host::File& file = context.opened.file;
  std::uint64_t length = 0;
  if (host::Status error = host::fileSize(file, length)) {
    return messages::fileError(2, messages::localName(context.opened.name), error);
  }
  SalvageResult result = salvageImage(readImageAt, &file, length);
  if (result.readError != 0) {
    return messages::fileError(2, messages::localName(context.opened.name),
                               host::Status(result.readError));
  }
  SalvagePlan plan = planSalvage(result);
  bool toImage = endsWithDat(parameters.localName.wide());
  std::vector<Message> failures;
  int writeStatus = 0;
  SalvagedContents contents{&file, &result};

  // With nothing readable no file or folder is created, but the report is still printed and
  // carries status 2.
  if (plan.readable) {
    if (toImage) {
      host::LocalName name = parameters.localName;
      std::string shown = messages::localName(name);
      // Refused even with overwrite, since the contents are still being decoded from the opened
      // image while the new one is written.
      if (host::leadsToFile(name, context.opened.identity))
        return messages::stop(MessageId::extractOntoImage, shown);
      host::File existing;
      if (!parameters.overwrite && host::openForReading(name, existing).ok()) {
        existing.reset();
        return messages::stop(MessageId::localFileKept, shown);
      }
      std::vector<Entry> entries;
      for (const PlannedEntry& planned : plan.entries) entries.push_back(planned.entryCopy());
      // Checked on the plan rather than on the salvage, because folders made for files whose
      // parent was not found take up entries too.
      if (entries.size() > kMaxEntries) return messages::stop(MessageId::tooManyEntries, shown);
      Image image;
      // The salvaged header is kept except for its signature, which is written afresh whether or
      // not the old one was whole.
      image.header = result.header;
      static constexpr std::uint8_t kSignature[10] = {'C', 0, 'a', 0, 's', 0, 'i', 0, 'o', 0};
      std::memcpy(image.header.data() + kSignatureOffset, kSignature, sizeof kSignature);
      image.table = EntryTable(std::move(entries));
      TailSource tail{&file, &image.header, {}, 0, result.tail.at.input};
      ByteSource loaded;
      bool tailKept = result.tail.found && result.tail.whole;
      if (tailKept) {
        tail.lead.assign(image.header.begin(), image.header.end());
        const StreamCheckpoint& at = result.tail.at;
        // The checkpoint may lie inside a group, so the rest of that group needs a head of its
        // own. Five literal bytes left give 256 - 5 = 251, and the bytes themselves follow from
        // the file. With 0 left, the tail starts on a group boundary and needs no head.
        if (at.remaining > 0) {
          tail.lead.push_back(static_cast<std::uint8_t>(256 - at.remaining));
        } else if (at.remaining == -1) {
          // One repeat left is written as a literal group of one byte, 256 - 1 = 0xFF, because the
          // formula for runs would give 0 here.
          tail.lead.push_back(0xFF);
          tail.lead.push_back(at.runByte);
        } else if (at.remaining < 0) {
          // A run's head is its count less one: -4, four repeats left, becomes 3, followed by the
          // repeated byte.
          tail.lead.push_back(static_cast<std::uint8_t>(-at.remaining - 1));
          tail.lead.push_back(at.runByte);
        }
        // The source keeps a pointer to `tail`, so both are declared where they last until
        // saveImage returns.
        loaded = callbackSource(TailSource::fill, &tail, std::size_t{1} << 16);
        image.tail.origin = Origin::image;
        image.tail.imageOffset = 0;
        image.tail.imageLength = result.tail.length;
      } else {
        image.tail.bytes = emptyRegistry();
      }
      host::NewFile newImage;
      if (auto failure = newImage.beginReplacing(name)) {
        return messages::stop(MessageId::localCreateFailed, shown, failure->status);
      }
      ByteSink sink = callbackSink(drainToNewFile, &newImage);
      // The loaded source is passed only when the tail is read from the image; otherwise the
      // tail's bytes are already in `image.tail.bytes`.
      std::optional<ImageError> error =
          saveImage(image, tailKept ? &loaded : nullptr, sink, &contents);
      if (error) {
        // Only a failed write is blamed on the new image; other kinds, such as the changed image
        // that SalvagedContents reports, concern the opened one. Both return before commit().
        if (error->kind == ImageErrorKind::writeFailed) {
          return messages::stop(MessageId::localWriteFailed, shown,
                                host::Status(error->systemError));
        }
        return openedImageError(context.opened, *error);
      }
      if (auto failure = newImage.commit()) {
        return messages::stop(MessageId::localWriteFailed, shown, failure->status);
      }
      // Set before the report is built, as planSalvage cannot know that a new image was written.
      plan.tailLeftOut = !tailKept;
    } else {
      host::LocalName folderName = parameters.localName;
      host::LocalFolder folder;
      host::Status error = host::openLocalFolder(folderName, folder);
      // Folders are created only when the first open finds none. The assignment inside the
      // condition keeps the status of a failed creation, so that is the error reported below.
      if (error.is(ENOENT) && (error = host::createLocalFolders(folderName)).ok()) {
        error = host::openLocalFolder(folderName, folder);
      }
      if (error) return messages::fileError(2, messages::localName(folderName), error);
      std::vector<Entry> entries;
      for (const PlannedEntry& planned : plan.entries) entries.push_back(planned.entryCopy());
      // Taken only once `entries` is complete: adding to it later could move the entries and leave
      // these pointers dangling.
      std::vector<const Entry*> pointers;
      for (const Entry& entry : entries) pointers.push_back(&entry);
      ExtractionPlan extraction = planExtraction(pointers, 1);
      ProgressLine progress = ProgressLine::onStandardError(extraction.files, extraction.bytes);
      WriteOutcome outcome = writeEntries(extraction, folder, folderName, parameters.overwrite,
                                          context.opened.identity, contents, progress);
      progress.finish();
      if (outcome.contentsFailure) {
        Stop stop = openedImageError(context.opened, *outcome.contentsFailure);
        // Messages gathered before the image failed go first, in the order they arose.
        stop.messages.insert(stop.messages.begin(), outcome.messages.begin(),
                             outcome.messages.end());
        return stop;
      }
      failures = std::move(outcome.messages);
      writeStatus = outcome.status;
    }
  }
  OutputText& output = context.standardOutput;
  output.text += parameters.json ? salvageJson(plan, result) : salvageReport(plan, result);
  output.flushIfLarge();
  int status = plan.status;
  // A local write failure raises the status to at least 2, even where the plan alone gives 0 or 1.
  if (writeStatus != 0) status = std::max(status, 2);
  if (status == 0 && failures.empty()) return std::nullopt;
  return Stop{status, std::move(failures)};
}

}  // namespace tarvolix
