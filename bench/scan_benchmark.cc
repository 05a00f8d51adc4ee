// The scan alone, over buffers already in cache and holding no record, in
// bytes per second: find_old_block beside the plain scan, check() on every
// block in turn.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "filler.h"
#include "scan.h"
#include "target.h"

namespace {

void BM_FindOldBlock(benchmark::State& state) {
  const auto data = filler(static_cast<std::size_t>(state.range(0)));
  // The loop variable is Google Benchmark's idiom and is never read.
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_old_block(data.data(), data.size()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CheckEveryBlock(benchmark::State& state) {
  const auto data = filler(static_cast<std::size_t>(state.range(0)));
  // The loop variable is Google Benchmark's idiom and is never read.
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        first_old_block_by_check(data.data(), data.size()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// 4 KiB to the program's largest piece.
constexpr auto largest = static_cast<std::int64_t>(largest_piece_size);
BENCHMARK(BM_FindOldBlock)->RangeMultiplier(8)->Range(4 << 10, largest);
BENCHMARK(BM_CheckEveryBlock)->RangeMultiplier(8)->Range(4 << 10, largest);

}  // namespace

BENCHMARK_MAIN();
