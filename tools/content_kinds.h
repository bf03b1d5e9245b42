// Generated file contents of the three kinds that decide the codec's speed: long runs (zero
// filled files), text (documents, registry strings) and incompressible bytes (photos).
#pragma once

#include <cstddef>
#include <cstdint>

#include "image_builder.h"

namespace tarvolix {

enum class ContentKind { longRuns, text, noise };

inline constexpr ContentKind kContentKinds[] = {ContentKind::longRuns, ContentKind::text,
                                                ContentKind::noise};

const char* contentKindName(ContentKind kind);

// `size` bytes of the given kind; the same seed always gives the same bytes.
Bytes makeContent(ContentKind kind, std::size_t size, std::uint64_t seed);

// A small, fast generator with the same sequence on every platform.
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  // A value in [0, bound).
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
};

}  // namespace tarvolix
