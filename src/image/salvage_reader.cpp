// Reads a damaged image: records in step as the loader reads them; at a fault, the next place
// (along one chain of groups, then any compressed byte near it taken as a group's start) where
// a plausible run of records begins; then which entries the damage reached, how much of a
// damaged file is still in step, and which folders the entries after a stretch belong to.
#include "image/salvage_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

#include "image/paths.h"
#include "image/record_fields.h"
#include "image/rle.h"

namespace tarvolix {

namespace {

constexpr std::uint8_t kSignature[10] = {'C', 0, 'a', 0, 's', 0, 'i', 0, 'o', 0};
// A run of records this many named ones long (or reaching the tail) is taken as the image's.
constexpr int kRunRecords = 4;
// More Up records in a row than any path can close: the bytes are no records.
constexpr int kMostUpsInARow = 300;
// Groups before the first sign of damage that a damaged file's in-step part leaves out: the
// damage may lie a little before the place where the stream first shows it.
constexpr std::size_t kMarginGroups = 4;
// Stamps of a plausible record: zero, or between about 1942 and 2106.
constexpr FileTime kEarliestStamp = 0x0180000000000000;
constexpr FileTime kLatestStamp = 0x0240000000000000;

bool isUnpairedOrNonCharacter(const std::u16string& name, std::size_t i) {
  char16_t unit = name[i];
  if (unit == 0xFFFE || unit == 0xFFFF) return true;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    return i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    return i == 0 || name[i - 1] < 0xD800 || name[i - 1] > 0xDBFF;
  }
  return false;
}

// A decoder over the image from a checkpoint, counting the bytes it produces.
class Cursor {
 public:
  Cursor(ReadAtFunction readAt, void* context, std::uint64_t length, std::size_t bufferSize) {
    file_.readAt = readAt;
    file_.context = context;
    file_.end = length;
    bufferSize_ = bufferSize;
  }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  void start(const StreamCheckpoint& at) {
    // A search starts many trials close together: a start inside the bytes already read takes
    // them again instead of reading them anew.
    std::uint64_t buffered = static_cast<std::uint64_t>(source_.end - source_.bufferStart);
    if (source_.error == 0 && file_.error == 0 && source_.bufferStart != nullptr &&
        at.input >= source_.consumedBeforeBuffer &&
        at.input < source_.consumedBeforeBuffer + buffered) {
      source_.next = source_.bufferStart + (at.input - source_.consumedBeforeBuffer);
      decoder_ = RleDecoder{&source_};
      decoder_.remaining = at.remaining;
      decoder_.runByte = at.runByte;
      decoded_ = at.decoded;
      return;
    }
    restartAt(source_, file_, decoder_, at, bufferSize_);
    source_.inputSize = file_.end;
    decoded_ = at.decoded;
  }
  StreamCheckpoint here() const {
    return {decoded_, source_.position(), decoder_.remaining, decoder_.runByte};
  }
  std::size_t produce(std::uint8_t* into, std::size_t count) {
    std::size_t got = decoder_.produce(into, count);
    decoded_ += got;
    return got;
  }
  bool read(void* into, std::size_t count) {
    return produce(static_cast<std::uint8_t*>(into), count) == count;
  }
  bool skip(std::uint64_t count) {
    while (count > 0) {
      auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 30));
      if (produce(nullptr, piece) != piece) return false;
      count -= piece;
    }
    return true;
  }
  std::uint64_t input() const { return source_.position(); }
  std::uint64_t bytesLeft() const { return source_.bytesLeft(); }
  int error() const { return file_.error; }
  // The data ended where the file does, at a group's end: nothing was cut or left unread.
  bool endedCleanly() const {
    return decoder_.remaining == RleDecoder::kEnded && !decoder_.cutAt && file_.error == 0 &&
           source_.position() >= file_.end;
  }

 private:
  ReadAtFile file_;
  std::size_t bufferSize_ = 0;
  ByteSource source_;
  RleDecoder decoder_;
  std::uint64_t decoded_ = 0;
};

enum class Fault {
  none,
  ended,        // the data ended inside the record or where a record was due
  unknownCode,  // no record of the tree begins so
  badCount,     // a name count negative or beyond a path
  badName,      // a name no entry can have (checked only when looking for footing)
  badFields,    // attributes or stamps no entry has (the same)
  badSize,      // a negative size, or one that the rest of the image cannot hold
  pathTooLong,
};

struct Record {
  std::int32_t code = 0;
  std::u16string name;
  std::uint32_t attributes = 0;
  std::array<FileTime, 3> times = {};
  std::int32_t size = 0;
  StreamCheckpoint start;     // where its code begins
  StreamCheckpoint contents;  // a file's: where its contents begin
  bool tail = false;          // its code begins the tail
  bool knownCode = false;
  Fault fault = Fault::none;
};

bool plausibleStamp(FileTime time) {
  return time == 0 || (time >= kEarliestStamp && time <= kLatestStamp);
}

// Reads a record's head (a file's up to its contents). `strict` adds the checks of a record
// looked for past damage: a name the handheld can hold, plausible attributes and stamps.
void readHead(Cursor& cursor, Record& record, bool strict) {
  record = Record{};
  record.start = cursor.here();
  std::uint8_t bytes[24];
  if (!cursor.read(bytes, 4)) {
    record.fault = Fault::ended;
    return;
  }
  record.code = static_cast<std::int32_t>(u32At(bytes));
  auto code = static_cast<RecordCode>(record.code);
  if (code == RecordCode::registryKey || code == RecordCode::database) {
    record.tail = record.knownCode = true;
    return;
  }
  record.knownCode = code == RecordCode::up || code == RecordCode::folder ||
                     code == RecordCode::file || (code == RecordCode::start && !strict);
  if (!record.knownCode) {
    record.fault = Fault::unknownCode;
    return;
  }
  if (code == RecordCode::up) return;
  if (!cursor.read(bytes, 2)) {
    record.fault = Fault::ended;
    return;
  }
  std::int16_t count = nameCountAt(bytes);
  if (count < 0 || static_cast<std::size_t>(count) > kMaxPathUnits) {
    record.fault = Fault::badCount;
    return;
  }
  std::uint8_t planes[2 * kMaxPathUnits];
  if (!cursor.read(planes, 2 * static_cast<std::size_t>(count))) {
    record.fault = Fault::ended;
    return;
  }
  nameFromPlanes(planes, static_cast<std::size_t>(count), record.name);
  if (strict && !plausibleName(record.name, code == RecordCode::folder)) {
    record.fault = Fault::badName;
    return;
  }
  if (code != RecordCode::file) return;
  if (!cursor.read(bytes, 4)) {
    record.fault = Fault::ended;
    return;
  }
  record.attributes = u32At(bytes);
  if (!cursor.read(bytes, 24)) {
    record.fault = Fault::ended;
    return;
  }
  for (std::size_t i = 0; i < 3; ++i) record.times[i] = u64At(bytes + 8 * i);
  if (strict && ((record.attributes & 0xFFFF0000u) != 0 || !plausibleStamp(record.times[0]) ||
                 !plausibleStamp(record.times[1]) || !plausibleStamp(record.times[2]))) {
    record.fault = Fault::badFields;
    return;
  }
  if (!cursor.read(bytes, 4)) {
    record.fault = Fault::ended;
    return;
  }
  record.size = static_cast<std::int32_t>(u32At(bytes));
  // Two bytes of input decode to at most 128 bytes, and an open group to 127 more.
  std::uint64_t left = cursor.bytesLeft();
  if (record.size < 0 || (left < (std::uint64_t{1} << 40) &&
                          static_cast<std::uint64_t>(record.size) > left * 64 + 128)) {
    record.fault = Fault::badSize;
    return;
  }
  record.contents = cursor.here();
}

// The first record of a tail looked for past damage: a key with a plausible name and second
// string followed by another record of the registry, or a database's plausible name.
bool plausibleTailStart(Cursor& cursor, std::int32_t code, bool afterRecords) {
  auto readText = [&](std::u16string& text) {
    std::uint8_t count[2];
    if (!cursor.read(count, 2)) return false;
    std::int16_t units = nameCountAt(count);
    if (units < 1 || static_cast<std::size_t>(units) > kMaxRegistryUnits) return false;
    std::vector<std::uint8_t> planes(2 * static_cast<std::size_t>(units));
    if (!cursor.read(planes.data(), planes.size())) return false;
    nameFromPlanes(planes.data(), static_cast<std::size_t>(units), text);
    for (char16_t unit : text) {
      if (unit < 0x20 && unit != u'\t') return false;
    }
    return true;
  };
  std::u16string name;
  if (!readText(name)) return false;
  if (static_cast<RecordCode>(code) == RecordCode::database) return afterRecords;
  std::u16string second;
  std::uint8_t count[2];
  if (!cursor.read(count, 2)) return false;
  std::int16_t units = nameCountAt(count);
  if (units < 0 || static_cast<std::size_t>(units) > kMaxRegistryUnits) return false;
  if (!cursor.skip(2 * static_cast<std::uint64_t>(units))) return false;
  std::uint8_t next[4];
  if (!cursor.read(next, 4)) return false;
  auto nextCode = static_cast<RecordCode>(static_cast<std::int32_t>(u32At(next)));
  return nextCode == RecordCode::registryKey || nextCode == RecordCode::registrySubkey ||
         nextCode == RecordCode::registryValue || nextCode == RecordCode::database ||
         nextCode == RecordCode::table || nextCode == RecordCode::up;
}

// Whether a plausible run of records begins at `at`.
bool runBeginsAt(Cursor& cursor, const StreamCheckpoint& at) {
  cursor.start(at);
  int named = 0;
  int upsInARow = 0;
  for (;;) {
    Record record;
    readHead(cursor, record, true);
    if (record.tail) return plausibleTailStart(cursor, record.code, named > 0 || upsInARow > 0);
    if (record.fault != Fault::none) return false;
    if (static_cast<RecordCode>(record.code) == RecordCode::up) {
      if (++upsInARow > kMostUpsInARow) return false;
      continue;
    }
    upsInARow = 0;
    if (static_cast<RecordCode>(record.code) == RecordCode::file &&
        !cursor.skip(static_cast<std::uint64_t>(record.size))) {
      return false;
    }
    if (++named >= kRunRecords) return true;
  }
}

// The first bytes a record looked for could begin with: a code of the tree or the tail, and
// for a named record a count that fits.
bool mayBeginRecord(const std::uint8_t* bytes, std::size_t available) {
  if (available < 4) return false;
  auto code = static_cast<RecordCode>(static_cast<std::int32_t>(u32At(bytes)));
  if (code == RecordCode::up) {
    if (available < 8) return true;
    auto next = static_cast<RecordCode>(static_cast<std::int32_t>(u32At(bytes + 4)));
    return next == RecordCode::up || next == RecordCode::folder || next == RecordCode::file ||
           next == RecordCode::registryKey || next == RecordCode::database;
  }
  bool tail = code == RecordCode::registryKey || code == RecordCode::database;
  if (code != RecordCode::folder && code != RecordCode::file && !tail) return false;
  if (available < 6) return true;
  auto count = static_cast<std::int16_t>(u16At(bytes + 4));
  return count >= 1 &&
         static_cast<std::size_t>(count) <= (tail ? kMaxRegistryUnits : kMaxPathUnits);
}

bool mayBeginCode(std::uint8_t byte) {
  return byte == 0x00 || byte == 0x01 || byte == 0xFF;
}

// Whether any of eight bytes is 00, 01 or FF, which a record's code could begin with: each
// byte plus one (without carries) is then below 3.
bool mayHoldCode(const std::uint8_t* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  std::uint64_t plusOne = ((word & ~kHigh) + kOnes) ^ (word & kHigh);
  return ((plusOne - 3 * kOnes) & ~plusOne & kHigh) != 0;
}

// Whether a record could begin at any of the first five of eight bytes: a named record's code
// ends with two zero bytes (its third and fourth), an Up record's is four FF bytes. Both need
// two equal bytes side by side, 00 or FF, among the eight.
bool mayHoldRecordStart(const std::uint8_t* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  auto anyZero = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHigh) != 0; };
  // A byte of these is zero where that byte and the one after it are (or at the last byte).
  std::uint64_t zeros = word | (word >> 8);
  std::uint64_t ones = ~word | (~word >> 8);
  return anyZero(zeros) || anyZero(ones);
}

// The compressed bytes of the image, a window at a time, with the offsets in it at which a
// record could begin if a literal group held it, found as far as a search asks.
class Window {
 public:
  // `firstSize`: what the first window holds, enough for the bytes a search looks at.
  Window(ReadAtFunction readAt, void* context, std::uint64_t length, std::size_t firstSize)
      : readAt_(readAt), context_(context), length_(length), firstSize_(firstSize) {}

  // Makes [at, at + span) available (less at the end of the file); false on a read error.
  bool cover(std::uint64_t at, std::size_t span) {
    std::uint64_t want = std::min<std::uint64_t>(at + span, length_);
    if (at >= start_ && want <= start_ + held_) return true;
    // A search that goes on far reads ever larger windows, each once.
    size_ = std::min(size_ == 0 ? std::max(firstSize_, span) : size_ * 2, kSize);
    if (capacity_ < size_) {
      bytes_.reset(new std::uint8_t[size_]);
      capacity_ = size_;
    }
    std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(size_, length_ - at));
    std::size_t done = 0;
    while (done < size) {
      std::size_t got = 0;
      if (readAt_(context_, at + done, bytes_.get() + done, size - done, got) != 0) return false;
      if (got == 0) break;
      done += got;
    }
    held_ = done;
    start_ = at;
    starts_.clear();
    scanned_ = 0;
    next_ = 0;
    return true;
  }
  // The bytes from `at` (covered) up to the window's end.
  const std::uint8_t* at(std::uint64_t offset) const { return bytes_.get() + (offset - start_); }
  std::size_t availableFrom(std::uint64_t offset) const {
    return static_cast<std::size_t>(start_ + held_ - offset);
  }
  // The first offset in [offset, limit) where a record could begin (its code and count in the
  // window; the caller tries the last bytes of a group itself), or `limit`. A search asks for
  // ever later offsets: each answer goes on from the last, and the bytes are looked at once.
  std::uint64_t nextStart(std::uint64_t offset, std::uint64_t limit) {
    auto from = static_cast<std::size_t>(offset - start_);
    auto to = static_cast<std::size_t>(std::min<std::uint64_t>(limit - start_, held_));
    if (next_ > 0 && starts_[next_ - 1] >= from) {
      next_ = static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), from) -
                                       starts_.begin());
    }
    for (;;) {
      while (next_ < starts_.size() && starts_[next_] < from) ++next_;
      if (next_ < starts_.size()) return starts_[next_] < to ? start_ + starts_[next_] : limit;
      if (scanned_ >= to) return limit;
      scan(to);
    }
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 18;

  // Notes the starts from scanned_ on, up to `to` or the first one found. Eight bytes at a
  // time where none could begin a code, five where none could begin a record.
  void scan(std::size_t to) {
    const std::uint8_t* bytes = bytes_.get();
    std::size_t i = scanned_;
    std::size_t found = starts_.size();
    while (i < to && starts_.size() == found) {
      if (i + 6 > held_) {
        i = to;
        break;
      }
      if (i + 8 <= held_ && !mayHoldCode(bytes + i)) {
        i += 8;
      } else if (i + 8 <= held_ && !mayHoldRecordStart(bytes + i)) {
        i += 5;
      } else {
        if (mayBeginRecord(bytes + i, held_ - i)) starts_.push_back(i);
        ++i;
      }
    }
    scanned_ = i;
  }

  ReadAtFunction readAt_;
  void* context_;
  std::uint64_t length_;
  std::size_t firstSize_;
  std::size_t size_ = 0;
  std::uint64_t start_ = 0;
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t held_ = 0;
  std::vector<std::size_t> starts_;
  std::size_t scanned_ = 0;  // the starts before it are in starts_
  std::size_t next_ = 0;     // the index in starts_ of the last answer
};

struct Footing {
  StreamCheckpoint at;      // where the first record of the run begins
  std::uint64_t group = 0;  // the file offset of the group holding its first byte
};

// How far before the place where a damaged file's contents first break the encoder's rules the
// search for the records after it begins. Damage shows within a few groups, and a stream read
// out of step across a record's head meets a control byte 0 or 1 there (its code and count
// hold such bytes), so the first record after the damage lies well after this.
constexpr std::uint64_t kBeforeBroken = std::uint64_t{1} << 14;
// The bytes before the chain's footing in which every start is tried.
constexpr std::uint64_t kEveryStartSpan = std::uint64_t{1} << 13;

// How the groups searched follow each other.
enum class Groups {
  everyStart,  // each compressed byte is taken as a group's start
  chain,       // one chain: each group starts where the one before ends (after a control byte
               // of zero, which ends the data, the next byte)
};

// Takes groups in [from, end) as `groups` says, and each byte a group decodes to as a record's
// start, up to the first plausible run of records. A group costs the same whatever it decodes
// to: a record can begin only at a byte that could begin a code, inside a literal (found in
// the window's list) or in a group's last bytes, and a run of FF bytes is tried once, at the
// alignments that end its Up records where the run ends.
std::optional<Footing> searchGroups(ReadAtFunction readAt, void* context, std::uint64_t length,
                                    std::uint64_t from, std::uint64_t end, Groups groups,
                                    std::uint64_t notBefore, Cursor& trial, int& readError) {
  // A group's last bytes decode on into the groups after it: the window holds a little more.
  Window window(readAt, context, length,
                static_cast<std::size_t>(std::min<std::uint64_t>(end - from, 1u << 13)) + 1024);
  // The last bytes of one group and the first decoded bytes of the groups after it.
  std::uint8_t decoded[8 + 16];
  auto tryAt = [&](const StreamCheckpoint& candidate, std::uint64_t z) -> std::optional<Footing> {
    if (candidate.input < notBefore) return std::nullopt;
    if (runBeginsAt(trial, candidate)) return Footing{candidate, z};
    if (trial.error() != 0) readError = trial.error();
    return std::nullopt;
  };
  std::uint64_t step = 1;
  for (std::uint64_t z = from; z < end && readError == 0; z += step) {
    if (!window.cover(z, 512)) {
      readError = EIO;
      return std::nullopt;
    }
    const std::uint8_t* bytes = window.at(z);
    std::size_t available = window.availableFrom(z);
    std::uint8_t control = bytes[0];
    if (groups == Groups::chain) step = control == 0 ? 1 : control >= 128 ? 257u - control : 2;
    if (control == 0) continue;
    bool literal = control >= 128;
    std::size_t groupLength;
    std::size_t used;
    if (literal) {
      groupLength = std::min<std::size_t>(256u - control, available - 1);
      used = 1 + groupLength;
      if (groupLength == 0) continue;
    } else {
      if (available < 2) continue;
      groupLength = static_cast<std::size_t>(control) + 1;
      used = 2;
      if (!mayBeginCode(bytes[1])) continue;
    }
    auto checkpointAt = [&](std::size_t s) {
      StreamCheckpoint candidate;
      if (literal) {
        candidate.input = z + 1 + s;
        candidate.remaining = static_cast<std::int32_t>(groupLength - s);
      } else {
        candidate.input = z + 2;
        candidate.remaining = -static_cast<std::int32_t>(groupLength - s);
        candidate.runByte = bytes[1];
      }
      return candidate;
    };
    // The starts whose code and count lie inside a literal group.
    std::size_t inside = 0;  // starts below this are tried already
    if (literal && groupLength >= 6) {
      inside = groupLength - 5;
      for (std::uint64_t q = window.nextStart(z + 1, z + 1 + inside); q < z + 1 + inside;
           q = window.nextStart(q + 1, z + 1 + inside)) {
        if (auto footing = tryAt(checkpointAt(static_cast<std::size_t>(q - z - 1)), z))
          return footing;
      }
    }
    if (!literal && bytes[1] == 0xFF) {
      // Every start inside a run of FF bytes is an Up record: the first four, whose Up records
      // lead on to what follows in every alignment; a run longer than the group is tried at
      // its last group.
      std::uint8_t next = used < available ? bytes[used] : 0;
      bool runGoesOn = used + 1 < available && next != 0 && next < 128 && bytes[used + 1] == 0xFF;
      if (runGoesOn) continue;
      for (std::size_t s = 0; s < 4 && s + 4 <= groupLength; ++s) {
        if (auto footing = tryAt(checkpointAt(s), z)) return footing;
      }
      inside = groupLength >= 4 ? groupLength - 3 : 0;
    } else if (!literal) {
      // A repeat of 00 or 01: a named record's code (00 0N 00 00, or 01 01 00 00) can begin
      // only in its last byte, or for 01 in its last two, and goes on with the first byte the
      // next group decodes to.
      bool zeros = bytes[1] == 0;
      std::size_t tries = zeros ? 1 : 2;
      inside = groupLength > tries ? groupLength - tries : 0;
      int following = used + 1 < available && bytes[used] != 0 ? bytes[used + 1] : -1;
      if (zeros ? following < 1 || following > 3 : following != 0 && following != 1) continue;
    }
    // The last starts of the group, whose record begins in it and goes on in the next groups.
    std::size_t tailFrom = std::max(inside, groupLength >= 8 ? groupLength - 8 : 0);
    if (literal) {
      bool mayBegin = false;
      for (std::size_t s = tailFrom; s < groupLength && !mayBegin; ++s) {
        mayBegin = mayBeginCode(bytes[1 + s]);
      }
      if (!mayBegin) continue;  // no record begins in the group's last bytes
    }
    std::size_t filled = 0;
    for (std::size_t s = tailFrom; s < groupLength; ++s) {
      decoded[filled++] = literal ? bytes[1 + s] : bytes[1];
    }
    std::size_t next = used;
    while (filled < sizeof decoded && next < available) {
      std::uint8_t c = bytes[next];
      if (c == 0) break;
      if (c >= 128) {
        std::size_t n = std::min<std::size_t>(
            {static_cast<std::size_t>(256u - c), available - next - 1, sizeof decoded - filled});
        std::memcpy(decoded + filled, bytes + next + 1, n);
        filled += n;
        next += 1 + (256u - c);
      } else {
        if (next + 1 >= available) break;
        std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(c) + 1, sizeof decoded - filled);
        std::memset(decoded + filled, bytes[next + 1], n);
        filled += n;
        next += 2;
      }
    }
    for (std::size_t s = std::max(inside, tailFrom); s < groupLength; ++s) {
      std::size_t i = s - tailFrom;
      if (!mayBeginCode(decoded[i]) || !mayBeginRecord(decoded + i, filled - i)) continue;
      if (auto footing = tryAt(checkpointAt(s), z)) return footing;
    }
  }
  return std::nullopt;
}

// The first plausible run of records from `from` on; its checkpoint has no decoded offset of
// its own (the caller counts on). The decoding of one chain of groups from `from` is in step
// up to the damage, out of step through it, and meets the image's own groups again within a
// few groups after it: the chain is followed to where it finds footing, and then every start
// is tried in the bytes before that place (or after `from` when the chain found none), where
// it may have passed over the first record the damage left while out of step. Each stretch
// thus costs a decoding of the bytes up to the footing and a bounded search near it.
std::optional<Footing> findFooting(ReadAtFunction readAt, void* context, std::uint64_t length,
                                   std::uint64_t from, std::uint64_t notBefore, Cursor& trial,
                                   int& readError) {
  std::optional<Footing> chained = searchGroups(readAt, context, length, from, length,
                                                Groups::chain, notBefore, trial, readError);
  if (readError != 0) return std::nullopt;
  std::uint64_t end = chained ? chained->group : std::min(length, from + kEveryStartSpan);
  std::uint64_t begin = chained && end > from + kEveryStartSpan ? end - kEveryStartSpan : from;
  if (begin >= end) return chained;
  std::optional<Footing> earlier = searchGroups(readAt, context, length, begin, end,
                                                Groups::everyStart, notBefore, trial, readError);
  if (readError != 0) return std::nullopt;
  if (earlier && (!chained || earlier->at.input < chained->at.input)) return earlier;
  return chained;
}

// How much of a damaged file's contents is in step, walking the groups from `contents`: up
// to the first place where the stream breaks a rule the format's encoder keeps (less a margin
// of groups), or all of it up to `footing` when the walk passes through that very checkpoint.
struct InStep {
  std::uint64_t bytes = 0;
  bool throughFooting = false;
  // The file offset of the group at which the walk found the rules broken; unset when it
  // walked all it was to walk (or met the footing).
  std::optional<std::uint64_t> brokenAt;
};

// Whether three equal bytes follow each other in `bytes` (`count` of them): eight starts at a
// time, a byte compared with the next and the one after.
bool holdsThreeEqual(const std::uint8_t* bytes, std::size_t count) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 10 <= count; i += 8) {
    std::uint64_t a, b, c;
    std::memcpy(&a, bytes + i, 8);
    std::memcpy(&b, bytes + i + 1, 8);
    std::memcpy(&c, bytes + i + 2, 8);
    std::uint64_t differ = (a ^ b) | (b ^ c);  // a zero byte where three equal bytes begin
    if (((differ - kOnes) & ~differ & kHigh) != 0) return true;
  }
  for (; i + 3 <= count; ++i) {
    if (bytes[i] == bytes[i + 1] && bytes[i + 1] == bytes[i + 2]) return true;
  }
  return false;
}

// `locating`: only where the rules break, also after contents that begin inside a group, whose
// length the walk cannot know (it is not taken for a short one).
InStep bytesInStep(ReadAtFunction readAt, void* context, std::uint64_t length,
                   const StreamCheckpoint& contents, std::uint64_t size,
                   const std::optional<Footing>& footing, bool locating = false) {
  InStep result;
  ReadAtFile file{readAt, context, contents.input, length};
  ByteSource source = callbackSource(fillFromReadAt, &file, 1 << 16);
  source.consumedBeforeBuffer = contents.input;
  source.inputSize = length;
  std::uint64_t decoded = 0;
  std::uint64_t limit = footing ? std::max<std::uint64_t>(size, UINT64_MAX / 2) : size;
  std::vector<std::uint64_t> groupStarts;  // the decoded offsets of the last groups' starts
  auto noteGroup = [&] {
    groupStarts.push_back(decoded);
    if (groupStarts.size() > kMarginGroups + 1) groupStarts.erase(groupStarts.begin());
  };
  auto beforeDamage = [&] { return groupStarts.empty() ? 0 : groupStarts.front(); };
  // Whether the footing's checkpoint lies in the group now being walked.
  auto meetsFooting = [&](std::uint64_t input, std::int32_t remaining, std::uint8_t runByte,
                          std::uint64_t groupDecoded, std::uint64_t groupSize) {
    if (!footing) return false;
    const StreamCheckpoint& at = footing->at;
    if (remaining > 0 && at.remaining > 0) {
      // a literal whose next byte is at `input`, `remaining` bytes of it left
      if (at.input < input || at.input >= input + static_cast<std::uint64_t>(remaining)) {
        return false;
      }
      if (at.input + static_cast<std::uint64_t>(at.remaining) !=
          input + static_cast<std::uint64_t>(remaining)) {
        return false;
      }
      result.bytes =
          groupDecoded + (groupSize - static_cast<std::uint64_t>(remaining)) + (at.input - input);
      return true;
    }
    if (remaining < 0 && at.remaining < 0 && at.input == input && at.runByte == runByte &&
        -at.remaining <= -remaining) {
      result.bytes = groupDecoded + (groupSize - static_cast<std::uint64_t>(-remaining)) +
                     static_cast<std::uint64_t>(at.remaining - remaining);
      return true;
    }
    return false;
  };
  std::int32_t remaining = contents.remaining;
  std::uint8_t runByte = contents.runByte;
  bool lastWasShortLiteral = false;
  bool lastWasShortRepeat = false;
  std::uint8_t lastByte = 0;
  bool first = true;
  std::uint64_t groupAt = contents.input;
  while (decoded < limit) {
    std::uint64_t input = source.position();
    groupAt = input;
    if (footing && remaining == 0 && footing->at.remaining == 0 && footing->at.input == input) {
      result.bytes = decoded;
      result.throughFooting = true;
      return result;
    }
    if (footing && input > footing->at.input + 130) break;
    std::uint64_t groupSize = 0;
    if (remaining == 0) {
      int control = source.get();
      if (control <= 0) break;  // the data ends, or an end-of-data control the encoder never writes
      noteGroup();
      if (control == 1) break;  // a repeat of two, which the encoder never forms
      if (control >= 128) {
        remaining = 256 - control;
        if (lastWasShortLiteral) break;
        if (lastWasShortRepeat && source.next != source.end && *source.next == lastByte) break;
      } else {
        int value = source.get();
        if (value < 0) break;
        runByte = static_cast<std::uint8_t>(value);
        remaining = -1 - control;
        if (lastWasShortRepeat && runByte == lastByte) break;
        if (lastWasShortLiteral && runByte == lastByte) break;
      }
      input = source.position();
    } else if (!first) {
      break;
    }
    first = false;
    groupSize = static_cast<std::uint64_t>(remaining > 0 ? remaining : -remaining);
    if (meetsFooting(input, remaining, runByte, decoded, groupSize)) {
      result.throughFooting = true;
      return result;
    }
    if (remaining < 0) {
      decoded += groupSize;
      lastWasShortRepeat = groupSize < 128;
      lastWasShortLiteral = false;
      lastByte = runByte;
    } else {
      // Three equal bytes in a row would have been a repeat.
      std::uint8_t previous[2] = {static_cast<std::uint8_t>(lastByte ^ 1), lastByte};
      bool triple = false;
      std::uint64_t taken = 0;
      while (taken < groupSize) {
        if (source.next == source.end && !source.refill()) break;
        // The group's bytes that the buffer holds, looked at where they lie.
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(
            groupSize - taken, static_cast<std::uint64_t>(source.end - source.next)));
        const std::uint8_t* piece = source.next;
        std::size_t head = std::min<std::size_t>(n, 2);  // those that end a three with earlier ones
        for (std::size_t i = 0; i < head; ++i) {
          std::uint8_t b = piece[i];
          triple |= b == previous[0] && b == previous[1];
          previous[0] = previous[1];
          previous[1] = b;
        }
        if (n > 2) {
          triple |= holdsThreeEqual(piece, n);
          previous[0] = piece[n - 2];
          previous[1] = piece[n - 1];
        }
        source.next += n;
        taken += n;
      }
      decoded += taken;
      if (taken < groupSize || triple) break;
      lastWasShortLiteral = groupSize < 128;
      lastWasShortRepeat = false;
      lastByte = previous[1];
    }
    if (locating && groupAt == contents.input && contents.remaining != 0) {
      lastWasShortLiteral = lastWasShortRepeat = false;
    }
    remaining = 0;
  }
  if (decoded < limit) result.brokenAt = groupAt;
  result.bytes = std::min<std::uint64_t>(beforeDamage(), size);
  return result;
}

// Where the path of the entries read lies: below a folder known from the start of the image,
// or below one whose record the damage took.
struct Anchor {
  std::optional<std::size_t> upFrom;  // the anchor an Up record left
  std::uint64_t foundAt = 0;
  std::size_t segment = 0;
  std::optional<std::u16string> path;  // resolved: the absolute path it stands for
};

struct Placed {
  std::size_t anchor = 0;
  std::u16string relative;  // from the anchor's path
};

struct Segment {
  std::size_t startAnchor = 0;
  std::size_t endAnchor = 0;  // at its end
  std::u16string endRelative;
  std::size_t leadingUps = 0;  // Up records before its first named record
  bool reachedTail = false;
  std::size_t firstEntry = 0;
};

struct Salvager {
  ReadAtFunction readAt;
  void* context;
  std::uint64_t length;
  SalvageResult& result;
  Cursor main{readAt, context, length, std::size_t{1} << 18};
  Cursor trial{readAt, context, length, std::size_t{1} << 12};
  std::vector<Anchor> anchors{Anchor{}};
  std::vector<Placed> placed;
  std::vector<Segment> segments{Segment{}};
  std::size_t anchor = 0;
  std::u16string relative;
  bool namedInSegment = false;
  // The last file, whose end the next named record (or the tail) confirms. Up records alone
  // do not: a run of FF bytes that damage left reads as Up records wherever it lies.
  std::optional<std::size_t> pending;
  bool upsAfterPending = false;
  // Where reading stood before those Up records, to go back to when they prove to be damage.
  std::size_t anchorBeforeUps = 0;
  std::u16string relativeBeforeUps;

  bool full() const { return result.entries.size() >= kMaxSalvagedEntries; }

  void addEntry(const Record& record, RecordCode type, std::u16string path, bool damaged) {
    SalvagedEntry entry;
    entry.type = type;
    entry.path = std::move(path);
    entry.attributes = record.attributes;
    entry.times = record.times;
    entry.size = type == RecordCode::file ? record.size : 0;
    entry.contents = record.contents;
    entry.recordAt = record.start.input;
    entry.damaged = damaged;
    result.entries.push_back(std::move(entry));
    placed.push_back(Placed{anchor, relative});
  }

  // A record read in step takes its place in the tree.
  bool place(const Record& record) {
    auto code = static_cast<RecordCode>(record.code);
    if (code == RecordCode::up) {
      if (!relative.empty()) {
        stripLastComponent(relative);
      } else if (anchor != 0) {
        Anchor up;
        up.upFrom = anchor;
        up.foundAt = record.start.input;
        up.segment = segments.size() - 1;
        anchors.push_back(up);
        anchor = anchors.size() - 1;
      }
      if (!namedInSegment) ++segments.back().leadingUps;
      return true;
    }
    if (code == RecordCode::start) return true;
    namedInSegment = true;
    if (full()) return true;
    if (code == RecordCode::folder) {
      std::u16string path = relative + record.name;
      if (record.name.empty() || record.name.back() != u'\\') path += u'\\';
      if (path.size() > kMaxPathUnits) return false;
      relative = path;
      addEntry(record, code, path, false);
      placed.back().relative = relative;
      return true;
    }
    std::u16string path = relative + record.name;
    if (path.size() > kMaxPathUnits) return false;
    addEntry(record, code, path, false);
    placed.back().relative = path;
    pending = result.entries.size() - 1;
    upsAfterPending = false;
    return true;
  }

  void confirmPending() {
    if (!pending) return;
    SalvagedEntry& entry = result.entries[*pending];
    entry.recovered = static_cast<std::uint64_t>(entry.size);
    pending.reset();
  }

  void readTail(const Record& record) {
    confirmPending();
    segments.back().reachedTail = true;
    segments.back().endAnchor = anchor;
    segments.back().endRelative = relative;
    result.tail.found = true;
    result.tail.at = record.start;
    main.skip(UINT64_MAX / 2);
    result.tail.length = main.here().decoded - record.start.decoded;
    result.tail.whole = main.endedCleanly();
    if (!result.tail.whole) {
      SalvagedStretch stretch;
      stretch.start = main.input();
      stretch.end = length;
      stretch.tail = true;
      result.stretches.push_back(stretch);
    }
  }

  // Phase one of finding footing: the record at `at` alone was damaged, in step, so that one
  // of the lengths its head allows leads to a plausible run. Returns that run's checkpoint and
  // the record as it was read.
  std::optional<StreamCheckpoint> bridge(const StreamCheckpoint& at, Record& damaged) {
    trial.start(at);
    std::uint8_t bytes[38];
    if (!trial.read(bytes, 6)) return std::nullopt;
    // Any four bytes pass for an Up record whose code was hit, also those of a stream that
    // runs four bytes late: only a code still mostly FF bytes speaks for the record before.
    int codeBytesFF = 0;
    for (std::size_t i = 0; i < 4; ++i) codeBytesFF += bytes[i] == 0xFF ? 1 : 0;
    std::vector<std::uint64_t> lengths = {4};  // an Up record
    std::int16_t count = nameCountAt(bytes + 4);
    std::u16string name;
    std::int32_t size = -1;
    std::uint32_t attributes = 0;
    std::array<FileTime, 3> times = {};
    if (count >= 0 && static_cast<std::size_t>(count) <= kMaxPathUnits) {
      std::vector<std::uint8_t> planes(2 * static_cast<std::size_t>(count));
      if (trial.read(planes.data(), planes.size())) {
        nameFromPlanes(planes.data(), static_cast<std::size_t>(count), name);
        lengths.push_back(6 + planes.size());  // a folder
        if (trial.read(bytes, 32)) {
          attributes = u32At(bytes);
          for (std::size_t i = 0; i < 3; ++i) times[i] = u64At(bytes + 4 + 8 * i);
          size = static_cast<std::int32_t>(u32At(bytes + 28));
          if (size >= 0) lengths.push_back(38 + planes.size() + static_cast<std::uint64_t>(size));
        }
      }
    }
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      trial.start(at);
      if (!trial.skip(lengths[i])) continue;
      StreamCheckpoint next = trial.here();
      if (!runBeginsAt(trial, next)) continue;
      damaged = Record{};
      damaged.start = at;
      damaged.code = i == 0 ? -1 : i == 1 ? 0x100 : 0x101;
      damaged.name = name;
      damaged.attributes = attributes;
      damaged.times = times;
      damaged.size = i == 2 ? size : 0;
      damaged.knownCode = i != 0 || codeBytesFF >= 2;
      if (i == 2) {
        trial.start(at);
        trial.skip(38 + 2 * static_cast<std::uint64_t>(count));
        damaged.contents = trial.here();
      }
      return next;
    }
    return std::nullopt;
  }

  // A fault at `faulty` (the record after the pending file, or the pending file's own
  // contents when `inContents`): finds footing again and says what the stretch took. Returns
  // false when no footing was found.
  bool recover(const Record& faulty, bool inContents) {
    SalvagedStretch stretch;
    // A record with a known code that faults right after a file was hit itself, the file
    // before it read in step; after Up records the code may as well be the damage's.
    bool trusted = !inContents && ((faulty.knownCode && !upsAfterPending) || !pending);
    Record damaged;
    std::optional<StreamCheckpoint> bridged;
    if (!inContents && !faulty.knownCode) {
      bridged = bridge(faulty.start, damaged);
      if (bridged) trusted = damaged.knownCode;
    }
    if (trusted) {
      confirmPending();
    } else if (pending && upsAfterPending) {
      anchor = anchorBeforeUps;
      relative = relativeBeforeUps;
    }
    std::optional<Footing> footing;
    // Where the last file's contents first break the encoder's rules, up to its size.
    std::optional<InStep> unbroken;
    if (bridged) {
      footing = Footing{*bridged, bridged->input};
    } else {
      std::uint64_t from = faulty.start.input;
      std::uint64_t notBefore = from;
      if (inContents || !trusted) {
        // The damage may lie anywhere in the last file's contents, but not before the place
        // where they first break the encoder's rules, nor much after it: the records after it
        // are looked for from a little before that place (from the contents' start when they
        // keep the rules to their end).
        const SalvagedEntry& entry = result.entries[*pending];
        unbroken = bytesInStep(readAt, context, length, entry.contents,
                               static_cast<std::uint64_t>(entry.size), std::nullopt, true);
        notBefore = entry.contents.input;
        from = notBefore;
        if (unbroken->brokenAt && *unbroken->brokenAt > from + kBeforeBroken) {
          from = *unbroken->brokenAt - kBeforeBroken;
        }
      }
      from = from > kHeaderSize + 130 ? from - 130 : kHeaderSize;
      int readError = 0;
      footing = findFooting(readAt, context, length, from, notBefore, trial, readError);
      if (readError != 0) result.readError = readError;
    }
    stretch.start = faulty.start.input;
    if (pending) {
      SalvagedEntry& entry = result.entries[*pending];
      InStep inStep = bytesInStep(readAt, context, length, entry.contents,
                                  static_cast<std::uint64_t>(entry.size), footing);
      entry.damaged = true;
      entry.recovered = inStep.bytes;
      entry.sizeUnknown = inStep.throughFooting;
      stretch.start = entry.contents.input;
      stretch.entries.push_back(*pending);
      pending.reset();
    }
    stretch.end = std::max(stretch.start, footing ? footing->group : length);
    stretch.resumed = footing.has_value();
    if (bridged) {
      // The one damaged record: an Up is taken, a folder opens under the name read, a file is
      // kept under a name that says so.
      auto code = static_cast<RecordCode>(damaged.code);
      if (code == RecordCode::up) {
        place(damaged);
      } else if (code == RecordCode::folder && !plausibleName(damaged.name, true)) {
        bridged.reset();  // what follows lies in a folder of unknown name
      } else if (code == RecordCode::folder) {
        place(damaged);
        result.entries.back().damaged = true;
        stretch.entries.push_back(result.entries.size() - 1);
      } else if (!full() && plausibleName(damaged.name, false)) {
        std::u16string path = relative + damaged.name;
        if (path.size() <= kMaxPathUnits) {
          addEntry(damaged, RecordCode::file, path, true);
          placed.back().relative = path;
          result.entries.back().recovered = static_cast<std::uint64_t>(damaged.size);
          stretch.entries.push_back(result.entries.size() - 1);
        }
      }
    }
    result.stretches.push_back(stretch);
    if (!footing) return false;
    StreamCheckpoint at = footing->at;
    at.decoded = 0;
    main.start(at);
    if (!bridged) {
      // Where the records go on is a folder of its own until the end shows which it is.
      segments.back().endAnchor = anchor;
      segments.back().endRelative = relative;
      Segment segment;
      Anchor start;
      start.foundAt = footing->group;
      start.segment = segments.size();
      anchors.push_back(start);
      anchor = anchors.size() - 1;
      relative.clear();
      segment.startAnchor = anchor;
      segment.firstEntry = result.entries.size();
      segments.push_back(segment);
      namedInSegment = false;
    }
    return true;
  }

  void run() {
    result.imageLength = length;
    std::size_t got = 0;
    std::size_t done = 0;
    while (done < kHeaderSize && done < length) {
      if (int error = readAt(context, done, result.header.data() + done, kHeaderSize - done, got)) {
        result.readError = error;
        return;
      }
      if (got == 0) break;
      done += got;
    }
    result.signature =
        done >= kSignatureOffset + sizeof kSignature &&
        std::memcmp(result.header.data() + kSignatureOffset, kSignature, sizeof kSignature) == 0;
    if (length <= kHeaderSize) return;
    main.start(StreamCheckpoint{0, kHeaderSize, 0, 0});
    for (;;) {
      Record record;
      readHead(main, record, false);
      if (main.error() != 0) {
        result.readError = main.error();
        break;
      }
      if (record.tail) {
        readTail(record);
        break;
      }
      if (record.fault != Fault::none) {
        // The image ends where a record is due, at a group's end: nothing more to find.
        if (record.fault == Fault::ended && main.endedCleanly() && record.start.input >= length) {
          confirmPending();
          SalvagedStretch stretch;
          stretch.start = stretch.end = length;
          stretch.tail = true;
          result.stretches.push_back(stretch);
          break;
        }
        if (!recover(record, false)) break;
        continue;
      }
      if (static_cast<RecordCode>(record.code) == RecordCode::up && pending) {
        if (!upsAfterPending) {
          anchorBeforeUps = anchor;
          relativeBeforeUps = relative;
        }
        upsAfterPending = true;
      } else {
        confirmPending();
      }
      if (!place(record)) {
        Record tooLong = record;
        tooLong.fault = Fault::pathTooLong;
        if (!recover(tooLong, false)) break;
        continue;
      }
      if (static_cast<RecordCode>(record.code) == RecordCode::file) {
        if (!main.skip(static_cast<std::uint64_t>(record.size))) {
          if (main.error() != 0) {
            result.readError = main.error();
            break;
          }
          // An image cut short inside these contents: what precedes the cut is in step.
          if (main.endedCleanly() || main.input() >= length) {
            SalvagedEntry& entry = result.entries.back();
            entry.damaged = true;
            entry.recovered = main.here().decoded - record.contents.decoded;
            pending.reset();
            SalvagedStretch stretch;
            stretch.start = main.input();
            stretch.end = length;
            stretch.entries.push_back(result.entries.size() - 1);
            stretch.tail = true;
            result.stretches.push_back(stretch);
            break;
          }
          if (!recover(record, true)) break;
        }
      }
    }
    if (!segments.back().reachedTail) {
      segments.back().endAnchor = anchor;
      segments.back().endRelative = relative;
    }
    resolve();
  }

  // Which folder each anchor stands for. The first is the image's root level. A segment that
  // ends at the tail closes every folder there: its anchors' depths follow, and where its
  // start lies as deep as the folder reading left before the damage, it is taken to go on in
  // that folder (the leading Up records that a run of FF bytes may have added allowed for).
  // A depth of one is the root wherever it is.
  void resolve() {
    anchors[0].path = u"";
    auto depthOf = [](const std::u16string& path) {
      return static_cast<std::size_t>(std::count(path.begin(), path.end(), u'\\'));
    };
    for (std::size_t k = 1; k < segments.size(); ++k) {
      Segment& segment = segments[k];
      if (!segment.reachedTail || !segment.endRelative.empty()) continue;
      // The chain of anchors from the segment's start to its end, by Up records.
      std::vector<std::size_t> chain;
      for (std::size_t a = segment.endAnchor;; a = *anchors[a].upFrom) {
        chain.push_back(a);
        if (a == segment.startAnchor || !anchors[a].upFrom) break;
      }
      if (chain.back() != segment.startAnchor) continue;
      // chain[j] lies j folders deep.
      // The folder reading left before the damage: the end of the last segment known.
      std::optional<std::u16string> left;
      for (std::size_t j = k; j-- > 0;) {
        const Segment& before = segments[j];
        if (anchors[before.endAnchor].path) {
          left = *anchors[before.endAnchor].path + before.endRelative;
          break;
        }
      }
      std::size_t startDepth = chain.size() - 1;
      if (left) {
        for (std::size_t drop = 0; drop <= segment.leadingUps && drop <= startDepth; ++drop) {
          if (startDepth - drop == depthOf(*left)) {
            std::u16string path = *left;
            for (std::size_t j = startDepth - drop + 1; j-- > 0;) {
              anchors[chain[j]].path = path;
              stripLastComponent(path);
            }
            break;
          }
        }
      }
      if (startDepth >= 1 && !anchors[chain[1]].path) anchors[chain[1]].path = u"\\";
      if (!anchors[chain[0]].path) anchors[chain[0]].path = u"";
    }
    for (std::size_t a = 1; a < anchors.size(); ++a) {
      if (!anchors[a].path && anchors[a].upFrom && anchors[*anchors[a].upFrom].path) {
        std::u16string path = *anchors[*anchors[a].upFrom].path;
        stripLastComponent(path);
        anchors[a].path = path;
      }
    }
    for (std::size_t i = 0; i < result.entries.size(); ++i) {
      SalvagedEntry& entry = result.entries[i];
      const Anchor& at = anchors[placed[i].anchor];
      std::u16string absolute;
      if (at.path) absolute = *at.path + placed[i].relative;
      if (at.path && absolute.size() <= kMaxPathUnits && !absolute.empty() &&
          absolute[0] == u'\\') {
        entry.path = absolute;
      } else {
        entry.foundAt = at.foundAt;
        entry.path = u"\\" + placed[i].relative;
      }
    }
  }
};

}  // namespace

bool plausibleName(const std::u16string& name, bool folder) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char16_t unit = name[i];
    bool lastBackslash = folder && unit == u'\\' && i + 1 == name.size() && i > 0;
    if (unit < 0x20 || unit == 0x7F || (unit == u'\\' && !lastBackslash) ||
        std::u16string_view(u"/:*?\"<>|").find(unit) != std::u16string_view::npos ||
        isUnpairedOrNonCharacter(name, i)) {
      return false;
    }
  }
  return true;
}

SalvageResult salvageImage(ReadAtFunction readAt, void* context, std::uint64_t length) {
  SalvageResult result;
  Salvager salvager{readAt, context, length, result};
  salvager.run();
  return result;
}

struct SalvagedContentsReader::Held {
  Cursor cursor;
  std::vector<std::uint8_t> piece;
};

SalvagedContentsReader::SalvagedContentsReader(ReadAtFunction readAt, void* context)
    : held_(new Held{Cursor(readAt, context, UINT64_MAX, std::size_t{1} << 16), {}}) {}

SalvagedContentsReader::~SalvagedContentsReader() = default;

bool SalvagedContentsReader::copy(const StreamCheckpoint& at, std::uint64_t count,
                                  DrainFunction drain, void* drainContext, int& drainError) {
  drainError = 0;
  Cursor& cursor = held_->cursor;
  std::vector<std::uint8_t>& piece = held_->piece;
  cursor.start(at);
  if (piece.empty() && count > 0) piece.resize(std::size_t{1} << 16);
  while (count > 0) {
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count, piece.size()));
    if (cursor.produce(piece.data(), want) != want) return false;
    if (int error = drain(drainContext, piece.data(), want)) {
      drainError = error;
      return false;
    }
    count -= want;
  }
  return true;
}

bool copySalvaged(ReadAtFunction readAt, void* context, const StreamCheckpoint& at,
                  std::uint64_t count, DrainFunction drain, void* drainContext, int& drainError) {
  return SalvagedContentsReader(readAt, context).copy(at, count, drain, drainContext, drainError);
}

}  // namespace tarvolix
