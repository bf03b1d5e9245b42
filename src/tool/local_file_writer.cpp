// Writes one image file into a local file through a NewFile: checked against the image and
// against aliases before and after, holes left for runs of zeros, put in place once complete.
#include "tool/local_file_writer.h"

#include <algorithm>
#include <cerrno>

#include "host/files.h"
#include "host/local_aliases.h"
#include "host/local_tree.h"
#include "host/paths.h"
#include "host/recorded_attributes.h"
#include "host/sparse_files.h"
#include "tool/sparse_writing.h"

namespace tarvolix {

namespace {

using Outcome = LocalFileWritten::Outcome;
using Step = host::NewFile::Step;

// Whether the target's name leads to `image`: inside a folder by the name itself, never through
// a link; in the current folder also through one, as a link there is what -x was named.
bool leadsToImage(const LocalFileTarget& target, const host::FileIdentity& image) {
  if (target.folder == nullptr) return host::leadsToFile(*target.localName, image);
  return target.found->status.ok() && target.found->found.identity == image;
}

// Whether the file system names what the target's name reaches by that very name.
bool namedAsItIs(const LocalFileTarget& target) {
  return target.folder != nullptr ? host::localEntryIsNamed(*target.folder, target.name)
                                  : host::localFileIsNamed(*target.localName);
}

std::optional<host::NewFile::Failure> begin(host::NewFile& file, const LocalFileTarget& target,
                                            const Entry& entry) {
  if (target.folder == nullptr) return file.beginReplacing(*target.localName);
  using Placing = host::NewFile::Placing;
  using Found = host::NewFile::Found;
  const LocalNameFound& found = *target.found;
  if (!found.status.ok() && !found.status.is(ENOENT)) {
    return host::NewFile::Failure{Step::begin, found.status};
  }
  Found held = !found.status.ok()                            ? Found::nothing
               : found.found.kind == host::LocalKind::folder ? Found::folder
                                                             : Found::other;
  return file.beginInFolder(*target.folder, target.name,
                            target.replace ? Placing::replace : Placing::noReplace, entry.times,
                            entry.attributes, held);
}

// The size from which runs of zeros are left as holes in the new file: asked of the first
// file of each local file system.
std::uint64_t holeSizeFor(const LocalFileTarget& target, const host::NewFile& file) {
  if (target.systems == nullptr) return host::holeSize(file.file());
  std::uint64_t device = file.identity().device;
  if (file.unnamed() && !target.systems->makesUnnamedFiles(device)) {
    target.systems->makingUnnamedFiles.push_back(device);
  }
  if (auto known = target.systems->holeSize(device)) return *known;
  target.systems->holeSizes.emplace_back(device, host::holeSize(file.file()));
  return target.systems->holeSizes.back().second;
}

// Records the entry's attributes, creation stamp and place with the new file where the host
// keeps them beside files; false where they could not be. A file system found to keep no
// records is not asked again.
bool recorded(const LocalFileTarget& target, const host::NewFile& file, const Entry& entry) {
  if (target.folder == nullptr || !host::attributesAreRecorded()) return true;
  std::uint64_t device = file.identity().device;
  if (!target.systems->keepsRecords(device)) return false;
  host::Status error =
      host::recordFile(file.file(), {entry.attributes, entry.times[0]}, target.place);
  if (error.is(ENOTSUP)) target.systems->keepingNoRecords.push_back(device);
  return error.ok();
}

LocalFileWritten failed(Outcome outcome, host::Status status = {}) {
  LocalFileWritten result;
  result.outcome = outcome;
  result.status = std::move(status);
  return result;
}

// What follows a commit that put the file in place.
LocalFileWritten placed(const LocalFileTarget& target, const host::NewFile& file,
                        LocalFileWritten result) {
  // Put in place through such an alias, made meanwhile.
  if (!namedAsItIs(target)) return failed(Outcome::aliasOfAnother);
  result.notKept = file.notKept();
  result.identity = file.identity();
  return result;
}

// Puts a file written ahead in place, after the refusals that beginning it would have said.
LocalFileWritten placePrepared(const LocalFileTarget& target, const Entry&,
                               PreparedLocalFile& prepared) {
  const LocalNameFound& found = *target.found;
  if (!found.status.ok() && !found.status.is(ENOENT)) {
    return failed(Outcome::notBegun, found.status);
  }
  if (found.status.ok()) {
    if (found.found.kind == host::LocalKind::folder) return failed(Outcome::notBegun, EISDIR);
    if (!target.replace) return failed(Outcome::notBegun, EEXIST);
  }
  LocalFileWritten result;
  result.attributesNotRecorded = prepared.attributesNotRecorded;
  if (prepared.attributesNotRecorded) {
    // Known for the run from now on, as for a file written in its turn.
    std::uint64_t device = prepared.file.identity().device;
    if (target.systems->keepsRecords(device)) target.systems->keepingNoRecords.push_back(device);
  }
  if (auto failure = prepared.file.commit()) {
    return failed(failure->step == Step::commit ? Outcome::notPlaced : Outcome::notWritten,
                  failure->status);
  }
  return placed(target, prepared.file, result);
}

}  // namespace

bool LocalFileSystems::keepsRecords(std::uint64_t device) const {
  return std::find(keepingNoRecords.begin(), keepingNoRecords.end(), device) ==
         keepingNoRecords.end();
}

std::optional<std::uint64_t> LocalFileSystems::holeSize(std::uint64_t device) const {
  for (const auto& [known, size] : holeSizes) {
    if (known == device) return size;
  }
  return std::nullopt;
}

bool LocalFileSystems::makesUnnamedFiles(std::uint64_t device) const {
  return std::find(makingUnnamedFiles.begin(), makingUnnamedFiles.end(), device) !=
         makingUnnamedFiles.end();
}

bool prepareLocalFile(const host::LocalFolder& folder, std::u16string_view name, bool replace,
                      std::uint32_t place, const Entry& entry, std::uint64_t holeSize,
                      bool recordsKept, ContentsSource& contents, PreparedLocalFile& prepared) {
  using Placing = host::NewFile::Placing;
  host::NewFile& file = prepared.file;
  if (file.beginInFolder(folder, name, replace ? Placing::replace : Placing::noReplace, entry.times,
                         entry.attributes, host::NewFile::Found::nothing, true)) {
    return false;
  }
  if (entry.size > 0) {
    SparseWriting writing{file.file(), holeSize};
    if (contents.copyOf(entry, writing.drain()) || writing.finish()) {
      file.abandon();
      return false;
    }
  }
  prepared.attributesNotRecorded = true;
  if (recordsKept && host::attributesAreRecorded()) {
    host::Status error = host::recordFile(file.file(), {entry.attributes, entry.times[0]}, place);
    // Another failure than the file system's keeping none is met again in writing it anew.
    if (error && !error.is(ENOTSUP)) {
      file.abandon();
      return false;
    }
    prepared.attributesNotRecorded = !error.ok();
  } else if (!host::attributesAreRecorded()) {
    prepared.attributesNotRecorded = false;
  }
  return !file.finish();
}

LocalFileWritten writeLocalFile(const LocalFileTarget& target, const Entry& entry,
                                const host::FileIdentity& image, ContentsSource& contents,
                                PreparedLocalFile* prepared) {
  // Replacing the image, or a link to it, with one of its files would lose it.
  if (leadsToImage(target, image)) return failed(Outcome::theImage);
  // A name that is an alias of an entry of another name would replace that entry.
  if (!namedAsItIs(target)) return failed(Outcome::aliasOfAnother);
  if (prepared != nullptr) return placePrepared(target, entry, *prepared);

  // The contents go to a new file that takes the name only once complete, so a failed copy
  // leaves neither a truncated file nor a damaged earlier one.
  host::NewFile file;
  if (auto failure = begin(file, target, entry)) return failed(Outcome::notBegun, failure->status);
  if (entry.size > 0) {
    // Long runs of zeros are left as holes.
    SparseWriting writing{file.file(), holeSizeFor(target, file)};
    if (std::optional<ImageError> error = contents.copyOf(entry, writing.drain())) {
      if (error->kind == ImageErrorKind::writeFailed) {
        return failed(Outcome::notWritten, error->systemError);
      }
      LocalFileWritten result = failed(Outcome::contentsFailed);
      result.contentsFailure = error;  // the new file is dropped unfinished
      return result;
    }
    if (host::Status error = writing.finish()) return failed(Outcome::notWritten, error);
  }
  LocalFileWritten result;
  // Where the local file system keeps no attributes and creation stamp of its own, they are
  // recorded beside the file for --add to read back; a file system that keeps no such
  // records takes the file without them.
  result.attributesNotRecorded = !recorded(target, file, entry);
  if (auto failure = file.commit()) {
    return failed(failure->step == Step::commit ? Outcome::notPlaced : Outcome::notWritten,
                  failure->status);
  }
  return placed(target, file, result);
}

}  // namespace tarvolix
