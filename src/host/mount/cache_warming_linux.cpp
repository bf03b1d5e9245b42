// Warming the kernel's cache of a read-only mount on Linux: what the listings' answers teach of
// the kernel's entries, the pieces decoded between requests, and the thread that stores them.

// This file speaks Linux only; libc++'s condition_variable needs glibc's pthread_cond_clockwait.
#define _GNU_SOURCE 1

#include <linux/fuse.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/mount/cache_warming.h"
#include "host/mount/fuse.h"

// After fuse.h, which chooses the FUSE version.
#include <fuse_lowlevel.h>

namespace tarvolix::host {

namespace {

class Warmer final : public CacheWarmer {
 public:
  Warmer(fuse_session* session, MountService& service);
  ~Warmer() override;
  Warmer(const Warmer&) = delete;
  Warmer& operator=(const Warmer&) = delete;

  void noteRequest(const void* request, std::size_t size) override;
  // Sees each message as it is sent.
  void noteSent(const iovec* pieces, int count);
  bool step() override;
  void stop() override;
  bool storing() override;

 private:
  static constexpr std::size_t kPieceBytes = 128 * 1024;
  // Of each file its first MiB, and so many files as make 32 MiB in all: a copy of small
  // files asks for nothing until it reaches the end of what was warmed, and the kernel reads a
  // large file's rest ahead of the copy by itself.
  static constexpr std::uint64_t kFileBytes = 1024 * 1024;
  static constexpr std::uint64_t kAheadBytes = 32 * 1024 * 1024;
  static constexpr std::size_t kQueuedPieces = 2;
  static constexpr std::chrono::microseconds kAwake{1000};

  // An entry the kernel knows, from a listing's answer.
  struct Node {
    std::uint64_t parent = 0;
    std::string name;
    bool file = false;
    std::uint64_t size = 0;
    std::uint64_t warmed = 0;  // bytes from the start handed to the thread, or to be left be
    std::uint64_t held = 0;    // bytes from the start the kernel has read or was handed
  };
  struct Piece {
    std::uint64_t node = 0;
    std::uint64_t offset = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
  };

  void learnListing(const std::vector<std::uint8_t>& answer);
  void warmAfter(std::uint64_t node);
  bool pathOf(std::uint64_t node, std::string& path) const;
  void storeLoop();
  std::unique_ptr<std::uint8_t[]> takeBuffer();

  fuse_session* session_;
  MountService& service_;
  // The request being served (the loop serves one at a time).
  std::uint64_t unique_ = 0;
  std::uint32_t opcode_ = 0;
  std::uint64_t nodeId_ = 0;
  std::uint64_t readOffset_ = 0;  // of a listing or a read
  std::uint64_t readEnd_ = 0;
  std::unordered_map<std::uint64_t, Node> nodes_;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> listings_;
  // The files to warm, in order.
  std::deque<std::uint64_t> targets_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Piece> queue_;
  // Buffers the thread has stored, for the next pieces: at most one more than are queued.
  std::vector<std::unique_ptr<std::uint8_t[]>> spare_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// The warmer of the mount being served, which sees every message its session sends.
Warmer* active = nullptr;

ssize_t sendMessage(int device, iovec* pieces, int count, void*) {
  if (active != nullptr) active->noteSent(pieces, count);
  return ::writev(device, pieces, count);
}

ssize_t receiveRequest(int device, void* into, std::size_t capacity, void*) {
  return ::read(device, into, capacity);
}

Warmer::Warmer(fuse_session* session, MountService& service)
    : session_(session), service_(service), thread_([this] { storeLoop(); }) {}

Warmer::~Warmer() {
  stop();
  thread_.join();
  active = nullptr;
}

void Warmer::noteRequest(const void* request, std::size_t size) {
  fuse_in_header header;
  if (size < sizeof header) return;
  std::memcpy(&header, request, sizeof header);
  unique_ = header.unique;
  opcode_ = header.opcode;
  nodeId_ = header.nodeid;
  const auto* body = static_cast<const std::uint8_t*>(request) + sizeof header;
  std::size_t bodySize = size - sizeof header;
  if ((opcode_ == FUSE_READDIRPLUS || opcode_ == FUSE_READ) && bodySize >= sizeof(fuse_read_in)) {
    fuse_read_in in;
    std::memcpy(&in, body, sizeof in);
    readOffset_ = in.offset;
    readEnd_ = in.offset + in.size;
  } else if (opcode_ == FUSE_FORGET) {
    nodes_.erase(nodeId_);
    listings_.erase(nodeId_);
  } else if (opcode_ == FUSE_BATCH_FORGET && bodySize >= sizeof(fuse_batch_forget_in)) {
    fuse_batch_forget_in in;
    std::memcpy(&in, body, sizeof in);
    std::size_t count =
        std::min<std::size_t>(in.count, (bodySize - sizeof in) / sizeof(fuse_forget_one));
    for (std::size_t i = 0; i < count; ++i) {
      fuse_forget_one one;
      std::memcpy(&one, body + sizeof in + i * sizeof one, sizeof one);
      nodes_.erase(one.nodeid);
      listings_.erase(one.nodeid);
    }
  }
}

void Warmer::noteSent(const iovec* pieces, int count) {
  fuse_out_header header;
  if (count < 1 || pieces[0].iov_len < sizeof header) return;
  std::memcpy(&header, pieces[0].iov_base, sizeof header);
  // A notice (the thread's stores among them) has no number; only the loop's answers do, and
  // only the loop touches what the answers teach.
  if (header.unique == 0 || header.unique != unique_ || header.error != 0) return;
  if (opcode_ == FUSE_READDIRPLUS) {
    std::vector<std::uint8_t> answer;
    for (int i = 0; i < count; ++i) {
      const auto* bytes = static_cast<const std::uint8_t*>(pieces[i].iov_base);
      std::size_t skip = i == 0 ? sizeof header : 0;
      if (pieces[i].iov_len > skip)
        answer.insert(answer.end(), bytes + skip, bytes + pieces[i].iov_len);
    }
    learnListing(answer);
  } else if (opcode_ == FUSE_READ) {
    // A copy reads a file from its start to its end. Once the kernel holds a file whole (read
    // so, or stored here and read on), the files after it are warmed; a program that reads a
    // little here and there warms nothing.
    auto found = nodes_.find(nodeId_);
    if (found == nodes_.end()) return;
    Node& node = found->second;
    if (readOffset_ <= node.held) node.held = std::max(node.held, readEnd_);
    // The kernel reads this file itself (and ahead in it): warming it too would only race it.
    node.warmed = std::max(node.warmed, std::min(node.size, kFileBytes));
    if (node.held >= node.size) warmAfter(nodeId_);
  }
}

void Warmer::learnListing(const std::vector<std::uint8_t>& answer) {
  std::vector<std::uint64_t>& listing = listings_[nodeId_];
  if (readOffset_ == 0) listing.clear();
  std::size_t at = 0;
  while (answer.size() - at >= FUSE_NAME_OFFSET_DIRENTPLUS) {
    fuse_direntplus entry;
    std::memcpy(&entry, answer.data() + at, FUSE_NAME_OFFSET_DIRENTPLUS);
    std::size_t whole = FUSE_DIRENTPLUS_SIZE(&entry);
    if (whole > answer.size() - at) break;
    std::string name(
        reinterpret_cast<const char*>(answer.data() + at) + FUSE_NAME_OFFSET_DIRENTPLUS,
        entry.dirent.namelen);
    at += whole;
    std::uint64_t id = entry.entry_out.nodeid;
    if (id == 0 || name == "." || name == "..") continue;
    Node& node = nodes_[id];
    node.parent = nodeId_;
    node.name = std::move(name);
    node.file = S_ISREG(entry.entry_out.attr.mode);
    node.size = entry.entry_out.attr.size;
    listing.push_back(id);
  }
}

void Warmer::warmAfter(std::uint64_t id) {
  auto found = nodes_.find(id);
  if (found == nodes_.end()) return;
  auto listing = listings_.find(found->second.parent);
  if (listing == listings_.end()) return;
  const std::vector<std::uint64_t>& ids = listing->second;
  auto at = std::find(ids.begin(), ids.end(), id);
  if (at == ids.end()) return;
  // The files after this one, as far ahead as kAheadBytes reaches; those warmed count too.
  std::deque<std::uint64_t> next;
  std::uint64_t ahead = 0;
  for (++at; at != ids.end() && ahead < kAheadBytes; ++at) {
    auto node = nodes_.find(*at);
    if (node == nodes_.end() || !node->second.file || node->second.size == 0) continue;
    std::uint64_t wanted = std::min(node->second.size, kFileBytes);
    ahead += wanted;
    if (node->second.warmed < wanted) next.push_back(*at);
  }
  targets_ = std::move(next);
}

bool Warmer::pathOf(std::uint64_t id, std::string& path) const {
  std::vector<const std::string*> names;
  while (id != FUSE_ROOT_ID) {
    auto found = nodes_.find(id);
    if (found == nodes_.end() || names.size() > nodes_.size()) return false;
    names.push_back(&found->second.name);
    id = found->second.parent;
  }
  path.clear();
  for (auto name = names.rbegin(); name != names.rend(); ++name) path += "/" + **name;
  return !path.empty();
}

bool Warmer::step() {
  while (!targets_.empty()) {
    auto found = nodes_.find(targets_.front());
    std::string path;
    if (found == nodes_.end() || !pathOf(found->first, path)) {
      targets_.pop_front();
      continue;
    }
    Node& node = found->second;
    std::uint64_t wanted = std::min(node.size, kFileBytes);
    if (node.warmed >= wanted) {
      targets_.pop_front();
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      if (queue_.size() >= kQueuedPieces) return false;
    }
    auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, wanted - node.warmed));
    Piece piece{found->first, node.warmed, takeBuffer()};
    // A file that cannot be read now (the image changed behind the mount) is not warmed:
    // the kernel's own read then says why.
    if (service_.readFile(path, piece.offset, piece.bytes.get(), count, piece.size) !=
            MountError::none ||
        piece.size == 0) {
      node.warmed = wanted;
      targets_.pop_front();
      continue;
    }
    node.warmed += piece.size;
    if (node.held == piece.offset) node.held += piece.size;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(piece));
    }
    wake_.notify_one();
    return true;
  }
  return false;
}

bool Warmer::storing() {
  std::lock_guard lock(mutex_);
  return busy_;
}

void Warmer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
}

void Warmer::storeLoop() {
  for (;;) {
    Piece piece;
    {
      std::unique_lock lock(mutex_);
      busy_ = false;
      // Awake a while for the next piece, which the loop decodes within microseconds; found
      // asleep, the thread would wake only after the copy had caught up with it.
      auto idleSince = std::chrono::steady_clock::now();
      while (!stopping_ && queue_.empty() &&
             std::chrono::steady_clock::now() - idleSince < kAwake) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
      }
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) {
        queue_.clear();
        return;
      }
      piece = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
    }
    fuse_bufvec store = {};
    store.count = 1;
    store.buf[0].size = piece.size;
    store.buf[0].mem = piece.bytes.get();
    store.buf[0].fd = -1;
    // A failure (the kernel forgot the entry, the folder was unmounted) only leaves the
    // kernel to ask for those bytes itself.
    (void)fuse_lowlevel_notify_store(session_, piece.node, piece.offset, &store,
                                     static_cast<fuse_buf_copy_flags>(0));
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(piece.bytes));
  }
}

std::unique_ptr<std::uint8_t[]> Warmer::takeBuffer() {
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      std::unique_ptr<std::uint8_t[]> buffer = std::move(spare_.back());
      spare_.pop_back();
      return buffer;
    }
  }
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kPieceBytes]);
}

}  // namespace

std::unique_ptr<CacheWarmer> startCacheWarming(fuse_session* session, MountService& service) {
  // The warmer learns the kernel's numbers of entries from the answers the session sends.
  fuse_custom_io io = {};
  io.writev = sendMessage;
  io.read = receiveRequest;
  if (fuse_session_custom_io(session, &io, fuse_session_fd(session)) != 0) return nullptr;
  auto warmer = std::make_unique<Warmer>(session, service);
  active = warmer.get();
  return warmer;
}

}  // namespace tarvolix::host
