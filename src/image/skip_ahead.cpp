// Skipping on a few threads: the helpers' walks through the chunks ahead, and the decoder's
// passage from one chunk to the next over them.
#include "image/skip_ahead.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace tarvolix {

namespace {

// The most bytes a group holds with its control byte: the span of a chunk's entry.
constexpr std::size_t kLongestGroup = 129;
// Chunks walked ahead of the decoder at most.
constexpr std::size_t kSlots = 8;

std::size_t lengthOf(unsigned control) {
  return control >= 128 ? 256 - control : control + 1;
}
std::size_t spanOf(unsigned control) {
  return control >= 128 ? 257 - control : 2;
}

bool eightFullLiterals(const std::uint8_t* at) {
  unsigned differ = 0;
  for (std::size_t k = 0; k < 8; ++k) differ |= at[129 * k] ^ 0x80u;
  return differ == 0;
}

bool eightFullRepeats(const std::uint8_t* at) {
  unsigned differ = 0;
  for (std::size_t k = 0; k < 8; ++k) differ |= at[2 * k] ^ 0x7Fu;
  return differ == 0;
}

enum : std::uint64_t { kWalking = 0, kWalked = 1, kRefused = 2 };
std::uint64_t tagOf(std::uint64_t chunk, std::uint64_t state) {
  return chunk << 2 | state;
}

}  // namespace

// One chunk's bytes as a helper read them and what its walk noted. Its bytes begin 129 bytes
// before the chunk; the walk goes on while a group begins before the chunk's last 129 bytes.
struct SkipAhead::Chunk {
  std::atomic<std::uint64_t> tag{UINT64_MAX};  // tagOf(chunk, state); none yet
  std::uint64_t begin = 0;                     // the file offset of bytes.bytes[0]
  PageAlignedBuffer bytes;
  std::vector<std::uint64_t> stepped;  // a bit for each byte where the walk began a group
  // Where the walk began groups (some of them), in order, with the bytes its stretch had
  // produced before each.
  struct Step {
    std::uint32_t at;
    std::uint32_t stretch;
    std::uint64_t producedBefore;
  };
  std::vector<Step> steps;
  // The walk's stretches: it begins one anew after a control byte 0, which ends the data
  // where the stream's own chain meets it. `exit` is the offset after the chunk's last group,
  // or UINT64_MAX for a stretch that met the end of the data.
  struct Stretch {
    std::uint64_t exit;
    std::uint64_t produced;
  };
  std::vector<Stretch> stretches;

  bool steppedAt(std::size_t at) const { return (stepped[at / 64] >> (at % 64)) & 1; }
};

SkipAhead::SkipAhead(ReadAtFunction readAt, void* context, std::uint64_t length, unsigned helpers,
                     std::size_t chunkSize)
    : readAt_(readAt),
      context_(context),
      length_(length),
      chunkSize_(std::max(chunkSize, 4 * kLongestGroup)),
      chunks_(length / chunkSize_) {
  if (chunks_ < kFewestChunks) helpers = 0;
  if (helpers == 0) return;
  for (std::size_t i = 0; i < kSlots; ++i) slots_.push_back(std::make_unique<Chunk>());
  decoderChunk_ = 1;
  helpers_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) {
    // Where the system gives no more threads (a limited address space), fewer help, or none.
    try {
      helpers_.emplace_back([this] { help(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

SkipAhead::~SkipAhead() {
  stopping_ = true;
  decoderChunk_ = UINT64_MAX / 2;
  changed();
  for (std::thread& helper : helpers_) helper.join();
}

ByteSource SkipAhead::source() {
  ByteSource source = callbackSource(fill, this, chunkSize_);
  source.inputSize = length_;
  if (!helpers_.empty()) source.ahead = this;
  return source;
}

int SkipAhead::fill(void* self, std::uint8_t* into, std::size_t capacity, std::size_t& got) {
  auto& ahead = *static_cast<SkipAhead*>(self);
  std::uint64_t at = ahead.readAtOffset_;
  // Up to the next chunk's start, so that a read ends where a chunk's entry begins.
  std::uint64_t boundary = (at / ahead.chunkSize_ + 1) * ahead.chunkSize_;
  std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, boundary - at));
  got = 0;
  int error = ahead.readAt_(ahead.context_, at, into, wanted, got);
  if (error != 0) return error;
  ahead.readAtOffset_ += got;
  ahead.released(at / ahead.chunkSize_ + 1);
  return 0;
}

void SkipAhead::changed() {
  // Taken and left, so that a waiter between its test and its wait cannot miss the change.
  { std::lock_guard<std::mutex> hold(lock_); }
  changed_.notify_all();
}

void SkipAhead::released(std::uint64_t chunk) {
  if (slots_.empty() || chunk <= decoderChunk_.load(std::memory_order_relaxed)) return;
  decoderChunk_.store(chunk, std::memory_order_release);
  changed();
}

void SkipAhead::help() {
  for (;;) {
    std::uint64_t index = nextToClaim_.fetch_add(1);
    if (index >= chunks_ || stopping_) return;
    // A chunk the decoder has passed is of no more use.
    if (index < decoderChunk_.load(std::memory_order_acquire)) continue;
    // Its slot is free once the decoder has passed the chunk before it there.
    for (;;) {
      std::uint64_t decoder = decoderChunk_.load(std::memory_order_acquire);
      if (stopping_) return;
      if (index < decoder + kSlots) break;
      waitUntil([&] { return decoderChunk_.load() != decoder || stopping_; });
    }
    Chunk& chunk = *slots_[index % kSlots];
    // A helper still on a chunk the decoder passed holds the slot until it is done; the slot
    // is taken under the lock, so that no two helpers take it at once.
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [&] {
        std::uint64_t tag = chunk.tag.load();
        return stopping_ || tag == UINT64_MAX || (tag & 3) != kWalking;
      });
      if (stopping_) return;
      chunk.tag.store(tagOf(index, kWalking), std::memory_order_release);
    }
    bool walked = false;
    // Short of memory, this helper leaves its chunk and the rest to the others and the decoder.
    try {
      walked = readAndWalk(chunk, index);
    } catch (const std::bad_alloc&) {
      chunk.tag.store(tagOf(index, kRefused), std::memory_order_release);
      changed();
      return;
    }
    chunk.tag.store(tagOf(index, walked ? kWalked : kRefused), std::memory_order_release);
    changed();
  }
}

bool SkipAhead::readAndWalk(Chunk& chunk, std::uint64_t index) const {
  if (chunk.bytes.size == 0) {
    chunk.stepped.resize((chunkSize_ + kLongestGroup + 63) / 64);
    chunk.bytes = pageAlignedBuffer(chunkSize_ + kLongestGroup);
  }
  chunk.begin = index * chunkSize_ - kLongestGroup;
  std::size_t size = chunkSize_ + kLongestGroup;
  std::size_t read = 0;
  while (read < size) {
    std::size_t got = 0;
    if (readAt_(context_, chunk.begin + read, chunk.bytes.bytes + read, size - read, got) != 0 ||
        got == 0) {
      return false;  // a file that shrank, or could not be read: the decoder reads it
    }
    read += got;
  }
  return walk(chunk);
}

bool SkipAhead::walk(Chunk& chunk) const {
  const std::uint8_t* bytes = chunk.bytes.bytes;
  std::fill(chunk.stepped.begin(), chunk.stepped.end(), 0);
  chunk.steps.clear();
  chunk.stretches.clear();
  // A chunk of short groups costs a step each; beyond this many the decoder walks it alone
  // as fast.
  std::size_t budget = chunkSize_ / 4;
  // A chain may begin anywhere, but one that begins on a byte inside a literal group takes
  // long to step where the stream's own chain does where the literals are full ones, as
  // incompressible data gives: there, eight full groups in a row show where one begins.
  std::size_t at = 0;
  std::size_t searched =
      chunkSize_ > 8 * 129 ? std::min<std::size_t>(2048, chunkSize_ - 8 * 129) : 0;
  for (std::size_t from = 0; from < searched; ++from) {
    if (bytes[from] == 0x80 && eightFullLiterals(bytes + from)) {
      at = from;
      break;
    }
  }
  std::uint64_t produced = 0;
  while (at < chunkSize_) {
    if (budget-- == 0) return false;
    unsigned control = bytes[at];
    if (control == 0) {
      chunk.stretches.push_back({UINT64_MAX, produced});
      produced = 0;
      ++at;
      continue;
    }
    chunk.stepped[at / 64] |= std::uint64_t{1} << (at % 64);
    chunk.steps.push_back({static_cast<std::uint32_t>(at),
                           static_cast<std::uint32_t>(chunk.stretches.size()), produced});
    // Eight full groups at once; the groups inside are not noted, as a chain that joins this
    // one there steps on to the next noted one.
    if (control == 0x80 && at + 7 * 129 < chunkSize_ && eightFullLiterals(bytes + at)) {
      at += 8 * 129;
      produced += 8 * 128;
      continue;
    }
    if (control == 0x7F && at + 14 < chunkSize_ && eightFullRepeats(bytes + at)) {
      at += 16;
      produced += 8 * 128;
      continue;
    }
    at += spanOf(control);
    produced += lengthOf(control);
  }
  chunk.stretches.push_back({chunk.begin + at, produced});
  return true;
}

bool SkipAhead::follow(const Chunk& chunk, std::uint64_t position, std::uint64_t room,
                       std::uint64_t& produced, std::uint64_t& exit) const {
  const std::uint8_t* bytes = chunk.bytes.bytes;
  std::size_t at = static_cast<std::size_t>(position - chunk.begin);
  const std::size_t from = at;
  // Beyond this the helper's chain is not met soon enough to gain from it.
  const std::size_t farthest = std::min<std::size_t>(4096, chunkSize_ / 4);
  std::uint64_t own = 0;
  while (at < chunkSize_) {
    if (chunk.steppedAt(at)) {
      auto step = std::lower_bound(
          chunk.steps.begin(), chunk.steps.end(), at,
          [](const Chunk::Step& noted, std::size_t wanted) { return noted.at < wanted; });
      const Chunk::Stretch& stretch = chunk.stretches[step->stretch];
      if (stretch.exit == UINT64_MAX) return false;  // the data ends in this chunk
      produced = own + (stretch.produced - step->producedBefore);
      exit = stretch.exit;
      if (produced <= room) return true;
      if (own > room) return false;
      // The skip ends inside the chunk: on to the last noted step before which it has
      // produced no more than it may, the rest left to the decoder.
      std::uint64_t most = step->producedBefore + (room - own);
      auto stretchEnd = std::upper_bound(
          step, chunk.steps.end(), step->stretch,
          [](std::uint32_t stretch, const Chunk::Step& noted) { return stretch < noted.stretch; });
      auto last = std::upper_bound(step, stretchEnd, most,
                                   [](std::uint64_t most, const Chunk::Step& noted) {
                                     return most < noted.producedBefore;
                                   }) -
                  1;
      produced = own + (last->producedBefore - step->producedBefore);
      exit = chunk.begin + last->at;
      return produced > 0;
    }
    if (at - from > farthest) return false;
    unsigned control = bytes[at];
    if (control == 0) return false;
    own += lengthOf(control);
    at += spanOf(control);
  }
  produced = own;
  exit = chunk.begin + at;
  return produced <= room;
}

std::uint64_t SkipAhead::pass(ByteSource& source, std::uint64_t room) {
  std::uint64_t passed = 0;
  for (;;) {
    if (source.fill == nullptr || source.error != 0) return passed;
    std::uint64_t position = source.position();
    // Only at a chunk's entry: the last 129 bytes before it and its first byte.
    std::uint64_t index = (position + kLongestGroup) / chunkSize_;
    if (index == 0 || index >= chunks_ || position > index * chunkSize_ || index == lastRefused_) {
      return passed;
    }
    Chunk& chunk = *slots_[index % kSlots];
    std::uint64_t tag = chunk.tag.load(std::memory_order_acquire);
    // A helper on it now is done sooner than a read and a walk of it here.
    while (tag == tagOf(index, kWalking)) {
      waitUntil([&] { return chunk.tag.load() != tag; });
      tag = chunk.tag.load(std::memory_order_acquire);
    }
    std::uint64_t produced = 0;
    std::uint64_t exit = 0;
    if (tag != tagOf(index, kWalked) || !follow(chunk, position, room - passed, produced, exit)) {
      lastRefused_ = index;
      return passed;
    }
    passed += produced;
    // The source goes on after the chunk, with nothing held.
    source.consumedBeforeBuffer = exit;
    source.bufferStart = source.buffer.bytes;
    source.next = source.bufferStart;
    source.end = source.bufferStart;
    readAtOffset_ = exit;
    released(index + 1);
  }
}

}  // namespace tarvolix
