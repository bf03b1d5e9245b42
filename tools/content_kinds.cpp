// Makes file contents of each kind: runs of one value broken by short stretches of noise,
// prose from a small vocabulary (some of it as UTF-16LE), and uniformly random bytes.
#include "content_kinds.h"

#include <cstring>
#include <string_view>

namespace tarvolix {

namespace {

void appendLongRuns(Bytes& out, std::size_t size, SplitMix64& random) {
  while (out.size() < size) {
    // Mostly zeros, sometimes 0xFF filler, each run followed by a few bytes of noise as a
    // sparse file's headers would be.
    std::uint8_t value = random.below(8) == 0 ? 0xFF : 0x00;
    std::size_t run = 256 + random.below(64 * 1024);
    out.insert(out.end(), std::min(run, size - out.size()), value);
    std::size_t noise = 1 + random.below(16);
    for (std::size_t i = 0; i < noise && out.size() < size; ++i) {
      out.push_back(static_cast<std::uint8_t>(random.next()));
    }
  }
}

void appendText(Bytes& out, std::size_t size, SplitMix64& random) {
  static constexpr std::string_view kWords[] = {
      "the",       "backup",  "of",         "handheld", "file",    "folder", "memo",     "meeting",
      "address",   "book",    "and",        "to",       "office",  "call",   "tomorrow", "schedule",
      "is",        "a",       "letter",     "Tokyo",    "Osaka",   "see",    "all",      "will",
      "shopping",  "list",    "eggs",       "milk",     "coffee",  "rice",   "apple",    "summer",
      "committee", "stopped", "bookkeeper", "success",  "balloon", "need",   "week",     "2024",
  };
  bool wide = false;
  auto put = [&](std::string_view text) {
    for (char c : text) {
      if (out.size() >= size) return;
      out.push_back(static_cast<std::uint8_t>(c));
      if (wide && out.size() < size) out.push_back(0);
    }
  };
  while (out.size() < size) {
    // A paragraph: registry-like strings in UTF-16LE now and then, an indented list line,
    // or a line of prose ending in a full stop or an ellipsis.
    wide = random.below(4) == 0;
    if (random.below(6) == 0) put("    - ");
    std::size_t words = 4 + random.below(14);
    for (std::size_t w = 0; w < words; ++w) {
      put(kWords[random.below(std::size(kWords))]);
      put(w + 1 < words ? (random.below(9) == 0 ? ", " : " ") : "");
    }
    put(random.below(5) == 0 ? "...\r\n" : ".\r\n");
  }
}

void appendNoise(Bytes& out, std::size_t size, SplitMix64& random) {
  std::size_t start = out.size();
  out.resize(size);
  for (std::size_t at = start; at < size; at += 8) {
    std::uint64_t value = random.next();
    std::memcpy(out.data() + at, &value, std::min<std::size_t>(8, size - at));
  }
}

}  // namespace

const char* contentKindName(ContentKind kind) {
  switch (kind) {
    case ContentKind::longRuns:
      return "runs";
    case ContentKind::text:
      return "text";
    case ContentKind::noise:
      return "noise";
  }
  return "?";
}

Bytes makeContent(ContentKind kind, std::size_t size, std::uint64_t seed) {
  SplitMix64 random{seed};
  Bytes out;
  out.reserve(size);
  switch (kind) {
    case ContentKind::longRuns:
      appendLongRuns(out, size, random);
      break;
    case ContentKind::text:
      appendText(out, size, random);
      break;
    case ContentKind::noise:
      appendNoise(out, size, random);
      break;
  }
  return out;
}

}  // namespace tarvolix
