// What a mounted image shows and how it changes: the entry table as the folder's tree, file
// contents decoded through the checkpoints, and on a writable mount the changed files kept in
// a private staging folder until the one save that writes them into the image.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"
#include "host/local_tree.h"
#include "host/mount/service.h"
#include "image/entry_table.h"
#include "image/stream_checkpoints.h"
#include "tool/local_contents.h"
#include "tool/mount/index.h"
#include "tool/mount/staging.h"

namespace tarvolix {

class MountModel final : public host::MountService {
 public:
  // `image` is the loaded model; `stream` reads what it only noted. Staged files go to a
  // folder beside the image file `imagePath` (see MountStaging), made when the first one is
  // needed.
  MountModel(Image& image, CheckpointedStream& stream, bool writable, std::string imagePath);
  MountModel(const MountModel&) = delete;
  MountModel& operator=(const MountModel&) = delete;

  using Error = host::MountError;

  Error inspect(std::string_view path, host::MountEntryInfo& info) override;
  Error list(std::string_view path, host::MountListing& listing) override;
  Error open(std::string_view path, bool write, std::uint64_t& handle) override;
  Error read(std::uint64_t handle, std::uint64_t offset, std::uint8_t* into, std::size_t count,
             std::size_t& got) override;
  // Reads a file by its path, with no open before: how a read-only mount reads.
  Error readFile(std::string_view path, std::uint64_t offset, std::uint8_t* into, std::size_t count,
                 std::size_t& got) override;
  Error write(std::uint64_t handle, std::uint64_t offset, const std::uint8_t* bytes,
              std::size_t count) override;
  void release(std::uint64_t handle) override;
  Error create(std::string_view path, std::uint64_t& handle) override;
  Error resize(std::string_view path, std::uint64_t size) override;
  Error remove(std::string_view path) override;
  Error makeFolder(std::string_view path) override;
  Error removeFolder(std::string_view path) override;
  Error rename(std::string_view from, std::string_view to) override;
  Error setTimes(std::string_view path, const std::uint64_t* accessed,
                 const std::uint64_t* modified) override;
  Error setWritable(std::string_view path, bool writable) override;
  Error attributeNames(std::string_view path, std::string& names) override;
  Error getAttribute(std::string_view path, std::string_view name, std::string& value) override;
  Error setAttribute(std::string_view path, std::string_view name, std::string_view value) override;

  // An entry the folder leaves out (a folder with all it holds): its name has no local form,
  // or an entry before it in the table takes that name (`takenBy`, its path), as the image's
  // own lookups find the first: the same path held twice, a file beside a folder of its name.
  struct LeftOut {
    std::u16string path;
    std::u16string takenBy;  // empty: no local form
    bool withContents;       // a folder whose entries are left out with it, unnamed
  };
  std::vector<LeftOut> leftOut() const;
  // Whether the table differs from the image's.
  bool changed() const { return changed_; }
  // Makes the changes durable, as an fsync asks: the `save` given here, when anything changed.
  void whenSyncedSave(std::function<Error()> save) { save_ = std::move(save); }
  Error sync() override;
  // Between requests: decodes a piece ahead of the last read; false when there is no more.
  bool idle() override { return !detached_ && stream_->decodeAhead(); }
  // Asked to end by a signal: ends at once unless files are open for writing. Then their paths
  // go to the function given here, once, and the mount waits until they are closed; asked
  // again, it ends all the same, and they are unfinished().
  void whenWaitingForWriters(std::function<void(const std::vector<std::u16string>&)> tell) {
    tellWaiting_ = std::move(tell);
  }
  bool askedToEnd(bool again) override;
  bool mayEnd() override;
  // The files still open for writing when the mount was made to end, by their paths.
  const std::vector<std::u16string>& unfinished() const { return unfinished_; }
  // A file held back from the save: its path, and the staging key of what it held.
  struct HeldBack {
    std::u16string path;
    std::uint64_t key;
  };
  // Before the save: gives every unfinished file back what it held at the last save (a file
  // made since goes from the table), so that the save writes none of what a program was still
  // writing, and returns where their staged contents are; none where what one held at the
  // last save cannot be read again, and then nothing may be saved.
  std::optional<std::vector<HeldBack>> holdBackUnfinished();
  // After a save: the image was loaded again and is read through `stream`; nothing is staged
  // or changed any more.
  void restart(CheckpointedStream& stream);
  // Opening a file and reading from the image check that the image `file` still has the size
  // and last write it has now: a read-only mount does not lock the image, and an editing run
  // that rewrites it in place would otherwise be read as wrong contents.
  void watchImage(const host::File& file);
  // After a save that could not be followed by a load of the saved image: every request fails
  // from now on.
  void detach() { detached_ = true; }
  bool detached() const { return detached_; }

  // The changed files' contents until the save.
  MountStaging& staging() { return staging_; }
  // After a failed save: gives every staged file its path in the image inside the staging
  // folder, so that the changed files can be found there. Returns the first failure, if any.
  host::Status keepStagedUnderTheirNames() { return staging_.keepUnderTheirNames(image_.table); }

  // The attribute that carries an entry's attribute bits, in hexadecimal.
  static constexpr std::string_view kAttributesName = "user.tarvolix.attributes";

 private:
  struct Handle {
    std::u16string path;  // the entry's stored path
    bool write = false;
  };

  // The index of the table as it stands, built again after a change of its paths or order.
  const EntryIndex& indexed() const;
  std::optional<std::size_t> lookUp(std::string_view path, Error& error) const;
  std::optional<std::size_t> fileOf(std::uint64_t handle) const;
  host::MountEntryInfo infoOf(std::size_t index) const;
  // Gives the entry at `index` a staged file, holding its contents when `keepContents`.
  Error stage(std::size_t index, bool keepContents);
  bool imageUnchanged() const;
  Error readEntry(std::size_t index, std::uint64_t offset, std::uint8_t* into, std::size_t count,
                  std::size_t& got);
  Error insertEntry(Entry entry);
  std::vector<std::u16string> openForWriting() const;
  // Stages the files whose contents would no longer come in the order they lie in the
  // image, which the save reads in one forward pass.
  Error stageOutOfOrder();
  void renameHandles(std::u16string_view from, std::u16string_view to);

  Image& image_;
  CheckpointedStream* stream_;
  std::function<Error()> save_;
  bool detached_ = false;
  const host::File* imageFile_ = nullptr;
  host::LocalFileInfo imageSeen_;
  bool writable_;
  MountStaging staging_;
  // Of each file staged from the image, what it held there: its place and size, its stamps.
  struct Original {
    std::uint64_t imageOffset;
    std::int32_t size;
    std::array<FileTime, 3> times;
  };
  std::map<std::uint64_t, Original> originals_;  // by staging key
  std::function<void(const std::vector<std::u16string>&)> tellWaiting_;
  std::vector<std::u16string> unfinished_;
  std::map<std::uint64_t, Handle> handles_;
  std::uint64_t nextHandle_ = 1;
  bool changed_ = false;
  mutable EntryIndex index_;
  mutable bool indexed_ = false;
};

}  // namespace tarvolix
