// Throughput of the run-length codec on long runs, text and incompressible bytes, beside a
// plain memcpy of the same bytes in the same run: decoding, skipping (decoding without keeping
// the bytes) and encoding. All rates count decoded bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "content_kinds.h"
#include "image/byte_stream.h"
#include "image/rle.h"

using namespace tarvolix;

namespace {

// Holds one kind of content at one size, shared by the three runners: memcpy and encode read
// decoded, decode reads encoded, and memcpy and decode write to destination.
struct Workload {
  Bytes decoded;
  Bytes encoded;
  Bytes destination;  // touched once, so no run pays for first-use page faults
};

// Builds a workload on first request, which each runner makes before its timed loop, so generating
// and encoding cost no measured time. An empty decoded marks one not yet built. The map never
// moves its elements, so the returned reference stays valid as others are added.
Workload& workload(ContentKind kind, std::size_t size) {
  static std::map<std::pair<ContentKind, std::size_t>, Workload> cache;
  Workload& load = cache[{kind, size}];
  if (load.decoded.empty()) {
    load.decoded = makeContent(kind, size, 20240501);
    load.encoded = encodeStream(load.decoded);
    // The extra encoded.size() makes this capacity enough for runEncode's output too; the other
    // two runners fill only the first size bytes.
    load.destination.assign(size + load.encoded.size(), 0x5A);
  }
  return load;
}

void runMemcpy(benchmark::State& state, ContentKind kind, std::size_t size) {
  Workload& load = workload(kind, size);
  for (auto _ : state) {
    std::memcpy(load.destination.data(), load.decoded.data(), size);
    benchmark::DoNotOptimize(load.destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void runDecode(benchmark::State& state, ContentKind kind, std::size_t size) {
  Workload& load = workload(kind, size);
  for (auto _ : state) {
    // Decoding uses up the source, so each iteration needs a new source and decoder to start again
    // at the first encoded byte.
    ByteSource source = memorySource(load.encoded);
    RleDecoder decoder{&source};
    std::size_t got = decoder.produce(load.destination.data(), size);
    if (got != size) state.SkipWithError("the decoder stopped early");
    benchmark::DoNotOptimize(load.destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Skipping, as a listing passes over the contents of files: decoding without keeping a byte.
void runSkip(benchmark::State& state, ContentKind kind, std::size_t size) {
  Workload& load = workload(kind, size);
  for (auto _ : state) {
    ByteSource source = memorySource(load.encoded);
    RleDecoder decoder{&source};
    std::size_t got = decoder.produce(nullptr, size);
    if (got != size) state.SkipWithError("the decoder stopped early");
    benchmark::DoNotOptimize(source.next);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void runEncode(benchmark::State& state, ContentKind kind, std::size_t size) {
  Workload& load = workload(kind, size);
  Bytes out;
  // Reserved outside the loop, and clear() keeps the capacity, so no timed iteration pays for
  // growing the buffer.
  out.reserve(load.destination.size());
  for (auto _ : state) {
    out.clear();
    ByteSink sink = memorySink(&out);
    RleEncoder encoder{&sink};
    encoder.write(load.decoded.data(), size);
    // The encoder must flush first, as it may still hand bytes to the sink; only after both
    // flushes is out.size() final.
    encoder.flush();
    sink.flush();
    if (out.size() != load.encoded.size()) state.SkipWithError("the encoder's output differs");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

}  // namespace

int main(int argc, char** argv) {
  // 1 MiB stays in the caches; 64 MiB is the size of a real image and goes to memory.
  const std::pair<std::size_t, const char*> sizes[] = {{std::size_t{1} << 20, "1MiB"},
                                                       {std::size_t{64} << 20, "64MiB"}};
  using Runner = void (*)(benchmark::State&, ContentKind, std::size_t);
  const std::pair<const char*, Runner> runners[] = {
      {"memcpy", runMemcpy}, {"decode", runDecode}, {"skip", runSkip}, {"encode", runEncode}};
  for (auto [size, sizeName] : sizes) {
    for (ContentKind kind : kContentKinds) {
      for (auto [runnerName, runner] : runners) {
        std::string name = std::string(runnerName) + "/" + contentKindName(kind) + "/" + sizeName;
        benchmark::RegisterBenchmark(name.c_str(), runner, kind, size)
            ->Repetitions(9)
            ->DisplayAggregatesOnly(true)
            ->MinTime(0.2)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
